#include "lib/command_table.h"

#include <algorithm>
#include <array>

#include "commands/ai/ai_command_runners.h"
#include "lib/app_config.h"
#include "storage/document_files.h"
#include "storage/document_history.h"

namespace jottique {
namespace {

using host::Invocation;

Outcome<Answer> run_open_document(const Invocation& call) {
  auto path = text_argument(call, "path");
  if (!path) return fail(path.error());
  return to_answer(open_document(path.value()));
}

Outcome<Answer> run_save_document(const Invocation& call) {
  auto path = text_argument(call, "path");
  if (!path) return fail(path.error());
  auto content = text_argument_in_place(call, "content");
  if (!content) return fail(content.error());
  return to_answer(save_document(path.value(), *content.value()));
}

Outcome<Answer> run_get_recent_files(const Invocation& call) { return to_answer(get_recent_files(call.app)); }

Outcome<Answer> run_add_recent_file(const Invocation& call) {
  auto path = text_argument(call, "path");
  if (!path) return fail(path.error());
  return to_answer(add_recent_file(call.app, path.value()));
}

Outcome<Answer> run_get_last_opened_file(const Invocation& call) {
  return to_answer(get_last_opened_file(call.app));
}

Outcome<Answer> run_save_last_opened_file(const Invocation& call) {
  auto path = text_argument(call, "path");
  if (!path) return fail(path.error());
  return to_answer(save_last_opened_file(call.app, path.value()));
}

Outcome<Answer> run_get_app_config(const Invocation&) { return app_config_to_json(get_app_config()); }

// The member config, read by the AppConfig reader.
Outcome<AppConfig> extract_app_config(const Invocation& call) {
  return record_argument<AppConfig>(call, "config", deserialize_app_config);
}

Outcome<Answer> run_set_app_config(const Invocation& call) {
  auto config = extract_app_config(call);
  if (!config) return fail(config.error());
  set_app_config(config.value());
  return Answer(nullptr);
}

// One row per command. A new command is one line here plus its runner, which
// lives with its body (any function with the CommandRunner signature, usually
// built from text_argument / optional_text_argument / record_argument and
// to_answer of command_arguments.h). Rows marked RunsOn::worker (ai_process)
// are started by dispatch_command as a detached task on
// invocation.app.workers; the task owns the invocation and answers with the
// runner's result when it returns, so the runner itself just blocks.
constexpr std::array kRows = {
    CommandRow{"open_document", RunsOn::main_thread, run_open_document},
    CommandRow{"save_document", RunsOn::main_thread, run_save_document},
    CommandRow{"get_recent_files", RunsOn::main_thread, run_get_recent_files},
    CommandRow{"add_recent_file", RunsOn::main_thread, run_add_recent_file},
    CommandRow{"get_last_opened_file", RunsOn::main_thread, run_get_last_opened_file},
    CommandRow{"save_last_opened_file", RunsOn::main_thread, run_save_last_opened_file},
    CommandRow{"get_app_config", RunsOn::main_thread, run_get_app_config},
    CommandRow{"set_app_config", RunsOn::main_thread, run_set_app_config},
    CommandRow{"get_ai_config", RunsOn::main_thread, run_get_ai_config},
    CommandRow{"set_ai_config", RunsOn::main_thread, dispatch_set_ai_config},
    CommandRow{"ai_process", RunsOn::worker, run_ai_process},
};

}  // namespace

std::span<const CommandRow> command_table() { return kRows; }

const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name) {
  auto found = std::find_if(table.begin(), table.end(), [name](const CommandRow& row) { return row.name == name; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace jottique
