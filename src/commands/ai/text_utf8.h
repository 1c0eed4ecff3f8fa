#pragma once
// Small text helpers for the AI module: UTF-8 checks for what is read from
// disk or from a service, and the escaped forms used in log lines.

#include <string>
#include <string_view>

namespace jottique::ai {

bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, so a
// text built from a service's answer can always be sent to the page.
std::string to_valid_utf8(std::string_view bytes);

// For log lines: control characters and backslashes escaped (\n, \t,
// \u{1b}), everything else unchanged; ill-formed bytes appear as U+FFFD.
std::string escape_for_log(std::string_view text);

// The quoted debug form of an optional text: None, or Some("...") with
// quotation marks, backslashes and control characters escaped.
std::string debug_form(const std::string* text);

}  // namespace jottique::ai
