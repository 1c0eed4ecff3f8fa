/*
 * Builds the request bodies and headers for Anthropic Messages and for OpenAI-style chat
 * completions, and pulls the answer text out of the parsed replies. The body builders use
 * nlohmann::json, whose sorted members fix the field order of each dumped body. The answer readers
 * walk a reply with step, first and text_at. These turn any missing or mistyped step into nullptr
 * or nullopt instead of throwing, so a malformed reply ends in an error Outcome rather than an
 * exception.
 */
#include "commands/ai/service_requests.h"

#include <optional>

#include "common/app_facts.h"

namespace jottique::ai {
namespace {

// nlohmann::json keeps object members sorted by name (byte order), which is
// the order the request bodies are written in.
using SortedJson = nlohmann::json;

// One entry of a messages array; content is put before role, the same order the sorted dump gives
// anyway.
SortedJson turn(const std::string& role, const std::string& content) {
  return SortedJson{{"content", content}, {"role", role}};
}

// Follows object members and array indices; nothing when a step is missing.
const nlohmann::json* step(const nlohmann::json* value, const char* member) {
  // A null input passes straight through, so calls can be chained and only the final result needs
  // checking.
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(member);
  return found == value->end() ? nullptr : &*found;
}

// The element at index 0, or nullptr for a non-array or an empty array.
const nlohmann::json* first(const nlohmann::json* value) {
  if (value == nullptr || !value->is_array() || value->empty()) return nullptr;
  return &(*value)[0];
}

std::optional<std::string> text_at(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::string choose_model(const AIConfigFile& settings, const std::string& default_model) {
  return settings.model.empty() ? default_model : settings.model;
}

bool is_openrouter(const AIConfigFile& settings) { return settings.provider == "openrouter"; }

std::string anthropic_body(const std::string& model, const std::string& system_prompt,
                           const std::string& user_message) {
  SortedJson body;
  body["model"] = model;
  body["max_tokens"] = kAnthropicMaxTokens;
  body["system"] = system_prompt;
  body["messages"] = SortedJson::array({turn("user", user_message)});
  return body.dump();
}

std::string chat_completions_body(const std::string& model, const std::string& system_prompt,
                                  const std::string& user_message) {
  SortedJson body;
  body["model"] = model;
  body["messages"] = SortedJson::array({turn("system", system_prompt), turn("user", user_message)});
  body["temperature"] = 0.7;
  return body.dump();
}

HttpHeaders anthropic_headers(const std::string& api_key) {
  return {{"x-api-key", api_key}, {"anthropic-version", kAnthropicVersion}, {"Content-Type", "application/json"}};
}

HttpHeaders chat_completions_headers(const std::string& api_key, bool openrouter) {
  HttpHeaders headers{{"Authorization", "Bearer " + api_key}, {"Content-Type", "application/json"}};
  // Only OpenRouter requests carry the referring page; OpenAI requests get just the Authorization
  // and Content-Type headers.
  if (openrouter) headers.emplace_back("HTTP-Referer", std::string(kRepositoryUrl));
  return headers;
}

Outcome<std::string> anthropic_answer_text(const nlohmann::json& answer) {
  // Models that think first put thinking blocks before the text, so blocks
  // are picked by type, never by position.
  std::optional<std::string> text;
  const nlohmann::json* content = step(&answer, "content");
  if (content != nullptr && content->is_array()) {
    for (const nlohmann::json& block : *content) {
      const nlohmann::json* type = step(&block, "type");
      if (type == nullptr || *type != "text") continue;
      // A text block without its text is a broken answer, not a shorter one.
      const std::optional<std::string> piece = text_at(step(&block, "text"));
      if (!piece) return fail(kNoContent);
      // The text starts out empty at the first text block, so an answer whose only text block
      // holds "" succeeds with an empty string instead of failing with kNoContent.
      if (!text) text.emplace();
      *text += *piece;
    }
  }
  if (text) return std::move(*text);
  // Reached only when no text block was found: a reply with stop_reason max_tokens gets a message
  // naming the limit of 4096, and anything else gets kNoContent.
  const nlohmann::json* stop_reason = step(&answer, "stop_reason");
  if (stop_reason != nullptr && *stop_reason == "max_tokens") {
    return fail("The answer was cut at the token limit (max_tokens " + std::to_string(kAnthropicMaxTokens) +
                ") before any text");
  }
  return fail(kNoContent);
}

Outcome<std::string> chat_completions_answer_text(const nlohmann::json& answer) {
  // Each step yields nullptr on a missing or mistyped member, so {"choices": []}, a missing
  // message and a null content all end in kNoContent.
  std::optional<std::string> text = text_at(step(step(first(step(&answer, "choices")), "message"), "content"));
  if (!text) return fail(kNoContent);
  return std::move(*text);
}

}  // namespace jottique::ai
