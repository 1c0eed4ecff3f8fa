#pragma once
// The wording of our JSON reader's messages, shared by every reader of
// records and lists so the page sees one consistent style:
//   invalid type: integer `5`, expected a string
//   invalid value: integer `-1`, expected u32
//   invalid length 1, expected struct AppConfig with 2 elements
//   missing field `theme`

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace jottique::json_reader {

// What a JSON value is, as the messages name it: "null", "boolean `true`",
// "integer `5`", "floating point `14.0`", "string \"x\"", "sequence", "map".
std::string describe(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_type_described(std::string_view found_description, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);

// Expectations used by several readers.
inline constexpr std::string_view kString = "a string";
inline constexpr std::string_view kBoolean = "a boolean";
inline constexpr std::string_view kSequence = "a sequence";
inline constexpr std::string_view kU32 = "u32";

}  // namespace jottique::json_reader
