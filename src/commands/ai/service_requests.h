#pragma once
// What the program sends to the three AI services and where it finds the
// answer in what they send back. Plain functions, no network.

#include <string>

#include <nlohmann/json.hpp>

#include "commands/ai/ai_config_file.h"
#include "commands/ai/https_client.h"
#include "common/outcome.h"

namespace jottique::ai {

inline constexpr const char* kAnthropicVersion = "2023-06-01";
inline constexpr int kAnthropicMaxTokens = 4096;

inline constexpr const char* kNoContent = "No content in API response";

// The settings' model when non-empty (sent as stored), else the default.
std::string choose_model(const AIConfigFile& settings, const std::string& default_model);

// True when `provider` is exactly "openrouter" (the OpenAI-compatible
// requests go to OpenRouter then, to OpenAI otherwise).
bool is_openrouter(const AIConfigFile& settings);

// Compact JSON, members in byte order of their names.
std::string anthropic_body(const std::string& model, const std::string& system_prompt,
                           const std::string& user_message);
std::string chat_completions_body(const std::string& model, const std::string& system_prompt,
                                  const std::string& user_message);

HttpHeaders anthropic_headers(const std::string& api_key);
HttpHeaders chat_completions_headers(const std::string& api_key, bool openrouter);

// The texts of the "text" blocks of content, in order, joined; blocks of
// other types (a model's thinking) are skipped. Error: kNoContent, or a text
// saying the answer was cut at the token limit before any text.
Outcome<std::string> anthropic_answer_text(const nlohmann::json& answer);
// choices[0].message.content when it is a string. Error: kNoContent.
Outcome<std::string> chat_completions_answer_text(const nlohmann::json& answer);

}  // namespace jottique::ai
