/*
 * Repairs ill-formed UTF-8 and builds escaped log and debug texts, all by walking the input with
 * decode_utf8. A zero length from the decoder is treated as one bad byte: it is written as U+FFFD
 * and the walk moves on by a single byte, so each ill-formed byte gets its own mark.
 */
#include "commands/ai/text_utf8.h"

#include <cstdint>
#include <cstdio>

#include "common/utf8.h"

namespace jottique::ai {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// escape_quotes is set only by debug_form, so log lines show quotation marks unchanged.
void append_escaped(std::string& out, std::string_view text, bool escape_quotes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    const std::size_t length = decode_utf8(text, pos, cp);
    if (length == 0) {
      out += kReplacement;
      ++pos;
      continue;
    }
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == 0) {
      out += "\\0";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '"' && escape_quotes) {
      out += "\\\"";
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
      out += buffer;
    } else {
      // Copies the sequence's original bytes rather than re-encoding cp.
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  // Only a lower bound: every bad byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t ignored = 0;
    const std::size_t length = decode_utf8(bytes, pos, ignored);
    if (length == 0) {
      out += kReplacement;
      ++pos;
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string escape_for_log(std::string_view text) {
  std::string out;
  append_escaped(out, text, false);
  return out;
}

std::string debug_form(const std::string* text) {
  if (text == nullptr) return "None";
  std::string out = "Some(\"";
  append_escaped(out, *text, true);
  out += "\")";
  return out;
}

}  // namespace jottique::ai
