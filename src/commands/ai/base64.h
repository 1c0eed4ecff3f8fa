#pragma once
// Base64 with the standard alphabet and "=" padding. Encoding always pads;
// decoding is strict: exact padding, zero unused bits, nothing outside the
// alphabet (no white space, no line breaks).

#include <optional>
#include <string>
#include <string_view>

namespace jottique::ai {

std::string base64_encode(std::string_view bytes);

// The decoded bytes, or nothing when the text is not canonical base64.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace jottique::ai
