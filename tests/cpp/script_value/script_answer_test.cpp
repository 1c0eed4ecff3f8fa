#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "host/gtk/script_answer.h"

namespace {

using host::gtk::answer_value;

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

}  // namespace
