#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "host/gtk/script_answer.h"
#include "host/gtk/script_value_json.h"

namespace {

using host::gtk::answer_value;
using host::gtk::answers_as_text;
using host::gtk::text_answer_value;

std::string text_of(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

TEST(ScriptAnswer, AnAnswerTheEngineCannotHoldBecomesTheCallsErrorAnswer) {
  JSCContext* context = jsc_context_new();
  const std::string answer = R"({"ok":true,"value":"0123456789"})";
  const struct {
    std::size_t max_bytes;
    std::string expected;
  } cases[] = {
      {answer.size(), answer},
      {answer.size() - 1,
       nlohmann::json{{"ok", false},
                      {"error", "The answer to open_document is too large for the page (32 bytes of JSON)"}}
           .dump()},
  };
  for (const auto& c : cases) {
    JSCValue* value = answer_value(context, answer, "open_document", c.max_bytes);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(jsc_value_is_string(value));
    EXPECT_EQ(text_of(value), c.expected) << c.max_bytes;
    g_object_unref(value);
  }
  g_object_unref(context);
}

// A text goes to the page as the engine's string only where the JSON answer
// would give the page the same value: valid UTF-8, and short enough that the
// JSON answer is not refused as too large.
TEST(ScriptAnswer, ATextIsAnsweredAsItIsWhereItsJsonAnswerWouldGiveTheSameValue) {
  const std::string quotes(10, '"');  // written as \" each: 20 bytes
  const struct {
    std::string text;
    std::size_t max_bytes;
    bool as_text;
  } cases[] = {
      {"plain", 27, true},                     // {"ok":true,"value":"plain"} is 27 bytes
      {"plain", 26, false},
      {quotes, 22 + 20, true},
      {quotes, 22 + 19, false},
      {std::string("\0", 1), 22 + 6, true},  // \u0000
      {std::string("\0", 1), 22 + 5, false},
      {"bad \xff byte", 1000, false},
      {"lone \xed\xa0\x80 surrogate", 1000, false},
      {"", 22, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answers_as_text(c.text, c.max_bytes), c.as_text) << c.text << " " << c.max_bytes;
    // The JSON answer is refused exactly where the text is not answered as it is for its size.
    if (host::gtk::answers_as_text(c.text)) {
      const std::string json_answer = nlohmann::json{{"ok", true}, {"value", c.text}}.dump();
      EXPECT_EQ(json_answer.size() <= c.max_bytes, c.as_text) << c.text;
    }
  }
}

TEST(ScriptAnswer, ATextAnswerIsTheValueItsJsonAnswerParsesTo) {
  JSCContext* context = jsc_context_new();
  const std::string text = std::string("a\0b \xe2\x80\xa8 \\ \" \xef\xbb\xbf Gr\xc3\xbc\xc3\x9f\xc3\xa9 \xf0\x9f\x99\x82 ", 30) +
                           std::string(100000, 'x') + "\\ud800";
  JSCValue* value = text_answer_value(context, text);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(host::gtk::script_value_to_json(value), (nlohmann::json{{"ok", true}, {"value", text}}));
  g_object_unref(value);
  g_object_unref(context);
}

}  // namespace
