#include "commands/ai/ai_config_file.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "commands/ai/config_dir.h"
#include "commands/ai/file_reading.h"
#include "commands/ai/json_reading.h"
#include "common/utf8.h"

namespace jottique::ai {

Outcome<AIConfigFile> load_ai_config_file(const host::AppHandle& app) {
  Outcome<std::string> folder = ensure_config_dir(app);
  if (!folder) return fail(folder.error());
  const std::string path = join_path(folder.value(), kAiConfigFileName);

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return AIConfigFile{};

  Outcome<std::string> bytes = read_whole_file(path);
  if (!bytes) return fail("Failed to read AI config: " + bytes.error());
  if (!is_valid_utf8(bytes.value())) {
    return fail("Failed to read AI config: " + std::string(kInvalidUtf8));
  }
  // A malformed file falls back to the defaults without a word; it stays as it is.
  return parse_ai_config_file(bytes.value()).value_or(AIConfigFile{});
}

std::optional<AIConfigFile> parse_ai_config_file(std::string_view text) {
  std::optional<ParsedJson> parsed = parse_json_text(text);
  if (!parsed) return std::nullopt;
  auto record = read_two_text_record(parsed->value, *parsed, 1, "provider", "model");
  if (!record) return std::nullopt;
  return AIConfigFile{std::move(record->first), std::move(record->second)};
}

std::string serialize_ai_config_file(const AIConfigFile& config) {
  nlohmann::ordered_json object;
  object["provider"] = config.provider;
  object["model"] = config.model;
  return object.dump(2);
}

}  // namespace jottique::ai
