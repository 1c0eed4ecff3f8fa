/*
 * Builds the reader's type-error message by describing the kind of the value found, adding its
 * text for scalars, and then appending what was expected.
 */
#include "commands/ai/json_type_text.h"

namespace jottique::ai {
namespace {

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // The replace handler writes invalid UTF-8 in a string as U+FFFD instead of throwing. The
      // quotes stay in the dumped text.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::string json_type_error(const nlohmann::json& found, const std::string& expected) {
  return "invalid type: " + describe(found) + ", expected " + expected;
}

}  // namespace jottique::ai
