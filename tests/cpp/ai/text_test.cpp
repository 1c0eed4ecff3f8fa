/*
 * Checks the AI code's text helpers: repair of ill-formed UTF-8, escaping of text before it goes
 * into a log line, the debug form of an optional title, status codes with their reason phrases,
 * and decoding of response bodies by the charset that the content type names.
 */
#include <gtest/gtest.h>

#include "commands/ai/http_status.h"
#include "commands/ai/response_text.h"
#include "commands/ai/text_utf8.h"
#include "common/utf8.h"

namespace {

using namespace jottique::ai;

TEST(Utf8, ReplacesIllFormedBytes) {
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(to_valid_utf8("\xC3\xA9"), "\xC3\xA9");
  // The input is a truncated three-byte sequence, then a complete one, then a lone lead byte, so
  // only the validity of the result is checked and not how many replacements it holds.
  EXPECT_TRUE(jottique::is_valid_utf8(to_valid_utf8("\xE2\x80\xE2\x80\x94\xC0")));
}

TEST(LogText, EscapesControlCharacters) {
  EXPECT_EQ(escape_for_log("gpt-4o"), "gpt-4o");
  EXPECT_EQ(escape_for_log("a\nb\rc\td"), "a\\nb\\rc\\td");
  EXPECT_EQ(escape_for_log(std::string("x\0y", 3)), "x\\0y");
  EXPECT_EQ(escape_for_log("\x1b[31m"), "\\u{1b}[31m");
  EXPECT_EQ(escape_for_log("back\\slash"), "back\\\\slash");
  EXPECT_EQ(escape_for_log("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(LogText, DebugFormOfAnOptionalTitle) {
  EXPECT_EQ(debug_form(nullptr), "None");
  const std::string title = "Plan \"A\"\n";
  EXPECT_EQ(debug_form(&title), "Some(\"Plan \\\"A\\\"\\n\")");
}

TEST(HttpStatus, NamesTheReasonPhrase) {
  EXPECT_EQ(status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(status_with_reason(429), "429 Too Many Requests");
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
  // A code with no known reason phrase keeps its number and gets the unknown marker instead of a
  // phrase.
  EXPECT_EQ(status_with_reason(529), "529 <unknown status code>");
}

TEST(ResponseText, DecodesByTheNamedCharacterSet) {
  EXPECT_EQ(decode_body_text("caf\xC3\xA9", "application/json"), "caf\xC3\xA9");
  EXPECT_EQ(decode_body_text("caf\xE9", "text/plain; charset=ISO-8859-1"), "caf\xC3\xA9");
  EXPECT_EQ(decode_body_text("caf\xE9", "text/plain; charset=\"latin1\""), "caf\xC3\xA9");
  // Bytes that are not UTF-8 still give valid UTF-8 text.
  EXPECT_EQ(decode_body_text("bad \xFF", "text/plain"), "bad \xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("bad \xFF", "text/plain; charset=no-such-set"), "bad \xEF\xBF\xBD");
}

}  // namespace
