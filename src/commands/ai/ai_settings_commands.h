#pragma once
// get_ai_config and set_ai_config: the page's view of the AI settings and
// the one way to change them. Both run on the main thread.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique {

struct ProviderInfo {
  std::string id;
  std::string name;
  std::string defaultModel;
};

struct AIConfigView {
  std::string provider;
  std::string model;
  std::string apiKey;
  std::vector<ProviderInfo> providers;
};

struct AIConfigInput {
  std::string provider;
  std::string model;
  std::string apiKey;  // empty: remove the provider's stored key
};

// The three selectable services, in the order the dialog lists them.
std::vector<ProviderInfo> known_providers();

Outcome<AIConfigView> get_ai_config(const host::AppHandle& app);
Outcome<void> set_ai_config(const host::AppHandle& app, const AIConfigInput& config);

// Reads `config`: an object with provider, model and apiKey (other members
// ignored) or an array of exactly three strings. The error is the reader's
// description, for the bridge's argument error.
Outcome<AIConfigInput> read_ai_config_input(const nlohmann::json& value);

// Compact object: provider, model, apiKey, providers [{id,name,defaultModel}].
nlohmann::ordered_json write_ai_config_view(const AIConfigView& view);

}  // namespace jottique
