#include "commands/ai/service_requests.h"

#include "menu/repository.h"

namespace jottique::ai {
namespace {

// nlohmann::json keeps object members sorted by name (byte order), which is
// the order the request bodies are written in.
using SortedJson = nlohmann::json;

SortedJson turn(const std::string& role, const std::string& content) {
  return SortedJson{{"content", content}, {"role", role}};
}

// Follows object members and array indices; nothing when a step is missing.
const nlohmann::json* step(const nlohmann::json* value, const char* member) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(member);
  return found == value->end() ? nullptr : &*found;
}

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
  body["max_tokens"] = 4096;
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
  if (openrouter) headers.emplace_back("HTTP-Referer", std::string(kRepositoryUrl));
  return headers;
}

std::optional<std::string> anthropic_answer_text(const nlohmann::json& answer) {
  return text_at(step(first(step(&answer, "content")), "text"));
}

std::optional<std::string> chat_completions_answer_text(const nlohmann::json& answer) {
  return text_at(step(step(first(step(&answer, "choices")), "message"), "content"));
}

}  // namespace jottique::ai
