#pragma once
// The text of a response body, decoded with the character set its
// Content-Type names (UTF-8 when none). The result is always valid UTF-8:
// what cannot be decoded becomes U+FFFD.

#include <string>
#include <string_view>

namespace jottique::ai {

std::string decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace jottique::ai
