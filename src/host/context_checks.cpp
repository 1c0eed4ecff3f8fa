/*
 * Checks the manifest's version text and development address, and throws std::runtime_error
 * quoting the whole text when either is malformed.
 */
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

#include "host/context.h"

namespace host {

namespace {

unsigned parse_number(std::string_view part, std::string_view whole) {
  unsigned value = 0;
  // Leading zeros are refused except for a lone zero: "01" fails and "0" passes.
  bool leading_zero = part.size() > 1 && part.front() == '0';
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars refuses a sign and any value that overflows unsigned, and end must reach the end of
  // the part, so "1x" fails.
  if (part.empty() || leading_zero || ec != std::errc{} || end != part.data() + part.size()) {
    throw std::runtime_error("invalid version text \"" + std::string(whole) + "\"");
  }
  return value;
}

}  // namespace

SemVer parse_semver(std::string_view text) {
  // Drops the pre-release and build parts: "4.0.0-beta+7" gives the core "4.0.0".
  std::string_view core = text.substr(0, text.find_first_of("-+"));
  auto first = core.find('.');
  auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) {
    throw std::runtime_error("invalid version text \"" + std::string(text) + "\"");
  }
  return SemVer{parse_number(core.substr(0, first), text),
                parse_number(core.substr(first + 1, second - first - 1), text),
                parse_number(core.substr(second + 1), text)};
}

void check_url(std::string_view text) {
  auto scheme_end = text.find("://");
  // Needs a non-empty scheme and at least one character after "://"; only the scheme's characters
  // are checked: letters, digits, '+', '-' and '.'.
  bool ok = scheme_end != std::string_view::npos && scheme_end > 0 && scheme_end + 3 < text.size();
  for (std::size_t i = 0; ok && i < scheme_end; ++i) {
    char c = text[i];
    ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  }
  if (!ok) throw std::runtime_error("invalid address \"" + std::string(text) + "\"");
}

}  // namespace host
