#pragma once
// UTF-8 checks for text read from files: documents and history files must be
// valid UTF-8 before they become JSON strings for the page.

#include <cstddef>
#include <string_view>

namespace jottique {

// The cause given when bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// The length (1 to 4) of the UTF-8 sequence at text[at], with its code point;
// 0 when the sequence is ill-formed: overlong forms, surrogates and values
// above U+10FFFF included, or cut short by the end of the text.
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& code_point);

// Strict: every sequence decodes.
bool is_valid_utf8(std::string_view bytes);

// Cuts Unicode white space (line ends included) from both ends of valid
// UTF-8 text; white space inside stays.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace jottique
