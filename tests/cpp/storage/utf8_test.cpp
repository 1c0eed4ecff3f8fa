/*
 * Checks three helpers from the shared UTF-8 code: validating byte strings, turning a count of
 * UTF-16 units into a byte offset, and trimming Unicode white space from both ends of a string.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace jottique {
namespace {

TEST(Utf8, Validity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82\xF4\x8F\xBF\xBF"));
  // Each rejected input is printed through PrintToString, so a failing expectation names the byte
  // string that was wrongly accepted.
  for (const char* bad : {"\x80", "\xC3", "\xC1\xBF", "\xE0\x80\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                          "\xFF", "\xC3\x28"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(bad);
  }
}

TEST(Utf8, OffsetAfterUtf16Units) {
  // "ab" + 9 ASCII bytes (read eight at a time) + é (2 bytes, 1 unit) + € (3, 1) + 🙂 (4, 2 units).
  const std::string text = "ab123456789\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82";
  struct Case {
    std::size_t from, units;
    std::optional<std::size_t> at;
  };
  // Traced: bytes 0-10 are ASCII, é covers 11-12, € 13-15 and the pair 16-19. So 12 units from 0
  // end at byte 13 and 15 units at byte 20, and from byte 20 nothing is left to count.
  for (const Case& c : std::initializer_list<Case>{
           {0, 0, 0}, {0, 11, 11}, {0, 12, 13}, {0, 13, 16}, {0, 15, 20}, {13, 1, 16}, {16, 2, 20},
           {0, 14, std::nullopt},   // inside the surrogate pair
           {0, 16, std::nullopt},   // past the end
           {20, 1, std::nullopt}}) {
    EXPECT_EQ(utf8_offset_after_units(text, c.from, c.units), c.at) << c.from << " + " << c.units;
  }
}

TEST(Utf8, TrimUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode_whitespace(""), "");
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n"), "");
  EXPECT_EQ(trim_unicode_whitespace("\r\n/a b/c\r\n"), "/a b/c");
  EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\xA8x\xC2\x85"), "x");
  EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80\xC3\xA9\xE3\x80\x80"), "\xC3\xA9");
  EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx") << "zero-width space is no white space";
}

}  // namespace
}  // namespace jottique
