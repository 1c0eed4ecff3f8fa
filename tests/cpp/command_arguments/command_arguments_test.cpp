/*
 * Checks the argument readers that commands use on an invocation's body. text_argument_in_place
 * hands back a pointer into the call's own JSON, while text_argument copies it; both must fail
 * with identical texts. Members the transport listed as unreadable make any reader that asks for
 * them fail with the recorded cause, and optional_flag_argument treats absence and null as false.
 * Every call is built by call_with, so each error text names save_document.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/command_arguments.h"

namespace {

using jottique::optional_flag_argument;
using jottique::optional_text_argument;
using jottique::record_argument;
using jottique::text_argument;
using jottique::text_argument_in_place;
using nlohmann::json;

// The command name is fixed, so every expected error text names save_document; the app handle is
// defaulted and the responder is null because readers only inspect the call.
host::Invocation call_with(std::variant<json, host::RawBytes> body) {
  return host::Invocation{"save_document", std::move(body), {}, nullptr};
}

TEST(TextArgumentInPlace, PointsIntoTheCallsArguments) {
  // The content holds an embedded zero byte, so the length check proves the text is not cut at the
  // first NUL.
  const auto call = call_with(json{{"path", "/tmp/x.json"}, {"content", std::string("a\0b", 3)}});
  auto content = text_argument_in_place(call, "content");
  ASSERT_TRUE(content) << content.error();
  const auto& body = std::get<json>(call.body);
  // Address equality proves the result points at the string inside the body rather than at a copy.
  EXPECT_EQ(content.value(), &body.at("content").get_ref<const std::string&>());
  EXPECT_EQ(*content.value(), std::string("a\0b", 3));
}

TEST(TextArgumentInPlace, FailsWithTheTextsOfTextArgument) {
  // Covers a missing key, integers of both signs, a float, null, an array, a body that is not an
  // object, and a raw-bytes body instead of JSON.
  const std::variant<json, host::RawBytes> bodies[] = {
      json{{"path", "/x"}},
      json{{"content", 5}},
      json{{"content", -5}},
      json{{"content", 1.5}},
      json{{"content", nullptr}},
      json{{"content", json::array()}},
      json::array(),
      host::RawBytes{1, 2},
  };
  for (const auto& body : bodies) {
    const auto call = call_with(body);
    auto in_place = text_argument_in_place(call, "content");
    auto copied = text_argument(call, "content");
    ASSERT_FALSE(in_place);
    ASSERT_FALSE(copied);
    // Both readers must produce the same text, so callers can switch between copying and in-place
    // reading without changing their error messages.
    EXPECT_EQ(in_place.error(), copied.error());
    EXPECT_TRUE(in_place.error().starts_with("invalid args `content` for command `save_document`: ")) << in_place.error();
  }
  EXPECT_EQ(text_argument_in_place(call_with(json{{"content", 5}}), "content").error(),
            "invalid args `content` for command `save_document`: invalid type: integer `5`, expected a string");
}

// Members the transport could not read are left out of the body; reading
// one gives the argument error with its cause, in the order the command
// reads its arguments, and a member no command reads changes nothing.
TEST(UnreadableArguments, ReadingOneGivesItsArgumentError) {
  auto call = call_with(json{{"path", "/x"}});
  // Neither content nor title appears in the body; the unreadable list is what supplies their
  // causes.
  call.unreadable = {{"content", "the text holds a lone surrogate"}, {"title", "nested deeper than 1000 levels"}};
  const std::string content_error =
      "invalid args `content` for command `save_document`: the text holds a lone surrogate";
  EXPECT_EQ(text_argument(call, "content").error(), content_error);
  EXPECT_EQ(text_argument_in_place(call, "content").error(), content_error);
  EXPECT_EQ(optional_text_argument(call, "title").error(),
            "invalid args `title` for command `save_document`: nested deeper than 1000 levels");
  // The record reader fails with the content cause instead of returning the parser's 1, so the
  // unreadable check decides the outcome before any parsed value is used.
  EXPECT_EQ(record_argument<int>(call, "content", [](const json&) -> jottique::Outcome<int> { return 1; }).error(),
            content_error);
  // A member that is not listed as unreadable still reads normally.
  EXPECT_EQ(text_argument(call, "path").value(), "/x");
}

// Save As's `replace`: absent or null is no, a value of another kind is refused.
TEST(OptionalFlagArgument, ReadsYesNoAndRefusesOtherKinds) {
  // An absent key and an explicit null both read as false; only a real boolean gives true, and a
  // string is refused with a type error.
  EXPECT_EQ(optional_flag_argument(call_with(json{{"path", "/x"}}), "replace").value(), false);
  EXPECT_EQ(optional_flag_argument(call_with(json{{"replace", nullptr}}), "replace").value(), false);
  EXPECT_EQ(optional_flag_argument(call_with(json{{"replace", true}}), "replace").value(), true);
  EXPECT_EQ(optional_flag_argument(call_with(json{{"replace", "yes"}}), "replace").error(),
            "invalid args `replace` for command `save_document`: invalid type: string \"yes\", expected a boolean");
}

}  // namespace
