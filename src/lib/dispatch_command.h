#pragma once
// The command handler the host calls for every page call whose name does not
// begin with "plugin:".

#include "host/invocation.h"

namespace jottique {

// True when the name is one of the program's commands: the call is then
// answered exactly once (now, or by a worker task). False, without an
// answer, for any other name; the host rejects it as not found.
bool dispatch_command(host::Invocation&& invocation);

}  // namespace jottique
