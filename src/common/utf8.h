#pragma once
// UTF-8 checks for text read from files: documents and history files must be
// valid UTF-8 before they become JSON strings for the page.

#include <string_view>

namespace jottique {

// The cause given when bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Cuts Unicode white space (line ends included) from both ends of valid
// UTF-8 text; white space inside stays.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace jottique
