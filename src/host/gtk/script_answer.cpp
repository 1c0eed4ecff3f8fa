#include "host/gtk/script_answer.h"

#include <nlohmann/json.hpp>

namespace host::gtk {

namespace {

// The engine's string for `text`, or nullptr.
JSCValue* string_value(JSCContext* context, const std::string& text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return nullptr;
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  if (value != nullptr && jsc_value_is_string(value)) return value;
  if (value != nullptr) g_object_unref(value);
  return nullptr;
}

}  // namespace

JSCValue* answer_value(JSCContext* context, const std::string& answer, const std::string& command,
                       std::size_t max_bytes) {
  if (JSCValue* value = string_value(context, answer, max_bytes)) return value;
  const std::string error = "The answer to " + command + " is too large for the page (" +
                            std::to_string(answer.size()) + " bytes of JSON)";
  const std::string refusal = nlohmann::json{{"ok", false}, {"error", error}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return jsc_value_new_string(context, refusal.c_str());
}

}  // namespace host::gtk
