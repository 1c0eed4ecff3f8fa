/*
 * Builds the engine values that carry a command's answer back to the page. answer_value wraps the
 * answer's JSON text as an engine string, or puts a short refusal in its place when the text is
 * too long or the engine cannot make it. answers_as_text decides whether a text can skip JSON
 * entirely, using escaped_size to measure how long its JSON form would be. text_answer_value then
 * builds the {ok, value[, kept]} object straight from the bytes.
 */
#include "host/gtk/script_answer.h"

#include <nlohmann/json.hpp>

#include "common/utf8.h"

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

// {"ok":true,"value":""} around the text.
constexpr std::size_t kTextAnswerFrame = 22;
// The longest escape of one byte: \u0000.
constexpr std::size_t kLongestEscape = 6;

// The size of `text` written as a JSON string's contents.
std::size_t escaped_size(std::string_view text) {
  std::size_t size = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' ||
        byte == '\t') {
      size += 2;
    } else if (byte < 0x20) {
      size += kLongestEscape;
    } else {
      size += 1;
    }
  }
  return size;
}

}  // namespace

JSCValue* answer_value(JSCContext* context, const std::string& answer, const std::string& command,
                       std::size_t max_bytes) {
  if (JSCValue* value = string_value(context, answer, max_bytes)) return value;
  const std::string error = "The answer to " + command + " is too large for the page (" +
                            std::to_string(answer.size()) + " bytes of JSON)";
  // The replace handler keeps dump from throwing if the command name holds invalid UTF-8.
  const std::string refusal = nlohmann::json{{"ok", false}, {"error", error}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  return jsc_value_new_string(context, refusal.c_str());
}

bool answers_as_text(std::string_view text, std::size_t max_bytes) {
  // The frame is 22 bytes, so for a limit of 100 the text may take 78. A text of at most 78/6 = 13
  // bytes fits even if every byte escapes, so only longer texts are measured.
  if (max_bytes < kTextAnswerFrame || text.size() > max_bytes - kTextAnswerFrame) return false;
  // Only a text this long can grow past the limit when written as JSON.
  if (text.size() > (max_bytes - kTextAnswerFrame) / kLongestEscape &&
      escaped_size(text) > max_bytes - kTextAnswerFrame) {
    return false;
  }
  return jottique::is_valid_utf8(text);
}

JSCValue* text_answer_value(JSCContext* context, std::string_view text, const std::string& kept_as) {
  // jsc_value_new_string_from_bytes takes a length, unlike the C-string call above, so a text
  // holding NUL bytes is not cut short.
  g_autoptr(GBytes) bytes = g_bytes_new_static(text.data(), text.size());
  g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(context, bytes);
  if (value == nullptr || !jsc_value_is_string(value)) return nullptr;
  // The caller receives this reference. The autoptr values are released after being stored as
  // properties.
  JSCValue* answer = jsc_value_new_object(context, nullptr, nullptr);
  g_autoptr(JSCValue) ok = jsc_value_new_boolean(context, TRUE);
  jsc_value_object_set_property(answer, "ok", ok);
  jsc_value_object_set_property(answer, "value", value);
  if (!kept_as.empty()) {
    g_autoptr(JSCValue) name = jsc_value_new_string(context, kept_as.c_str());
    jsc_value_object_set_property(answer, "kept", name);
  }
  return answer;
}

}  // namespace host::gtk
