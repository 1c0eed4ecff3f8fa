#include <gtest/gtest.h>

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

TEST(ServiceRequests, AnswerPaths) {
  using nlohmann::json;
  EXPECT_EQ(anthropic_answer_text(json::parse(R"({"content":[{"text":"a"},{"text":"b"}]})")), "a");
  EXPECT_EQ(anthropic_answer_text(json::parse(R"({"content":[{"text":""}]})")), "");
  for (const char* missing : {R"({"content":[]})", R"({"content":[{"type":"text"}]})",
                              R"({"content":[{"text":null}]})", R"({"content":[{"text":5}]})",
                              R"({"content":{"text":"a"}})", R"([])", R"("a")"}) {
    EXPECT_FALSE(anthropic_answer_text(json::parse(missing)).has_value()) << missing;
  }
  EXPECT_EQ(chat_completions_answer_text(
                json::parse(R"({"choices":[{"message":{"content":"x"}},{"message":{"content":"y"}}]})")),
            "x");
  for (const char* missing : {R"({"choices":[]})", R"({"choices":[{"message":{}}]})",
                              R"({"choices":[{"message":{"content":null}}]})", R"({"choices":[{}]})",
                              R"({})", R"(null)"}) {
    EXPECT_FALSE(chat_completions_answer_text(json::parse(missing)).has_value()) << missing;
  }
}

}  // namespace
