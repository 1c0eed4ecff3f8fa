/*
 * Decodes and checks UTF-8 one sequence at a time, with a shortcut that passes over eight bytes at
 * once when none of them has the high bit set. decode_utf8 is the one strict decoder:
 * is_valid_utf8 walks the text with it, and trim_unicode_whitespace uses it to find the characters
 * that are not white space. utf8_offset_after_units counts UTF-16 units from lead bytes alone, so
 * it relies on the text already being valid.
 */
#include "common/utf8.h"

#include <cstdint>
#include <cstring>

namespace jottique {
namespace {

// The characters Unicode marks as White_Space: tab to carriage return, space, next line, no-break
// space and the listed others.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Documents are mostly ASCII: whether the eight bytes from `at` are all
// there and ASCII, to be passed over at once.
bool eight_ascii_bytes_at(std::string_view text, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  // With fewer than eight bytes left, the caller falls back to one sequence at a time.
  if (at + 8 > text.size()) return false;
  std::uint64_t word;
  // memcpy reads the bytes without any alignment requirement; byte order does not matter because
  // every byte's high bit is tested.
  std::memcpy(&word, text.data() + at, sizeof word);
  return (word & kHighBits) == 0;
}

}  // namespace

std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& code_point) {
  // The caller must pass at below text.size(): byte(0) is read unchecked, and later bytes are read
  // only after the length check.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length;
  char32_t minimum;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // Lead 110xxxxx carries five payload bits; for example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    // Continuation bytes (10xxxxxx) and bytes from F8 up cannot start a sequence.
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms decode below their length's minimum: C0 80 gives 0, which is under 0x80, and is
  // refused.
  if (code_point < minimum || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return length;
}

bool is_valid_utf8(std::string_view bytes) {
  char32_t ignored;
  for (std::size_t at = 0; at < bytes.size();) {
    // Eight ASCII bytes in a row are eight valid sequences of one byte each.
    if (eight_ascii_bytes_at(bytes, at)) {
      at += 8;
      continue;
    }
    const std::size_t length = decode_utf8(bytes, at, ignored);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::optional<std::size_t> utf8_offset_after_units(std::string_view text, std::size_t from, std::size_t units) {
  std::size_t at = from;
  while (units > 0) {
    if (at >= text.size()) return std::nullopt;
    // The shortcut needs at least eight units left, because eight ASCII bytes are eight units.
    if (units >= 8 && eight_ascii_bytes_at(text, at)) {
      at += 8, units -= 8;
      continue;
    }
    const auto lead = static_cast<std::uint8_t>(text[at]);
    // Only the lead byte is read, so the text must be valid UTF-8 and from must lie on a character
    // boundary.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Four bytes are one character of two units, never to be cut.
    const std::size_t width = length == 4 ? 2 : 1;
    // One unit left before a four-byte character would land inside its surrogate pair; for
    // example, from 0 with units 1 on an emoji gives nullopt.
    if (width > units) return std::nullopt;
    at += length, units -= width;
  }
  // A final sequence whose lead byte promises more bytes than remain would give an offset past the
  // end.
  if (at > text.size()) return std::nullopt;
  return at;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character that is not white space
  bool seen_text = false;
  char32_t c;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = decode_utf8(text, at, c);
    // A byte that does not decode is stepped over alone and then treated as U+FFFD, which is not
    // white space, so it stays inside the result.
    if (length == 0) length = 1;  // not expected for valid text; keep the byte
    if (length == 1 && static_cast<unsigned char>(text[at]) >= 0x80) c = 0xFFFD;
    if (!is_white_space(c)) {
      if (!seen_text) begin = at, seen_text = true;
      end = at + length;
    }
    at += length;
  }
  // Empty text, or text that is all white space, gives an empty view.
  return seen_text ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace jottique
