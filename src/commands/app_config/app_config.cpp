/*
 * Reads an AppConfig from a JSON object or a two-element array, and writes it back as an ordered
 * object; error texts come from json_reader's message builders. read_object and read_array share
 * read_theme and read_font_size, so a value is judged the same way in both forms. get_app_config
 * and set_app_config keep no state between calls.
 */
#include "commands/app_config/app_config.h"

#include <limits>

#include "common/json_reader_messages.h"

namespace jottique {
namespace {

namespace reader = json_reader;

Outcome<std::string> read_theme(const nlohmann::json& value) {
  if (!value.is_string()) return fail(reader::invalid_type(value, reader::kString));
  return value.get<std::string>();
}

// Only unsigned integers up to 4294967295 are accepted; 5000000000 is an invalid value rather than
// a wrong type.
Outcome<std::uint32_t> read_font_size(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return fail(reader::invalid_value(value, reader::kU32));
    return static_cast<std::uint32_t>(number);
  }
  // A negative whole number is a value out of range; 14.0 is a wrong type.
  if (value.is_number_integer()) return fail(reader::invalid_value(value, reader::kU32));
  return fail(reader::invalid_type(value, reader::kU32));
}

Outcome<AppConfig> read_object(const nlohmann::json& object) {
  AppConfig config;
  bool has_theme = false;
  bool has_font_size = false;
  // Members in the byte order of their names, so "font_size" is read (and
  // can fail) before "theme".
  for (const auto& [name, value] : object.items()) {
    if (name == "theme") {
      OUTCOME_TRY(theme, read_theme(value));
      config.theme = std::move(theme);
      has_theme = true;
    } else if (name == "font_size") {
      OUTCOME_TRY(font_size, read_font_size(value));
      config.font_size = font_size;
      has_font_size = true;
    }
  }
  // Presence is checked only after the loop, so a bad font_size is reported ahead of a missing
  // theme.
  if (!has_theme) return fail(reader::missing_field("theme"));
  if (!has_font_size) return fail(reader::missing_field("font_size"));
  return config;
}

Outcome<AppConfig> read_array(const nlohmann::json& array) {
  const std::string expected_length = std::string(expecting_app_config) + " with 2 elements";
  // The reported length is how many elements were there, checked as reading goes: [] reports 0,
  // and ["dark"] reports 1 only after its theme has passed.
  if (array.empty()) return fail(reader::invalid_length(0, expected_length));
  OUTCOME_TRY(theme, read_theme(array[0]));
  if (array.size() < 2) return fail(reader::invalid_length(1, expected_length));
  OUTCOME_TRY(font_size, read_font_size(array[1]));
  // Extra elements are checked last, so ["dark", 14, 1] fails only once both values are valid.
  if (array.size() > 2) return fail(reader::invalid_length(array.size(), "fewer elements in array"));
  return AppConfig{std::move(theme), font_size};
}

}  // namespace

Outcome<AppConfig> deserialize_app_config(const nlohmann::json& value) {
  if (value.is_object()) return read_object(value);
  if (value.is_array()) return read_array(value);
  return fail(reader::invalid_type(value, expecting_app_config));
}

nlohmann::ordered_json app_config_to_json(const AppConfig& config) {
  // ordered_json keeps insertion order, so the dump writes theme before font_size, unlike
  // nlohmann::json's sorted members.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["theme"] = config.theme;
  object["font_size"] = config.font_size;
  return object;
}

std::string serialize_app_config(const AppConfig& config) { return app_config_to_json(config).dump(); }

AppConfig get_app_config() { return AppConfig{"system", 14}; }

// Keeps nothing; the reading done by its caller is the only check a config gets.
void set_app_config(const AppConfig&) {}

}  // namespace jottique
