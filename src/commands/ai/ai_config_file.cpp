/*
 * Loads, parses and writes the AI settings file in the application's config folder. Loading
 * resolves the folder first, so a folder error fails even when no file exists.
 */
#include "commands/ai/ai_config_file.h"

#include <nlohmann/json.hpp>

#include "commands/ai/json_reading.h"
#include "storage/app_folder.h"
#include "storage/folders.h"
#include "storage/text_file.h"

namespace jottique::ai {

Outcome<AIConfigFile> load_ai_config_file(const host::AppHandle& app) {
  OUTCOME_TRY(folder, ensure_config_dir(app.identifier));
  Outcome<std::string> file = private_file_in_folder(folder, kAiConfigFileName);
  if (!file) return fail("Failed to read AI config: " + file.error());
  const std::string& path = file.value();

  // An absent file is no error: the defaults hold provider "openai" and an empty model.
  if (!path_exists(path)) return AIConfigFile{};

  Outcome<std::string> text = read_text_file(path);
  if (!text) return fail("Failed to read AI config: " + text.error());
  // A malformed file falls back to the defaults without a word; it stays as it is.
  Outcome<AIConfigFile> settings = parse_ai_config_file(text.value());
  return settings ? settings : AIConfigFile{};
}

Outcome<AIConfigFile> parse_ai_config_file(std::string_view text) {
  OUTCOME_TRY(parsed, parse_json_text(text));
  OUTCOME_TRY(record, read_two_text_record(parsed.value, parsed, 1, "provider", "model"));
  // The record's first text becomes the provider and the second the model.
  return AIConfigFile{std::move(record.first), std::move(record.second)};
}

Outcome<std::string> serialize_ai_config_file(const AIConfigFile& config) {
  nlohmann::ordered_json object;
  object["provider"] = config.provider;
  object["model"] = config.model;
  try {
    // dump throws on texts that are not valid UTF-8; that exception becomes the error instead of
    // escaping.
    return object.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

}  // namespace jottique::ai
