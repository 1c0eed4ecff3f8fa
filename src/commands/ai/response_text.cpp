#include "commands/ai/response_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

#include "commands/ai/text_utf8.h"

namespace jottique::ai {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The charset parameter of a media type, lower-cased, without quotes.
std::string charset_of(std::string_view content_type) {
  const std::string type = lower(content_type);
  std::size_t pos = 0;
  while ((pos = type.find(';', pos)) != std::string::npos) {
    ++pos;
    while (pos < type.size() && (type[pos] == ' ' || type[pos] == '\t')) ++pos;
    if (type.compare(pos, 8, "charset=") != 0) continue;
    std::string value = type.substr(pos + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// Converts with iconv; nothing when the charset is unknown. Bytes that do
// not convert are replaced one by one.
bool convert_to_utf8(std::string_view body, const std::string& charset, std::string& out) {
  iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input(body);
  char* in = input.data();
  std::size_t in_left = input.size();
  char buffer[4096];
  while (in_left > 0) {
    char* outp = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &in_left, &outp, &out_left);
    out.append(buffer, sizeof buffer - out_left);
    if (result == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or cut-off sequence: mark it and go on after its first byte.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(converter);
  return true;
}

}  // namespace

std::string decode_body_text(std::string_view body, std::string_view content_type) {
  const std::string charset = charset_of(content_type);
  if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
    std::string converted;
    if (convert_to_utf8(body, charset, converted)) return to_valid_utf8(converted);
  }
  return to_valid_utf8(body);
}

}  // namespace jottique::ai
