/*
 * Lists the AI commands as CommandRow entries. Each entry pairs a command name with the thread it
 * runs on and a runner. The runner converts the invocation's arguments, calls the command, and
 * turns its result into an Answer, stopping at the first argument or command error.
 */
#include "commands/ai/ai_command_rows.h"

#include <array>

#include "commands/ai/ai_process.h"
#include "commands/ai/ai_settings_commands.h"

namespace jottique {
namespace {

using host::Invocation;

Outcome<Answer> run_get_ai_config(const Invocation& call) {
  OUTCOME_TRY(view, get_ai_config(call.app));
  return write_ai_config_view(view);
}

Outcome<Answer> run_set_ai_config(const Invocation& call) {
  OUTCOME_TRY(config, record_argument<AIConfigInput>(call, "config", read_ai_config_input));
  return to_answer(set_ai_config(call.app, config));
}

Outcome<Answer> run_ai_process(const Invocation& call) {
  OUTCOME_TRY(prompt, text_argument(call, "prompt"));
  OUTCOME_TRY(content, text_argument(call, "content"));
  // The title may be absent; prompt and content are required texts.
  OUTCOME_TRY(title, optional_text_argument(call, "title"));
  OUTCOME_TRY(result, ai_process(call.app, prompt, content, title));
  return serialize_ai_process_result(result);
}

// The names must match what the page sends. The span returned below views this static array, so it
// stays valid for the whole program.
constexpr std::array kAiRows = {
    CommandRow{"get_ai_config", RunsOn::main_thread, run_get_ai_config},
    CommandRow{"set_ai_config", RunsOn::main_thread, run_set_ai_config},
    CommandRow{"ai_process", RunsOn::worker, run_ai_process},
};

}  // namespace

std::span<const CommandRow> ai_command_rows() { return kAiRows; }

}  // namespace jottique
