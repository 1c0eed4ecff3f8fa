#pragma once
// The table of the program's own commands: exact names, where each runs, and
// the runner that converts the arguments, calls the body and makes the answer.

#include <span>
#include <string_view>

#include "common/outcome.h"
#include "host/invocation.h"
#include "lib/command_arguments.h"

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

std::span<const CommandRow> command_table();

// Whole-name, byte-for-byte, case-sensitive match; nullptr when unknown.
const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name);

}  // namespace jottique
