#include "lib/command_table.h"

#include <algorithm>
#include <vector>

#include "commands/ai/ai_command_rows.h"
#include "commands/app_config/app_config_command_rows.h"
#include "commands/storage/storage_command_rows.h"

namespace jottique {

// A new command is a row and a runner in its family (any function with the
// CommandRunner signature, usually built from text_argument /
// optional_text_argument / record_argument and to_answer of
// command_arguments.h); a new family adds its rows here. Rows marked
// RunsOn::worker (ai_process) are started by dispatch_command as a detached
// task on invocation.app.workers; the task owns the invocation and answers
// with the runner's result when it returns, so the runner itself just blocks.
std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows;
    for (auto family : {storage_command_rows(), app_config_command_rows(), ai_command_rows()}) {
      rows.insert(rows.end(), family.begin(), family.end());
    }
    return rows;
  }();
  return table;
}

const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name) {
  auto found = std::find_if(table.begin(), table.end(), [name](const CommandRow& row) { return row.name == name; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace jottique
