#include <gtest/gtest.h>

#include "commands/ai/base64.h"

namespace {

using jottique::ai::base64_decode_strict;
using jottique::ai::base64_encode;

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, DecodesCanonicalText) {
  EXPECT_EQ(base64_decode_strict(""), "");
  EXPECT_EQ(base64_decode_strict("Zg=="), "f");
  EXPECT_EQ(base64_decode_strict("Zm8="), "fo");
  EXPECT_EQ(base64_decode_strict("Zm9vYmFy"), "foobar");
  EXPECT_EQ(base64_decode_strict("+/8="), std::string("\xfb\xff", 2));
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t length = 0; length < 10; ++length) {
    const std::string part = bytes.substr(length * 7, length + 20);
    EXPECT_EQ(base64_decode_strict(base64_encode(part)), part);
  }
}

TEST(Base64, RefusesEverythingThatIsNotCanonical) {
  for (const char* text : {
           "Zg",        // padding missing
           "Zg=",       // padding short
           "Zm8",       // padding missing
           "Zg===",     // too much padding
           "Zh==",      // unused bits not zero
           "Zm9=",      // unused bits not zero
           "Zm9v\n",    // line break
           "Zm 9v",     // blank inside
           " Zm9v",     // leading blank
           "Zm9v====",  // padding block
           "Z=9v",      // pad inside
           "Zm9-",      // URL-safe alphabet
           "Zm9_",      // URL-safe alphabet
           "====",      // padding only
           "Z===",      // one data character
       }) {
    EXPECT_FALSE(base64_decode_strict(text).has_value()) << text;
  }
}

}  // namespace
