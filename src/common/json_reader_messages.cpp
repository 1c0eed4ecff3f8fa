/*
 * Builds the reader's error texts, each naming what was found, through describe, and what was
 * expected. For example, invalid_value on -3 gives "invalid value: integer `-3`, expected "
 * followed by the expected text, and missing_field("theme") gives "missing field `theme`".
 */
#include "common/json_reader_messages.h"

namespace jottique::json_reader {

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return "boolean `" + value.dump() + "`";
    case Type::number_integer:
    // Signed and unsigned numbers read the same, so -3 and 14 are both described as integer.
    case Type::number_unsigned: return "integer `" + value.dump() + "`";
    case Type::number_float: return "floating point `" + value.dump() + "`";
    // dump quotes the string and keeps non-ASCII as is; error_handler_t::replace writes ill-formed
    // UTF-8 as U+FFFD instead of throwing.
    case Type::string: return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    // Discarded values fall through to the generic word "value".
    case Type::discarded: break;
  }
  return "value";
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return invalid_type_described(describe(found), expected);
}

std::string invalid_type_described(std::string_view found_description, std::string_view expected) {
  return "invalid type: " + std::string(found_description) + ", expected " + std::string(expected);
}

std::string invalid_value(const nlohmann::json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

}  // namespace jottique::json_reader
