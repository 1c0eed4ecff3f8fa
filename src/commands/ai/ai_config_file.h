#pragma once
// "ai-config.json": which AI service the user chose and which model to ask
// for. Read anew by every caller; written only by set_ai_config.

#include <string>
#include <string_view>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique::ai {

inline constexpr const char* kAiConfigFileName = "ai-config.json";

struct AIConfigFile {
  std::string provider = "openai";
  std::string model;  // empty: the service's default model

  bool operator==(const AIConfigFile&) const = default;
};

// The default settings are answered when the file is absent or malformed.
// Errors: the folder texts of ensure_config_dir, "Failed to read AI config: ".
Outcome<AIConfigFile> load_ai_config_file(const host::AppHandle& app);

// Object {"provider","model"} (other members ignored) or [provider, model].
// Error: what makes the text no such record.
Outcome<AIConfigFile> parse_ai_config_file(std::string_view text);

// Two-space indented object, provider then model, no final line end.
// Error: the JSON writer's message when a text is not valid UTF-8.
Outcome<std::string> serialize_ai_config_file(const AIConfigFile& config);

}  // namespace jottique::ai
