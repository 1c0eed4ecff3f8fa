#pragma once
// A page message, as the engine hands it over, turned into JSON.

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

namespace host::gtk {

// Exactly what nlohmann::json::parse(JSON.stringify(value)) gives (a
// discarded value where either fails), but without writing and re-reading a
// long text: a document being saved arrives as one string of many megabytes.
// Ordinary objects, arrays and primitives are read member by member; any
// value JSON.stringify treats specially (toJSON, wrapper objects, cycles,
// texts with lone surrogates, ...) takes the stringify-and-parse path.
nlohmann::json script_value_to_json(JSCValue* value);

// The direct reading alone: false (with `out` unspecified) where the value
// needs the stringify-and-parse path.
bool read_script_value(JSCValue* value, nlohmann::json& out);

}  // namespace host::gtk
