#pragma once
// UTF-8 checks for text read from files: documents and history files must be
// valid UTF-8 before they become JSON strings for the page.

#include <cstddef>
#include <optional>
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

// The byte offset in valid UTF-8 `text` that lies `units` UTF-16 units after
// byte offset `from` (a character boundary); nullopt where the text ends
// first or the offset would fall inside a surrogate pair.
std::optional<std::size_t> utf8_offset_after_units(std::string_view text, std::size_t from, std::size_t units);

// Cuts Unicode white space (line ends included) from both ends of valid
// UTF-8 text; white space inside stays.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace jottique
