#pragma once
// The application's general settings as the page exchanges them. Nothing is
// stored: get_app_config answers fixed values, set_app_config only checks.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/outcome.h"

namespace jottique {

struct AppConfig {
  std::string theme;
  std::uint32_t font_size = 0;
};

// How the reader's messages name the record it expected.
inline constexpr std::string_view expecting_app_config = "struct AppConfig";

// Reads an object {"theme": text, "font_size": u32} (other members are
// skipped) or an array [theme, font_size]; the error is the reader's message.
Outcome<AppConfig> deserialize_app_config(const nlohmann::json& value);

// The compact JSON text: theme first, then font_size.
std::string serialize_app_config(const AppConfig& config);

// The same object as a JSON value, members in that order.
nlohmann::ordered_json app_config_to_json(const AppConfig& config);

// get_app_config's fixed answer: theme "system", font_size 14.
AppConfig get_app_config();

// set_app_config takes a config that the reader accepted and discards it.
void set_app_config(const AppConfig& config);

}  // namespace jottique
