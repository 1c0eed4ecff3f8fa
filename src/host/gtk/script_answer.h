#pragma once
// Native -> page: the engine value that carries a call's answer: its JSON
// text {ok, value|error}, or, for a text answer, the object {ok: true, value}
// holding the engine's string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <jsc/jsc.h>

namespace host::gtk {

// The engine's strings hold at most 2^31 - 1 units, and it reads a text of
// n bytes into a buffer of 2n bytes that may not pass 4 GiB: a longer text
// ends the process instead of failing.
inline constexpr std::size_t kMaxAnswerBytes = INT32_MAX;

// A string holding `answer`, or, where the engine cannot hold that, one
// holding the error answer that says so for `command`. Never null.
JSCValue* answer_value(JSCContext* context, const std::string& answer, const std::string& command,
                       std::size_t max_bytes = kMaxAnswerBytes);

// Whether the page may get `text` as it is instead of the JSON answer
// {"ok":true,"value":text}: false where that JSON is needed, because `text`
// is not valid UTF-8 (the JSON answer replaces what is not) or the JSON
// answer is longer than `max_bytes` (and is refused).
bool answers_as_text(std::string_view text, std::size_t max_bytes = kMaxAnswerBytes);

// The object {ok: true, value: text}, the page's value the JSON answer
// parses to, made without writing that JSON; null where the engine cannot
// make the string. Only for a text that answers_as_text. With `kept_as`, the
// object also says the name the text is kept under for the page's next
// save: {ok: true, value: text, kept: kept_as}.
JSCValue* text_answer_value(JSCContext* context, std::string_view text, const std::string& kept_as = {});

}  // namespace host::gtk
