/*
 * Serves the AI settings dialog. get_ai_config reads the settings file, decrypts the chosen
 * provider's key and adds the provider list. set_ai_config seals the new key with the machine key,
 * updates the key store of all providers and writes it, then writes the settings file.
 * read_ai_config_input turns the command's config argument into an AIConfigInput, and
 * write_ai_config_view shapes the view for the page.
 */
#include "commands/ai/ai_settings_commands.h"

#include <array>
#include <string_view>
#include <utility>

#include "commands/ai/ai_config_file.h"
#include "commands/ai/key_store.h"
#include "commands/ai/machine_key.h"
#include "common/app_facts.h"
#include "common/json_reader_messages.h"
#include "common/logging.h"
#include "storage/app_folder.h"
#include "storage/atomic_file.h"

namespace jottique {
namespace {

// Both files hold what a user chose in private; only the owner reads them.
// The atomic writer also narrows an older copy that others could read.
Outcome<void> write_private_file(const std::string& folder, std::string_view name, const std::string& content) {
  OUTCOME_TRY(path, private_file_in_folder(folder, name));
  return write_file_atomically(path, content, kPrivateFileMode);
}

}  // namespace

std::vector<ProviderInfo> known_providers() {
  std::vector<ProviderInfo> providers;
  // Copies each row of the program's provider table and keeps its order.
  for (const AiProvider& row : ai_providers()) {
    providers.push_back({std::string(row.id), std::string(row.name), std::string(row.default_model)});
  }
  return providers;
}

Outcome<AIConfigView> get_ai_config(const host::AppHandle& app) {
  OUTCOME_TRY(settings, ai::load_ai_config_file(app));
  AIConfigView view;
  view.provider = settings.provider;
  view.model = settings.model;
  // Only the key of the provider named in the settings file is shown. An empty text here is what
  // ai_process treats as no key.
  view.apiKey = ai::decrypt_api_key(app, view.provider);
  view.providers = known_providers();
  return view;
}

Outcome<void> set_ai_config(const host::AppHandle& app, const AIConfigInput& config) {
  // The machine key is loaded first, so when it is unavailable nothing on disk changes.
  OUTCOME_TRY(key, ai::load_machine_key(app));

  ai::AIKeyStore store = ai::load_key_store(app);
  // An empty key removes the provider's entry. Entries of other providers stay, so switching
  // provider keeps their keys.
  if (config.apiKey.empty()) {
    store.erase(config.provider);
  } else {
    Outcome<ai::EncryptedEntry> sealed = ai::seal_api_key(key, config.apiKey);
    if (!sealed) return fail("Encryption failed: " + sealed.error());
    store[config.provider] = std::move(sealed.value());
  }

  OUTCOME_TRY(store_folder, ensure_config_dir(app.identifier));
  Outcome<std::string> store_text = ai::serialize_key_store(store);
  if (!store_text) return fail("Failed to serialize key store: " + store_text.error());
  // The key store is written before the settings file. If the second write fails, the new key is
  // already saved while the old provider and model remain.
  Outcome<void> written = write_private_file(store_folder, ai::kKeyStoreFileName, store_text.value());
  if (!written) return fail("Failed to write key store: " + written.error());

  // The folder is made sure of again before the second file, as before the first.
  OUTCOME_TRY(settings_folder, ensure_config_dir(app.identifier));
  // The provider is stored as given, without a check against the known providers; ai_process later
  // rejects an unknown one.
  Outcome<std::string> settings_text =
      ai::serialize_ai_config_file(ai::AIConfigFile{config.provider, config.model});
  if (!settings_text) return fail("Failed to serialize AI config: " + settings_text.error());
  written = write_private_file(settings_folder, ai::kAiConfigFileName, settings_text.value());
  if (!written) return fail("Failed to write AI config: " + written.error());

  module_logger("app_lib::commands::ai")->info("AI config saved (API key encrypted at rest)");
  return {};
}

Outcome<AIConfigInput> read_ai_config_input(const nlohmann::json& value) {
  if (value.is_object()) {
    AIConfigInput input;
    const std::array<std::pair<const char*, std::string*>, 3> fields{
        {{"provider", &input.provider}, {"model", &input.model}, {"apiKey", &input.apiKey}}};
    // Like the AppConfig reader: the members are met in the byte order of
    // their names (apiKey, model, provider) and the first ill-typed one is
    // the error; only then is a missing one named, provider first.
    for (const auto& [name, member] : value.items()) {
      // A member whose name matches no field is skipped; a matching one must be a string.
      for (const auto& [field_name, field] : fields) {
        if (name != field_name) continue;
        if (!member.is_string()) return fail(json_reader::invalid_type(member, json_reader::kString));
        *field = member.get<std::string>();
      }
    }
    // Example: {"provider":"openai","model":1} fails on the type of model before the missing
    // apiKey is named.
    for (const auto& [field_name, field] : fields) {
      if (!value.contains(field_name)) return fail(json_reader::missing_field(field_name));
    }
    return input;
  }
  if (value.is_array()) {
    // Types are checked only among the first three elements, and before the length. So [1] reports
    // a wrong type, while ["a"] reports the length.
    for (std::size_t i = 0; i < value.size() && i < 3; ++i) {
      if (!value[i].is_string()) return fail(json_reader::invalid_type(value[i], json_reader::kString));
    }
    if (value.size() < 3) {
      return fail(json_reader::invalid_length(value.size(), "struct AIConfigInput with 3 elements"));
    }
    if (value.size() > 3) {
      return fail(json_reader::invalid_length(value.size(), "fewer elements in array"));
    }
    return AIConfigInput{value[0].get<std::string>(), value[1].get<std::string>(), value[2].get<std::string>()};
  }
  // Any other JSON type, such as a string, number or null, is a type error that names the struct.
  return fail(json_reader::invalid_type(value, "struct AIConfigInput"));
}

nlohmann::ordered_json write_ai_config_view(const AIConfigView& view) {
  // providers starts as an empty array, so an empty list is written as [] rather than null.
  nlohmann::ordered_json providers = nlohmann::ordered_json::array();
  for (const ProviderInfo& info : view.providers) {
    nlohmann::ordered_json row;
    row["id"] = info.id;
    row["name"] = info.name;
    row["defaultModel"] = info.defaultModel;
    providers.push_back(std::move(row));
  }
  nlohmann::ordered_json object;
  object["provider"] = view.provider;
  object["model"] = view.model;
  object["apiKey"] = view.apiKey;
  object["providers"] = std::move(providers);
  return object;
}

}  // namespace jottique
