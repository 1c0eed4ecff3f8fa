#pragma once
// Native -> page: the engine value that carries a call's answer, its JSON
// text {ok, value|error}.

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace host::gtk
