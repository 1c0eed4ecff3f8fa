#pragma once
// Small text helpers for the AI module: making a service's bytes safe to
// show, and the escaped forms used in log lines, over common/utf8.h's
// decoder.

#include <string>
#include <string_view>

namespace jottique::ai {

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
