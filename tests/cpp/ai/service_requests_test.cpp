#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/ai/service_requests.h"

namespace {

using namespace jottique::ai;

TEST(ServiceRequests, AnthropicBodyHasMembersInByteOrder) {
  EXPECT_EQ(anthropic_body("claude-sonnet-5", " sys\n", "caf\xC3\xA9 \"q\""),
            "{\"max_tokens\":4096,\"messages\":[{\"content\":\"caf\xC3\xA9 \\\"q\\\"\",\"role\":\"user\"}],"
            "\"model\":\"claude-sonnet-5\",\"system\":\" sys\\n\"}");
}

TEST(ServiceRequests, ChatCompletionsBodyHasTwoMessagesEvenWithAnEmptySystemPrompt) {
  EXPECT_EQ(chat_completions_body("gpt-4o", "", "hi\t"),
            "{\"messages\":[{\"content\":\"\",\"role\":\"system\"},{\"content\":\"hi\\t\",\"role\":\"user\"}],"
            "\"model\":\"gpt-4o\",\"temperature\":0.7}");
}

TEST(ServiceRequests, ModelChoice) {
  EXPECT_EQ(choose_model({"openai", ""}, "gpt-4o"), "gpt-4o");
  EXPECT_EQ(choose_model({"openai", "  "}, "gpt-4o"), "  ");
  EXPECT_TRUE(is_openrouter({"openrouter", ""}));
  EXPECT_FALSE(is_openrouter({"OpenRouter", ""}));
}

TEST(ServiceRequests, HeadersInTheOrderTheyAreSet) {
  EXPECT_EQ(anthropic_headers("k"),
            (HttpHeaders{{"x-api-key", "k"}, {"anthropic-version", "2023-06-01"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(chat_completions_headers("k", false),
            (HttpHeaders{{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(chat_completions_headers("k", true),
            (HttpHeaders{{"Authorization", "Bearer k"},
                         {"Content-Type", "application/json"},
                         {"HTTP-Referer", "https://github.com/torvek/jottique"}}));
}

// What each service answers, and the text or error text read from it.
struct AnswerCase {
  const char* what;
  const char* body;
  bool ok;
  std::string text;  // the answer, or the error text
};

constexpr const char* kCut = "The answer was cut at the token limit (max_tokens 4096) before any text";

TEST(ServiceRequests, AnthropicAnswerTable) {
  const std::vector<AnswerCase> cases = {
      {"one text block", R"({"content":[{"type":"text","text":"a"}],"stop_reason":"end_turn"})", true, "a"},
      {"an empty text is an answer", R"({"content":[{"type":"text","text":""}]})", true, ""},
      {"thinking with an empty text and a signature, then text",
       R"({"id":"msg_1","type":"message","role":"assistant","model":"claude-sonnet-5",)"
       R"("content":[{"type":"thinking","thinking":"","signature":"EqQBCkYIBxgCKkD"},)"
       R"({"type":"text","text":"Hello"}],"stop_reason":"end_turn","stop_sequence":null})",
       true, "Hello"},
      {"several text blocks, joined in order",
       R"({"content":[{"type":"text","text":"Part one, "},{"type":"thinking","thinking":"hm","signature":"s"},)"
       R"({"type":"redacted_thinking","data":"x"},{"type":"text","text":"part two."}]})",
       true, "Part one, part two."},
      {"a partial text cut at the limit is still the answer",
       R"({"content":[{"type":"text","text":"half"}],"stop_reason":"max_tokens"})", true, "half"},
      {"only a thinking block",
       R"({"content":[{"type":"thinking","thinking":"","signature":"EqQB"}],"stop_reason":"end_turn"})", false,
       "No content in API response"},
      {"cut at the limit while thinking",
       R"({"content":[{"type":"thinking","thinking":"Let me see","signature":"EqQB"}],"stop_reason":"max_tokens"})",
       false, kCut},
      {"cut at the limit with no block", R"({"content":[],"stop_reason":"max_tokens"})", false, kCut},
      {"no blocks", R"({"content":[]})", false, "No content in API response"},
      {"a block without a type is no text block", R"({"content":[{"text":"a"}]})", false,
       "No content in API response"},
      {"a text block without its text", R"({"content":[{"type":"text"}]})", false, "No content in API response"},
      {"a text block with a null text", R"({"content":[{"type":"text","text":null}]})", false,
       "No content in API response"},
      {"a text block with a number", R"({"content":[{"type":"text","text":5}]})", false,
       "No content in API response"},
      {"a broken text block among good ones",
       R"({"content":[{"type":"text","text":"a"},{"type":"text","text":null}]})", false,
       "No content in API response"},
      {"content that is no array", R"({"content":{"type":"text","text":"a"}})", false,
       "No content in API response"},
      {"an array", R"([])", false, "No content in API response"},
      {"a string", R"("a")", false, "No content in API response"},
  };
  for (const AnswerCase& c : cases) {
    const auto read = anthropic_answer_text(nlohmann::json::parse(c.body));
    ASSERT_EQ(read.ok(), c.ok) << c.what;
    EXPECT_EQ(read.ok() ? read.value() : read.error(), c.text) << c.what;
  }
}

TEST(ServiceRequests, ChatCompletionsAnswerTable) {
  const std::vector<AnswerCase> cases = {
      {"only the first choice is read",
       R"({"choices":[{"message":{"content":"x"}},{"message":{"content":"y"}}]})", true, "x"},
      {"no choices", R"({"choices":[]})", false, "No content in API response"},
      {"no content", R"({"choices":[{"message":{}}]})", false, "No content in API response"},
      {"null content", R"({"choices":[{"message":{"content":null}}]})", false, "No content in API response"},
      {"no message", R"({"choices":[{}]})", false, "No content in API response"},
      {"no choices member", R"({})", false, "No content in API response"},
      {"null", R"(null)", false, "No content in API response"},
  };
  for (const AnswerCase& c : cases) {
    const auto read = chat_completions_answer_text(nlohmann::json::parse(c.body));
    ASSERT_EQ(read.ok(), c.ok) << c.what;
    EXPECT_EQ(read.ok() ? read.value() : read.error(), c.text) << c.what;
  }
}

}  // namespace
