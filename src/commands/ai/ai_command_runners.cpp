/*
 * Defines the same three runners with explicit checks instead of OUTCOME_TRY. Each argument is
 * read in turn, the first failure is passed on through fail, and a successful result is written as
 * the answer.
 */
#include "commands/ai/ai_command_runners.h"

#include "commands/ai/ai_process.h"
#include "commands/ai/ai_settings_commands.h"

namespace jottique {

Outcome<Answer> run_get_ai_config(const host::Invocation& call) {
  Outcome<AIConfigView> view = get_ai_config(call.app);
  if (!view) return fail(view.error());
  return write_ai_config_view(view.value());
}

Outcome<Answer> dispatch_set_ai_config(const host::Invocation& call) {
  auto config = record_argument<AIConfigInput>(call, "config", read_ai_config_input);
  if (!config) return fail(config.error());
  return to_answer(set_ai_config(call.app, config.value()));
}

Outcome<Answer> run_ai_process(const host::Invocation& call) {
  auto prompt = text_argument(call, "prompt");
  if (!prompt) return fail(prompt.error());
  auto content = text_argument(call, "content");
  if (!content) return fail(content.error());
  auto title = optional_text_argument(call, "title");
  if (!title) return fail(title.error());
  // The title is passed as read, absent or present; ai_process decides whether to ask the service
  // for one.
  Outcome<AIProcessResult> result = ai_process(call.app, prompt.value(), content.value(), title.value());
  if (!result) return fail(result.error());
  return serialize_ai_process_result(result.value());
}

}  // namespace jottique
