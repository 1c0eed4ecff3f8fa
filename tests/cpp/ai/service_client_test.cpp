#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/ai/service_client.h"
#include "common/utf8.h"
#include "mock_services.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using jottique::ai::AIConfigFile;
using jottique::ai::ServiceClient;
using jottique::ai::ServiceEndpoints;
using ai_test::MockReply;
using ai_test::RecordedRequest;

class ServiceClientTest : public ai_test::TempConfigHome {
 protected:
  void SetUp() override {
    TempConfigHome::SetUp();
    mock_ = std::make_unique<ai_test::MockServices>(config_home_);
    client_ = build(mock_->endpoints());
  }
  void TearDown() override {
    client_.reset();
    mock_.reset();
    TempConfigHome::TearDown();
  }
  std::shared_ptr<const ServiceClient> build(ServiceEndpoints endpoints) {
    auto built = ServiceClient::build(std::move(endpoints));
    EXPECT_TRUE(built.ok()) << built.error();
    return built.ok() ? built.value() : nullptr;
  }
  void answer(MockReply reply) {
    mock_->answer_with([reply](const RecordedRequest&) { return reply; });
  }
  // Sends one request to the service named by `provider`.
  jottique::Outcome<std::string> call(const std::string& provider, const std::string& key = "sk-test",
                                      const std::string& model = "") {
    const AIConfigFile settings{provider, model};
    if (provider == "anthropic") return client_->call_anthropic(key, "system", "user", settings);
    return client_->call_openai_compatible(key, "system", "user", settings);
  }

  std::unique_ptr<ai_test::MockServices> mock_;
  std::shared_ptr<const ServiceClient> client_;
};

// What one request to each endpoint carries, and what the provider name
// picks: only the exact names "anthropic" and "openrouter" leave OpenAI.
struct EndpointCase {
  const char* provider;
  const char* key;
  const char* system;
  const char* user;
  const char* path;
  const char* body;   // the whole body, when the case pins it
  const char* model;  // else only the model sent
  std::vector<std::pair<const char*, const char*>> headers;
  std::vector<const char*> absent_headers;
};

TEST_F(ServiceClientTest, EachEndpointGetsItsRequest) {
  const EndpointCase cases[] = {
      {"anthropic", "sk-ant-1", "be brief", "hello", "/v1/messages",
       R"({"max_tokens":4096,"messages":[{"content":"hello","role":"user"}],"model":"claude-sonnet-5",)"
       R"("system":"be brief"})",
       nullptr,
       {{"x-api-key", "sk-ant-1"}, {"anthropic-version", "2023-06-01"}, {"Content-Type", "application/json"}},
       {"Authorization", "HTTP-Referer"}},
      {"openai", "sk-oa", "sys", "question", "/openai/v1/chat/completions",
       R"({"messages":[{"content":"sys","role":"system"},{"content":"question","role":"user"}],)"
       R"("model":"gpt-4o","temperature":0.7})",
       nullptr,
       {{"Authorization", "Bearer sk-oa"}, {"Content-Type", "application/json"}},
       {"HTTP-Referer", "x-api-key"}},
      {"openrouter", "sk-or", "sys", "q", "/openrouter/api/v1/chat/completions", nullptr, "openai/gpt-4o",
       {{"Authorization", "Bearer sk-or"}, {"HTTP-Referer", "https://github.com/torvek/jottique"}},
       {}},
      {"OpenRouter", "sk-test", "system", "user", "/openai/v1/chat/completions", nullptr, "gpt-4o",
       {},
       {"HTTP-Referer"}},
  };
  for (const EndpointCase& c : cases) {
    SCOPED_TRACE(c.provider);
    const std::size_t before = mock_->requests().size();
    const AIConfigFile settings{c.provider, ""};
    auto answer = std::string(c.provider) == "anthropic"
                      ? client_->call_anthropic(c.key, c.system, c.user, settings)
                      : client_->call_openai_compatible(c.key, c.system, c.user, settings);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), std::string("answer to ") + c.user);
    const auto requests = mock_->requests();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& request = requests.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    if (c.body != nullptr) {
      EXPECT_EQ(request.body, c.body);
    }
    if (c.model != nullptr) {
      EXPECT_EQ(nlohmann::json::parse(request.body)["model"], c.model);
    }
    for (const auto& [name, value] : c.headers) EXPECT_EQ(request.header(name), value) << name;
    EXPECT_EQ(request.headers.count("Content-Type"), 1u);
    for (const char* name : c.absent_headers) EXPECT_FALSE(request.has_header(name)) << name;
  }
}

TEST_F(ServiceClientTest, StoredModelIsSentAsItIs) {
  ASSERT_TRUE(call("anthropic", "k", "  ").ok());
  ASSERT_TRUE(call("openrouter", "k", "meta/llama").ok());
  const auto requests = mock_->requests();
  EXPECT_EQ(nlohmann::json::parse(requests.at(0).body)["model"], "  ");
  EXPECT_EQ(nlohmann::json::parse(requests.at(1).body)["model"], "meta/llama");
}

TEST_F(ServiceClientTest, ErrorStatusesNameTheStatusAndTheBody) {
  const std::vector<std::pair<int, std::string>> cases = {
      {401, R"(API error (401 Unauthorized): {"error":{"message":"bad key"}})"},
      {429, R"(API error (429 Too Many Requests): {"error":{"message":"bad key"}})"},
      {500, R"(API error (500 Internal Server Error): {"error":{"message":"bad key"}})"},
      {529, R"(API error (529 <unknown status code>): {"error":{"message":"bad key"}})"},
  };
  for (const auto& [status, text] : cases) {
    answer({.status = status, .body = R"({"error":{"message":"bad key"}})"});
    for (const char* provider : {"anthropic", "openai", "openrouter"}) {
      auto result = call(provider);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), text) << provider;
    }
  }
}

TEST_F(ServiceClientTest, RedirectsAreNotFollowed) {
  mock_->answer_with([](const RecordedRequest&) {
    return MockReply{.status = 307, .body = "moved", .content_type = "text/plain"};
  });
  auto result = call("openai");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "API error (307 Temporary Redirect): moved");
  EXPECT_EQ(mock_->requests().size(), 1u);
}

TEST_F(ServiceClientTest, ErrorBodiesBecomeValidUtf8) {
  answer({.status = 400, .body = "bad \xFF\xFE bytes", .content_type = "text/plain"});
  auto result = call("openai");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(jottique::is_valid_utf8(result.error()));
  EXPECT_EQ(result.error(), "API error (400 Bad Request): bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");
  answer({.status = 400, .body = "caf\xE9", .content_type = "text/plain; charset=iso-8859-1"});
  EXPECT_EQ(call("openai").error(), "API error (400 Bad Request): caf\xC3\xA9");
}

TEST_F(ServiceClientTest, MalformedAndEmptyAnswers) {
  struct Case {
    std::string body;
    std::string anthropic;
    std::string chat;
  };
  const std::vector<Case> cases = {
      {R"({"content":[]})", "No content in API response", "No content in API response"},
      {R"({"choices":[]})", "No content in API response", "No content in API response"},
      {R"({"content":[{"text":null}]})", "No content in API response", "No content in API response"},
      {R"({"choices":[{"message":{"content":null}}]})", "No content in API response", "No content in API response"},
      {R"({"content":[{"type":"text"}]})", "No content in API response", "No content in API response"},
  };
  for (const Case& c : cases) {
    answer({.body = c.body});
    EXPECT_EQ(call("anthropic").error(), c.anthropic) << c.body;
    EXPECT_EQ(call("openai").error(), c.chat) << c.body;
  }
  answer({.body = "<html><body>Bad gateway</body></html>", .content_type = "text/html"});
  for (const char* provider : {"anthropic", "openai"}) {
    auto result = call(provider);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().starts_with("Failed to parse response: ")) << result.error();
  }
  answer({.body = ""});
  EXPECT_TRUE(call("openai").error().starts_with("Failed to parse response: "));
  answer({.body = "{\"choices\":[{\"message\":{\"content\":\"\xFF\"}}]}"});
  const auto invalid = call("openai");
  EXPECT_TRUE(invalid.error().starts_with("Failed to parse response: "));
  EXPECT_TRUE(jottique::is_valid_utf8(invalid.error()));
}

TEST_F(ServiceClientTest, AnthropicAnswersAreReadByBlockType) {
  answer({.body = R"({"content":[{"type":"thinking","thinking":"","signature":"EqQB"},)"
                  R"({"type":"text","text":"thought "},{"type":"text","text":"through"}],"stop_reason":"end_turn"})"});
  auto thought = call("anthropic");
  ASSERT_TRUE(thought.ok()) << thought.error();
  EXPECT_EQ(thought.value(), "thought through");
  answer({.body = R"({"content":[{"type":"thinking","thinking":"so","signature":"EqQB"}],"stop_reason":"max_tokens"})"});
  EXPECT_EQ(call("anthropic").error(), "The answer was cut at the token limit (max_tokens 4096) before any text");
}

TEST_F(ServiceClientTest, EmptyAnswerTextIsAnAnswer) {
  answer({.body = ai_test::MockServices::anthropic_answer("")});
  auto result = call("anthropic");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), "");
}

TEST_F(ServiceClientTest, KeyWithALineBreakIsRefusedBeforeSending) {
  for (const std::string& key : std::vector<std::string>{"sk-1\r\nX-Injected: yes", "sk\n", std::string("sk\0x", 4), "sk\x7f", "\tsk"}) {
    for (const char* provider : {"anthropic", "openai", "openrouter"}) {
      auto result = call(provider, key);
      ASSERT_FALSE(result.ok());
      EXPECT_TRUE(result.error().starts_with("Request failed: ")) << result.error();
      EXPECT_EQ(result.error().find(key), std::string::npos);
    }
  }
  EXPECT_TRUE(mock_->requests().empty());
}

TEST_F(ServiceClientTest, ClosedPortFailsTheRequest) {
  ServiceEndpoints endpoints = mock_->endpoints();
  mock_.reset();  // nothing listens there any more
  auto client = build(endpoints);
  ASSERT_TRUE(client);
  auto result = client->call_openai_compatible("k", "s", "u", {"openai", ""});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Request failed: ")) << result.error();
}

TEST_F(ServiceClientTest, UntrustedCertificateFailsTheRequest) {
  ServiceEndpoints endpoints = mock_->endpoints();
  endpoints.ca_file.clear();  // the system's trust store does not know the mock
  auto client = build(endpoints);
  ASSERT_TRUE(client);
  auto result = client->call_anthropic("k", "s", "u", {"anthropic", ""});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Request failed: ")) << result.error();
  EXPECT_TRUE(mock_->requests().empty());
}

TEST_F(ServiceClientTest, PlainHttpIsRefused) {
  ServiceEndpoints endpoints = mock_->endpoints();
  endpoints.openai_base_url = "http://127.0.0.1:" + std::to_string(mock_->port()) + "/openai/v1";
  auto client = build(endpoints);
  ASSERT_TRUE(client);
  auto result = client->call_openai_compatible("k", "s", "u", {"openai", ""});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Request failed: ")) << result.error();
}

TEST_F(ServiceClientTest, TimeOutBeforeTheHeadIsARequestFailure) {
  auto client = build(mock_->endpoints(300ms));
  answer({.body = ai_test::MockServices::chat_answer("late"), .delay = 5s});
  auto result = client->call_openai_compatible("k", "s", "u", {"openai", ""});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Request failed: ")) << result.error();
}

TEST_F(ServiceClientTest, TimeOutInsideABodyDependsOnTheStatus) {
  auto client = build(mock_->endpoints(500ms));
  answer({.body = ai_test::MockServices::chat_answer(std::string(2000, 'x')), .stall_in_body = 5s});
  auto success = client->call_openai_compatible("k", "s", "u", {"openai", ""});
  ASSERT_FALSE(success.ok());
  EXPECT_TRUE(success.error().starts_with("Failed to parse response: ")) << success.error();

  answer({.status = 500, .body = std::string(2000, 'e'), .stall_in_body = 5s});
  auto failure = client->call_openai_compatible("k", "s", "u", {"openai", ""});
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error(), "API error (500 Internal Server Error): ");
}

TEST(ServiceClientBuild, UnreadableCaFileFailsTheBuild) {
  ServiceEndpoints endpoints;
  endpoints.ca_file = "/nonexistent/ca.pem";
  auto built = ServiceClient::build(endpoints);
  ASSERT_FALSE(built.ok());
  EXPECT_TRUE(built.error().starts_with("failed to build HTTP client: ")) << built.error();
}

TEST(ServiceClientBuild, PublicEndpointsByDefault) {
  const ServiceEndpoints endpoints;
  EXPECT_EQ(endpoints.anthropic_messages_url, "https://api.anthropic.com/v1/messages");
  EXPECT_EQ(endpoints.openai_base_url, "https://api.openai.com/v1");
  EXPECT_EQ(endpoints.openrouter_base_url, "https://openrouter.ai/api/v1");
  EXPECT_EQ(endpoints.timeout, std::chrono::seconds(120));
  EXPECT_TRUE(endpoints.ca_file.empty());
}

}  // namespace
