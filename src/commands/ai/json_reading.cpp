#include "commands/ai/json_reading.h"

#include <vector>

namespace jottique::ai {

std::optional<ParsedJson> parse_json_text(std::string_view text) {
  // The JSON library skips a leading byte-order mark; our files never have one.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;

  ParsedJson result;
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
      if (!open_objects.back().insert(name).second) result.repeated_members.emplace(depth, name);
    }
    // A value is complete at depth 1 when it is a member of the top-level
    // object (a scalar, or a container that has just ended).
    const bool member_done = event == Event::value || event == Event::object_end || event == Event::array_end;
    if (member_done && depth == 1 && top_level_is_object) result.top_level_member_values.push_back(parsed);
    return true;
  };
  try {
    result.value = nlohmann::json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/true,
                                         /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return result;
}

std::optional<std::pair<std::string, std::string>> read_two_text_record(
    const nlohmann::json& value, const ParsedJson& parsed, int depth,
    const std::string& first_name, const std::string& second_name) {
  if (value.is_object()) {
    if (parsed.repeats(depth, first_name) || parsed.repeats(depth, second_name)) return std::nullopt;
    const auto first = value.find(first_name);
    const auto second = value.find(second_name);
    if (first == value.end() || second == value.end()) return std::nullopt;
    if (!first->is_string() || !second->is_string()) return std::nullopt;
    return std::pair{first->get<std::string>(), second->get<std::string>()};
  }
  if (value.is_array()) {
    if (value.size() != 2 || !value[0].is_string() || !value[1].is_string()) return std::nullopt;
    return std::pair{value[0].get<std::string>(), value[1].get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace jottique::ai
