/*
 * Exercises ai_process end to end against a local HTTPS server that records every request and, by
 * default, answers by echoing the last user message with an "answer to " or "title of " prefix.
 * Each test first stores provider, model and key through set_ai_config, then calls process, which
 * hands ai_process a factory returning the client built in SetUp. Tests then check the result, the
 * recorded request bodies and headers, or captured log lines. In SetUp the server is created
 * before the client is built from its endpoints, and TearDown drops the client before the server.
 */
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "commands/ai/ai_process.h"
#include "commands/ai/ai_settings_commands.h"
#include "common/utf8.h"
#include "mock_services.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using jottique::AIProcessResult;
using jottique::ai_process;
using jottique::ai::ServiceClient;
using ai_test::MockReply;
using ai_test::RecordedRequest;

class AiProcessTest : public ai_test::TempConfigHome {
 protected:
  void SetUp() override {
    TempConfigHome::SetUp();
    // The temporary config home is passed as the folder for the server's certificate material, so
    // nothing is written outside the test's own directory.
    mock_ = std::make_unique<ai_test::MockServices>(config_home_);
    // The client is built from the server's URLs and CA file; a failed build stops the test here
    // instead of leaving client_ empty for later calls.
    auto built = ServiceClient::build(mock_->endpoints());
    ASSERT_TRUE(built.ok()) << built.error();
    client_ = built.value();
  }
  void TearDown() override {
    // Releasing the client first means no client outlives the server that the next reset stops.
    client_.reset();
    mock_.reset();
    TempConfigHome::TearDown();
  }
  // Saving through set_ai_config means ai_process reads provider, model and key back from disk,
  // not from this fixture; an empty model leaves the provider default in effect.
  void configure(const std::string& provider, const std::string& model, const std::string& key) {
    auto saved = jottique::set_ai_config(app(), {provider, model, key});
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
  jottique::Outcome<AIProcessResult> process(const std::string& prompt, const std::string& content,
                                             std::optional<std::string> title) {
    // Copying the shared pointer gives the factory lambda its own reference, so calls made from
    // several threads share one client without touching the fixture member.
    auto client = client_;
    return ai_process(app(), prompt, content, title,
                      [client]() -> jottique::Outcome<std::shared_ptr<const ServiceClient>> { return client; });
  }
  // A body that is not JSON makes parse throw, which fails the test.
  static nlohmann::json body(const RecordedRequest& request) { return nlohmann::json::parse(request.body); }

  std::unique_ptr<ai_test::MockServices> mock_;
  std::shared_ptr<const ServiceClient> client_;
};

TEST_F(AiProcessTest, PromptTexts) {
  // Pins the default system prompt by size (690 bytes), newline count (19), opening, two inner
  // lines and ending, so any edit to the prompt text is caught here.
  EXPECT_EQ(jottique::ai::kDefaultSystemPrompt.size(), 690u);
  EXPECT_EQ(std::count(jottique::ai::kDefaultSystemPrompt.begin(), jottique::ai::kDefaultSystemPrompt.end(), '\n'),
            19);
  EXPECT_TRUE(jottique::ai::kDefaultSystemPrompt.starts_with(
      "You are a helpful assistant. Analyze the input based on these rules:\n\nFor code, return in this format:\n"));
  EXPECT_NE(jottique::ai::kDefaultSystemPrompt.find("\n```[language]\n[Formatted code]\n```\n"), std::string::npos);
  EXPECT_NE(jottique::ai::kDefaultSystemPrompt.find("\n4. No code blocks if input isn't code\n"), std::string::npos);
  EXPECT_TRUE(jottique::ai::kDefaultSystemPrompt.ends_with("5. Use markdown formatting when appropriate"));
  EXPECT_EQ(jottique::ai::kTitlePrompt.size(), 153u);
}

// Without a title, two requests go out in order: the answer request with the default system
// prompt, then a title request with kTitlePrompt over the same content. Both carry the stored key
// as a bearer token.
TEST_F(AiProcessTest, WithoutTitleAsksForAnAnswerAndThenForATitle) {
  configure("openai", "", "sk-openai");
  auto result = process("", "my note", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().response, "answer to my note");
  EXPECT_EQ(result.value().title, "title of my note");

  const auto requests = mock_->requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto main = body(requests[0]);
  EXPECT_EQ(main["model"], "gpt-4o");
  EXPECT_EQ(main["messages"][0]["content"], jottique::ai::kDefaultSystemPrompt);
  EXPECT_EQ(main["messages"][1]["content"], "my note");
  const auto title = body(requests[1]);
  EXPECT_EQ(title["messages"][0]["content"], jottique::ai::kTitlePrompt);
  EXPECT_EQ(title["messages"][1]["content"], "my note");
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-openai");
}

TEST_F(AiProcessTest, EmptyTitleCountsAsNoTitle) {
  configure("anthropic", "claude-x", "sk-ant");
  // An empty title string is handled like nullopt and triggers a title request; for this provider
  // the system prompt is sent in the top-level "system" field rather than as the first message.
  auto result = process("", "body", std::string());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().title, "title of body");
  const auto requests = mock_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(body(requests[0])["model"], "claude-x");
  EXPECT_EQ(body(requests[0])["system"], jottique::ai::kDefaultSystemPrompt);
  EXPECT_EQ(body(requests[1])["system"], jottique::ai::kTitlePrompt);
  EXPECT_EQ(body(requests[1])["model"], "claude-x");
}

TEST_F(AiProcessTest, GivenTitleIsKeptAndSentWithTheContent) {
  configure("openrouter", "", "sk-or");
  // A given title skips the title request. The content is sent as "Title: " + title + "\n\n" +
  // content, so "Plan" and "x" become "Title: Plan\n\nx", which the server echoes back as the
  // answer.
  auto result = process("", "x", std::string("Plan"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().title, "Plan");
  EXPECT_EQ(result.value().response, "answer to Title: Plan\n\nx");
  const auto requests = mock_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(body(requests[0])["model"], "openai/gpt-4o");
  EXPECT_EQ(requests[0].header("HTTP-Referer"), "https://github.com/torvek/jottique");

  // A title of one blank is not treated as empty: it is kept, sent as "Title:  \n\ny", and still
  // suppresses the title request, so the count only reaches 2.
  auto blank = process("", "y", std::string(" "));
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank.value().title, " ");
  EXPECT_EQ(body(mock_->requests().at(1))["messages"][1]["content"], "Title:  \n\ny");
  EXPECT_EQ(mock_->requests().size(), 2u);
}

TEST_F(AiProcessTest, GivenPromptReplacesTheDefault) {
  configure("openai", "", "sk");
  // A prompt of one blank counts as given and replaces the default system prompt verbatim; only an
  // empty prompt falls back to the default.
  ASSERT_TRUE(process(" ", "c", std::string("t")).ok());
  EXPECT_EQ(body(mock_->requests().at(0))["messages"][0]["content"], " ");
}

TEST_F(AiProcessTest, FailedTitleRequestGivesAnEmptyTitle) {
  configure("openai", "", "sk");
  // Only the title request fails, recognised by the echo text that its system prompt produces; the
  // answer request still gets the default reply.
  mock_->answer_with([](const RecordedRequest& request) {
    if (ai_test::MockServices::echo_text(request).starts_with("title of")) {
      return MockReply{.status = 429, .body = "slow down"};
    }
    return ai_test::MockServices::default_reply(request);
  });
  auto result = process("", "note", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  // The title failure is swallowed: the result succeeds, with title "" serialized ahead of
  // response.
  EXPECT_EQ(jottique::serialize_ai_process_result(result.value()).dump(),
            R"({"title":"","response":"answer to note"})");
}

TEST_F(AiProcessTest, FailedMainRequestIsTheAnswerAndNoTitleIsAskedFor) {
  configure("anthropic", "", "sk");
  // Every request gets 401. The error carries the status with its reason phrase and the raw body,
  // and because the answer failed, no title request follows.
  mock_->answer_with([](const RecordedRequest&) { return MockReply{.status = 401, .body = R"({"error":"key"})"}; });
  auto result = process("", "note", std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), R"(API error (401 Unauthorized): {"error":"key"})");
  EXPECT_EQ(mock_->requests().size(), 1u);
}

TEST_F(AiProcessTest, EmptyAnswerIsAValidResponse) {
  configure("openai", "", "sk");
  // Both replies carry empty text, so an empty answer and an empty title are results, not
  // failures.
  mock_->answer_with([](const RecordedRequest&) { return MockReply{.body = ai_test::MockServices::chat_answer("")}; });
  auto result = process("", "note", std::nullopt);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().response, "");
  EXPECT_EQ(result.value().title, "");
}

TEST_F(AiProcessTest, MissingKeyIsReportedBeforeAnUnknownProvider) {
  // The key check comes before the provider check: with the provider spelled "OpenAI" and no key,
  // the key error wins. Once a key exists, the provider name fails to match because matching is
  // case-sensitive. Neither call sends a request.
  configure("OpenAI", "", "");
  auto missing = process("", "note", std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No API key configured. Open Settings to add one.");
  configure("OpenAI", "", "sk");
  auto unknown = process("", "note", std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Unknown provider: OpenAI");
  EXPECT_TRUE(mock_->requests().empty());
}

TEST_F(AiProcessTest, NoSettingsFileMeansOpenAiWithItsDefaultModel) {
  configure("openai", "ignored", "sk-default");
  // Removing only the config file makes ai_process fall back to the default provider and its
  // default model; the saved model "ignored" goes away with the file.
  ASSERT_EQ(::unlink(file("ai-config.json").c_str()), 0);
  auto result = process("", "n", std::string("t"));
  ASSERT_TRUE(result.ok()) << result.error();
  const auto request = mock_->requests().at(0);
  EXPECT_EQ(request.path, "/openai/v1/chat/completions");
  EXPECT_EQ(body(request)["model"], "gpt-4o");
}

TEST_F(AiProcessTest, UnreadableSettingsFileIsTheAnswer) {
  configure("openai", "", "sk");
  // The file now holds a byte that the reader rejects as invalid UTF-8; this read error becomes
  // the call's error instead of a fallback to defaults.
  ai_test::write_file(file("ai-config.json"), "\xFF");
  auto result = process("", "n", std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to read AI config: stream did not contain valid UTF-8");
}

TEST_F(AiProcessTest, ClientThatCannotBeBuiltBecomesAnErrorText) {
  configure("openai", "", "sk");
  // The CA path points nowhere, so the factory fails; ai_process reports that failure with a fixed
  // prefix.
  auto result = ai_process(app(), "", "n", std::nullopt, [] {
    return jottique::ai::ServiceClient::build({.ca_file = "/nonexistent/ca.pem"});
  });
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("failed to build HTTP client: ")) << result.error();
}

TEST_F(AiProcessTest, ConcurrentCallsRunIndependently) {
  configure("anthropic", "", "sk");
  std::vector<std::thread> threads;
  // Each slot starts as a failure, so a thread that never ran shows up as "not run".
  std::vector<jottique::Outcome<AIProcessResult>> results(8, jottique::fail("not run"));
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Each thread captures its own i by value and writes only its own slot of the shared vector.
    threads.emplace_back([&, i] { results[i] = process("", "note " + std::to_string(i), std::nullopt); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_TRUE(results[i].ok()) << results[i].error();
    EXPECT_EQ(results[i].value().response, "answer to note " + std::to_string(i));
    EXPECT_EQ(results[i].value().title, "title of note " + std::to_string(i));
  }
  // Eight calls with two requests each (answer plus title) give 16.
  EXPECT_EQ(mock_->requests().size(), 16u);
}

TEST_F(AiProcessTest, LogsLengthsButNeverKeyPromptOrNote) {
  // The model contains a newline, which the provider log line must show escaped as \n.
  configure("openai", "gpt\n4", "sk-secret-key-99");
  ai_test::LogCapture capture;
  auto result = process("secret prompt text", "private note body", std::string("My \"Title\""));
  ASSERT_TRUE(result.ok()) << result.error();
  const auto lines = capture.lines();
  // Exactly three lines are logged. Prompt and note appear only as lengths: "secret prompt text"
  // is 18 bytes and "private note body" is 17. The title appears quoted and escaped inside
  // Some(...), or as None when absent.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "ai_process called \xE2\x80\x94 prompt=18, content_len=17, title=Some(\"My \\\"Title\\\"\")");
  EXPECT_EQ(lines[1], "ai_process provider=openai, model=gpt\\n4");
  EXPECT_EQ(lines[2], "ai_process success \xE2\x80\x94 response_len=" +
                          std::to_string(result.value().response.size()));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("sk-secret-key-99"), std::string::npos);
    EXPECT_EQ(line.find("secret prompt text"), std::string::npos);
    EXPECT_EQ(line.find("private note body"), std::string::npos);
  }
  ai_test::LogCapture untitled;
  ASSERT_TRUE(process("", "n", std::nullopt).ok());
  EXPECT_EQ(untitled.lines().at(0), "ai_process called \xE2\x80\x94 prompt=0, content_len=1, title=None");
}

TEST_F(AiProcessTest, ServiceErrorsReachThePageAsValidUtf8) {
  configure("openai", "", "sk");
  mock_->answer_with([](const RecordedRequest&) {
    // The 502 body is raw bytes sent as text/plain; whatever they contain, the error text must
    // pass is_valid_utf8 and be dumpable as a JSON string, because nlohmann's dump throws on
    // invalid UTF-8.
    return MockReply{.status = 502, .body = "\xC3\x28 broken", .content_type = "text/plain"};
  });
  auto result = process("", "n", std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(jottique::is_valid_utf8(result.error()));
  EXPECT_NO_THROW((void)nlohmann::json(result.error()).dump());
}

}  // namespace
