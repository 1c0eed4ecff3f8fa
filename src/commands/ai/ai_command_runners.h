#pragma once
// The command-table runners of get_ai_config, set_ai_config and ai_process:
// argument conversion in the table's order, the body, the answer.

#include "common/outcome.h"
#include "host/invocation.h"
#include "lib/command_arguments.h"

namespace jottique {

Outcome<Answer> run_get_ai_config(const host::Invocation& call);
Outcome<Answer> dispatch_set_ai_config(const host::Invocation& call);

// Blocks for the service requests: the bridge runs it as a worker task.
Outcome<Answer> run_ai_process(const host::Invocation& call);

}  // namespace jottique
