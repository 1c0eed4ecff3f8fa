#pragma once
// A page message, as the engine hands it over, turned into JSON.

#include <climits>
#include <string>
#include <vector>

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

namespace host::gtk {

// Exactly what nlohmann::json::parse(JSON.stringify(value)) gives (a
// discarded value where either fails, or where containers nest deeper than
// `max_nesting` levels), but without writing and re-reading a long text: a
// document being saved arrives as one string of many megabytes. Ordinary
// objects, arrays and primitives are read member by member; any value
// JSON.stringify treats specially (toJSON, wrapper objects, cycles, texts
// with lone surrogates, ...) takes the stringify-and-parse path.
nlohmann::json script_value_to_json(JSCValue* value, int max_nesting = INT_MAX);

// The direct reading alone: false (with `out` unspecified) where the value
// needs the stringify-and-parse path.
bool read_script_value(JSCValue* value, nlohmann::json& out);

// A part of a message that cannot be read, and why: the names leading to it
// (empty: the message itself).
struct UnreadablePart {
  std::vector<std::string> path;
  std::string cause;
};

struct ReadMessage {
  nlohmann::json value;  // discarded where not even a part of it could be read
  std::vector<UnreadablePart> unreadable;
};

// The message as script_value_to_json reads it. Where that fails, the
// members of ordinary objects are read one by one, `levels` objects deep:
// each one that cannot be read is left out and named with its cause; below
// `levels`, or at a value that is no ordinary object, the whole value is
// named.
ReadMessage read_script_message(JSCValue* message, int max_nesting, int levels);

}  // namespace host::gtk
