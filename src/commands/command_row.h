#pragma once
// A row of the command table: the exact name, where the command runs, and the
// runner that converts the arguments, calls the body and makes the answer.
// Each command family keeps its runners and rows with its bodies; start-up
// (lib/command_table.cpp) gathers the families' rows into the one table.

#include <string_view>

#include "commands/command_arguments.h"
#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique {

enum class RunsOn {
  main_thread,  // answered within dispatch_command
  worker,       // a detached task on invocation.app.workers answers later
};

// Converts the arguments in the row's order (the first failure is the
// answer), calls the body and returns its answer or its error text.
using CommandRunner = Outcome<Answer> (*)(const host::Invocation& invocation);

struct CommandRow {
  std::string_view name;
  RunsOn runs_on;
  CommandRunner run;
};

}  // namespace jottique
