#pragma once
// The command handler the host calls for every page call whose name does not
// begin with "plugin:".

#include <span>

#include "host/invocation.h"
#include "commands/command_row.h"

namespace jottique {

// True when the name is one of the program's commands: the call is then
// answered exactly once (now, or by a worker task). False, without an
// answer, for any other name; the host rejects it as not found.
bool dispatch_command(host::Invocation&& invocation);

// The same over a given table (dispatch_command uses command_table()); lets
// tests drive rows of their own, such as one that runs on a worker.
bool dispatch_from(std::span<const CommandRow> table, host::Invocation&& invocation);

}  // namespace jottique
