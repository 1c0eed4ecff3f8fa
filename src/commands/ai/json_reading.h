#pragma once
// Parsing of the AI files' JSON with the strictness their readers need: the
// whole text must be one JSON value (white space around it is fine, a
// byte-order mark is not), and member names given twice are reported so
// that a reader can refuse a record that names one of its fields twice.

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/outcome.h"

namespace jottique::ai {

struct ParsedJson {
  nlohmann::json value;
  // (nesting depth of the object, member name) for every repeated name;
  // depth 1 is the top-level object, 2 an object inside it.
  std::set<std::pair<int, std::string>> repeated_members;
  // Every member value of a top-level object, in the order of the text,
  // including those that a later member of the same name replaced in
  // `value` (a reader must still refuse the record when one of them is bad).
  std::vector<nlohmann::json> top_level_member_values;

  bool repeats(int depth, const std::string& name) const {
    return repeated_members.count({depth, name}) > 0;
  }
};

// Error: the JSON reader's message, or that the text starts with a
// byte-order mark.
Outcome<ParsedJson> parse_json_text(std::string_view text);

// Reads a record of two text fields from either an object holding both
// names (other members ignored; a field named twice at `depth` fails) or an
// array of exactly two strings. The error says which rule the value broke.
Outcome<std::pair<std::string, std::string>> read_two_text_record(
    const nlohmann::json& value, const ParsedJson& parsed, int depth,
    const std::string& first_name, const std::string& second_name);

}  // namespace jottique::ai
