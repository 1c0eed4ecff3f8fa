/*
 * Sends the AI requests and turns each result into either an answer text or an error text. A
 * ServiceClient pairs the endpoints with one HttpsClient. Each call builds the provider's body and
 * headers, posts once, and hands the exchange to read_answer together with that provider's answer
 * reader. One client is shared across the process behind a mutex. It is built on first use and
 * dropped when test endpoints are set, so the next use builds one against those endpoints.
 */
#include "commands/ai/service_client.h"

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/ai/http_status.h"
#include "commands/ai/response_text.h"
#include "commands/ai/service_requests.h"
#include "commands/ai/text_utf8.h"
#include "common/app_facts.h"

namespace jottique::ai {
namespace {

using AnswerReader = Outcome<std::string> (*)(const nlohmann::json&);

// Turns one exchange into the answer text or the error text the page sees.
Outcome<std::string> read_answer(const HttpExchange& exchange, AnswerReader read_text) {
  // No head means nothing usable came back. The failure text, or "no response" when none was
  // recorded, is made valid UTF-8.
  if (!exchange.head_received) {
    return fail("Request failed: " + to_valid_utf8(exchange.failure.value_or("no response")));
  }
  // Any status outside 200–299 is reported as an API error, followed by the decoded body.
  if (exchange.status < 200 || exchange.status > 299) {
    // A body cut short (by the time-out, say) counts as unreadable: empty.
    const std::string body = exchange.failure ? std::string() : decode_body_text(exchange.body, exchange.content_type);
    return fail("API error (" + status_with_reason(exchange.status) + "): " + body);
  }
  // A 2xx whose body stopped early is refused before parsing, because the body may be incomplete.
  if (exchange.failure) return fail("Failed to parse response: " + to_valid_utf8(*exchange.failure));
  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(exchange.body);
  } catch (const nlohmann::json::exception& error) {
    return fail("Failed to parse response: " + to_valid_utf8(error.what()));
  }
  // The provider's reader picks the answer text out of the parsed JSON, or returns an error naming
  // what is missing.
  return read_text(answer);
}

std::string chat_completions_url(const std::string& base) { return base + "/chat/completions"; }

struct SharedClient {
  std::mutex mutex;
  std::shared_ptr<const ServiceClient> client;
  // Set only through use_service_endpoints_for_testing. When it is empty, the default
  // ServiceEndpoints are used.
  std::optional<ServiceEndpoints> test_endpoints;
};

SharedClient& shared() {
  // As a function-local static, it is initialized once, on the first call, under the language's
  // rules for local statics.
  static SharedClient instance;
  return instance;
}

}  // namespace

ServiceClient::ServiceClient(ServiceEndpoints endpoints, std::unique_ptr<HttpsClient> http)
    : endpoints_(std::move(endpoints)), http_(std::move(http)) {}

Outcome<std::shared_ptr<const ServiceClient>> ServiceClient::build(ServiceEndpoints endpoints) {
  Outcome<std::unique_ptr<HttpsClient>> http =
      HttpsClient::build(HttpsClientSettings{endpoints.ca_file, endpoints.timeout});
  if (!http) return fail("failed to build HTTP client: " + http.error());
  return std::shared_ptr<const ServiceClient>(new ServiceClient(std::move(endpoints), std::move(http.value())));
}

Outcome<std::string> ServiceClient::call_anthropic(const std::string& api_key, const std::string& system_prompt,
                                                   const std::string& user_message,
                                                   const AIConfigFile& settings) const {
  const std::string model = choose_model(settings, std::string(default_model_of("anthropic")));
  const std::string body = anthropic_body(model, system_prompt, user_message);
  const HttpExchange exchange = http_->post(endpoints_.anthropic_messages_url, anthropic_headers(api_key), body);
  return read_answer(exchange, &anthropic_answer_text);
}

Outcome<std::string> ServiceClient::call_openai_compatible(const std::string& api_key,
                                                           const std::string& system_prompt,
                                                           const std::string& user_message,
                                                           const AIConfigFile& settings) const {
  const bool openrouter = is_openrouter(settings);
  const std::string& base = openrouter ? endpoints_.openrouter_base_url : endpoints_.openai_base_url;
  // OpenRouter and OpenAI differ here only in base URL, default model and headers. Both use the
  // chat-completions body and answer reader.
  const std::string model = choose_model(settings, std::string(default_model_of(openrouter ? "openrouter" : "openai")));
  const std::string body = chat_completions_body(model, system_prompt, user_message);
  const HttpExchange exchange =
      http_->post(chat_completions_url(base), chat_completions_headers(api_key, openrouter), body);
  return read_answer(exchange, &chat_completions_answer_text);
}

Outcome<std::shared_ptr<const ServiceClient>> shared_service_client() {
  SharedClient& state = shared();
  // Held while building, so two first users build one client between them.
  std::lock_guard lock(state.mutex);
  // Once built, the same client is returned to every caller. A failed build is not stored, so the
  // next call tries again.
  if (state.client) return state.client;
  Outcome<std::shared_ptr<const ServiceClient>> built =
      ServiceClient::build(state.test_endpoints.value_or(ServiceEndpoints{}));
  if (built) state.client = built.value();
  return built;
}

void use_service_endpoints_for_testing(ServiceEndpoints endpoints) {
  SharedClient& state = shared();
  std::lock_guard lock(state.mutex);
  state.test_endpoints = std::move(endpoints);
  // Dropping the client makes the next shared_service_client call build one against the new
  // endpoints. Callers that already hold the old shared_ptr keep that client alive.
  state.client.reset();
}

}  // namespace jottique::ai
