/*
 * Parses JSON through the library's callback parser, which checks names while the value is built.
 * Each open object gets its own set of member names, so any name given twice inside one object is
 * recorded with its depth. Each finished member value of a top-level object is also copied out, in
 * text order. read_two_text_record then reads a two-string record and uses those recorded repeats,
 * because the parsed object keeps only the last value of a repeated name.
 */
#include "commands/ai/json_reading.h"

#include <vector>

namespace jottique::ai {

Outcome<ParsedJson> parse_json_text(std::string_view text) {
  // The JSON library skips a leading byte-order mark; our files never have one.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return fail("the text starts with a byte-order mark");

  ParsedJson result;
  // One set of seen names per open object. It is pushed at object_start and popped at object_end,
  // so names are compared only within a single object.
  std::vector<std::set<std::string>> open_objects;
  bool top_level_is_object = false;
  auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start && depth == 0) top_level_is_object = true;
    if (event == Event::object_start) {
      open_objects.emplace_back();
    } else if (event == Event::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == Event::key && !open_objects.empty()) {
      const std::string name = parsed.get<std::string>();
      // insert returns false for a name already in the innermost open object. The callback's depth
      // is stored with the name, so {"a":{"k":1,"k":2}} records (2,"k").
      if (!open_objects.back().insert(name).second) result.repeated_members.emplace(depth, name);
    }
    // A value is complete at depth 1 when it is a member of the top-level
    // object (a scalar, or a container that has just ended).
    const bool member_done = event == Event::value || event == Event::object_end || event == Event::array_end;
    // Copying at this point keeps values that a later member of the same name replaces in
    // result.value. Returning true keeps every element in the parsed result.
    if (member_done && depth == 1 && top_level_is_object) result.top_level_member_values.push_back(parsed);
    return true;
  };
  try {
    result.value = nlohmann::json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/true,
                                         /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
  return result;
}

Outcome<std::pair<std::string, std::string>> read_two_text_record(
    const nlohmann::json& value, const ParsedJson& parsed, int depth,
    const std::string& first_name, const std::string& second_name) {
  if (value.is_object()) {
    // Both names are checked for repetition, presence and string type before either is read, so
    // value[...] below reads only strings that exist.
    for (const std::string* name : {&first_name, &second_name}) {
      if (parsed.repeats(depth, *name)) return fail("member " + *name + " given twice");
      const auto found = value.find(*name);
      if (found == value.end()) return fail("missing member " + *name);
      if (!found->is_string()) return fail("member " + *name + " is not a text");
    }
    return std::pair{value[first_name].get<std::string>(), value[second_name].get<std::string>()};
  }
  if (value.is_array()) {
    if (value.size() != 2 || !value[0].is_string() || !value[1].is_string()) {
      return fail("an array that is not exactly two texts");
    }
    return std::pair{value[0].get<std::string>(), value[1].get<std::string>()};
  }
  // type_name gives the library's name for the kind, e.g. "a number where an object or an array
  // was expected".
  return fail(std::string("a ") + value.type_name() + " where an object or an array was expected");
}

}  // namespace jottique::ai
