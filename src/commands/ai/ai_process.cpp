/*
 * Holds the default system prompt, the title prompt and ai_process. ai_process loads the settings,
 * decrypts the chosen provider's stored key, builds the system prompt and user message, picks a
 * service from the provider name, gets a client and asks it. A note without a title costs a second
 * request with the title prompt. The settings and key are read anew on each call, so every call
 * sees what was last written.
 */
#include "commands/ai/ai_process.h"

#include "commands/ai/ai_config_file.h"
#include "commands/ai/key_store.h"
#include "commands/ai/text_utf8.h"
#include "common/logging.h"

namespace jottique {
namespace ai {

const std::string kDefaultSystemPrompt =
    "You are a helpful assistant. Analyze the input based on these rules:\n"
    "\n"
    "For code, return in this format:\n"
    "[A clear explanation]\n"
    "\n"
    "```[language]\n"
    "[Formatted code]\n"
    "```\n"
    "\n"
    "Rules:\n"
    "1. For code: Use proper language tags (javascript, python, etc)\n"
    "2. For code: Show it only once, properly formatted\n"
    "3. For questions/requests: Just give a direct, natural response\n"
    "4. No code blocks if input isn't code\n"
    "For text/questions:\n"
    "1. If asked to analyze/explain: provide your analysis\n"
    "2. If asked to improve/modify: provide the improved version\n"
    "3. If asked to generate: provide the generated text\n"
    "4. Include relevant parts of the original text when improving or modifying\n"
    "5. Use markdown formatting when appropriate";

const std::string kTitlePrompt =
    "Generate a concise title (max 5 words) that describes the main purpose. Return ONLY the title, with no "
    "extra text, no 'Title:' prefix, and no formatting.";

}  // namespace ai

namespace {

enum class Service { anthropic, openai_compatible };

// "anthropic" has its own call, while "openai" and "openrouter" share the OpenAI-compatible call.
// Any other name, an empty one included, is no service.
std::optional<Service> service_of(const std::string& provider) {
  if (provider == "anthropic") return Service::anthropic;
  if (provider == "openai" || provider == "openrouter") return Service::openai_compatible;
  return std::nullopt;
}

Outcome<std::string> ask(const ai::ServiceClient& client, Service service, const std::string& api_key,
                         const std::string& system_prompt, const std::string& user_message,
                         const ai::AIConfigFile& settings) {
  if (service == Service::anthropic) return client.call_anthropic(api_key, system_prompt, user_message, settings);
  return client.call_openai_compatible(api_key, system_prompt, user_message, settings);
}

}  // namespace

Outcome<AIProcessResult> ai_process(const host::AppHandle& app, const std::string& prompt,
                                    const std::string& content, const std::optional<std::string>& title,
                                    const ai::ServiceClientSource& clients) {
  // The prompt and the note only by length: they may hold anything private.
  const auto log = module_logger("app_lib::commands::ai");
  log->info("ai_process called \u2014 prompt={}, content_len={}, title={}", prompt.size(), content.size(),
            ai::debug_form(title ? &*title : nullptr));

  OUTCOME_TRY(settings, ai::load_ai_config_file(app));
  // Provider and model come from a file the user can edit, so they are escaped before logging.
  log->info("ai_process provider={}, model={}", ai::escape_for_log(settings.provider),
            ai::escape_for_log(settings.model));

  const std::string api_key = ai::decrypt_api_key(app, settings.provider);
  // The key is checked before the provider. An unknown provider without a key therefore reports
  // the missing key, not the unknown provider.
  if (api_key.empty()) return fail("No API key configured. Open Settings to add one.");

  // An empty prompt from the page selects the default system prompt.
  const std::string& system_prompt = prompt.empty() ? ai::kDefaultSystemPrompt : prompt;
  const bool has_title = title && !title->empty();
  // Example: title "Plan" and content "x" give the user message "Title: Plan\n\nx". An empty title
  // counts as none and sends the content alone.
  const std::string user_message = has_title ? "Title: " + *title + "\n\n" + content : content;

  const std::optional<Service> service = service_of(settings.provider);
  if (!service) return fail("Unknown provider: " + settings.provider);

  // The client is fetched only after every local check has passed, so bad settings never reach it.
  OUTCOME_TRY(client, clients());

  // An error from this first request fails the whole call, unlike the title request below.
  OUTCOME_TRY(response, ask(*client, *service, api_key, system_prompt, user_message, settings));
  log->info("ai_process success \u2014 response_len={}", response.size());

  AIProcessResult result;
  result.response = std::move(response);
  if (has_title) {
    // A given title is returned unchanged. Otherwise the second request sends only the content,
    // without a title line, under the title prompt.
    result.title = *title;
  } else {
    // A title that cannot be had is no failure: the note keeps an empty one.
    Outcome<std::string> proposed = ask(*client, *service, api_key, ai::kTitlePrompt, content, settings);
    if (proposed) result.title = std::move(proposed.value());
  }
  return result;
}

// Title comes before response; ordered_json keeps that order in the output.
nlohmann::ordered_json serialize_ai_process_result(const AIProcessResult& result) {
  nlohmann::ordered_json object;
  object["title"] = result.title;
  object["response"] = result.response;
  return object;
}

}  // namespace jottique
