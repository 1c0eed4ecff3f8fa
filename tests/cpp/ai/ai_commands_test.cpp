// The AI rows of the command bridge: argument conversion, answers, and
// ai_process running as a worker task that answers exactly once.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "commands/ai/service_client.h"
#include "host/worker_pool.h"
#include "lib/dispatch_command.h"
#include "mock_services.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Records each answer the bridge gives one invocation, under a mutex, so the test thread can wait
// for an answer that a worker task sends from another thread. A resolve and a reject both raise
// answers_, so a second answer of either kind shows up as a count of 2.
class WaitingResponder : public host::Responder {
 public:
  void resolve(const json& value) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    resolved_ = value;
    // Notified while the lock is held and after the count is raised, so a waiter that wakes always
    // sees the new count in its predicate.
    answered_.notify_all();
  }
  void reject(const std::string& error_text) override {
    std::lock_guard lock(mutex_);
    ++answers_;
    rejected_ = error_text;
    answered_.notify_all();
  }
  // Waits (bounded) for the answer; false when none came.
  bool wait() {
    std::unique_lock lock(mutex_);
    // The predicate form returns true once any answer is counted, and returns its own false value
    // at the 60 s limit. A command that never answers therefore fails the test instead of stalling
    // it.
    return answered_.wait_for(lock, 60s, [this] { return answers_ > 0; });
  }
  int answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // Each accessor copies the value under the lock, because a worker may still be writing it.
  std::optional<json> resolved() {
    std::lock_guard lock(mutex_);
    return resolved_;
  }
  std::optional<std::string> rejected() {
    std::lock_guard lock(mutex_);
    return rejected_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  int answers_ = 0;
  std::optional<json> resolved_;
  std::optional<std::string> rejected_;
};

class AiCommandsTest : public ai_test::TempConfigHome {
 protected:
  // Gives the app handle the fixture's worker pool, so commands that run as tasks run on workers_.
  // EXPECT_TRUE only checks that dispatch accepted the invocation; the answer comes later through
  // the returned responder.
  std::shared_ptr<WaitingResponder> invoke(const std::string& command, std::variant<json, host::RawBytes> body) {
    auto responder = std::make_shared<WaitingResponder>();
    host::AppHandle handle = app();
    handle.workers = &workers_;
    EXPECT_TRUE(jottique::dispatch_command(host::Invocation{command, std::move(body), handle, responder}));
    return responder;
  }
  // json::parse throws on a malformed body, so each body in these tests must be valid JSON.
  std::shared_ptr<WaitingResponder> invoke(const std::string& command, const char* body) {
    return invoke(command, json::parse(body));
  }
  // Requires exactly one answer. A wrongful success comes back as "<resolved>", so it fails as a
  // visible text mismatch rather than as an empty optional.
  std::string rejection(const std::string& command, const char* body) {
    auto responder = invoke(command, body);
    EXPECT_TRUE(responder->wait());
    EXPECT_EQ(responder->answers(), 1);
    return responder->rejected().value_or("<resolved>");
  }

  // Two workers, so a task held by the mock does not take the only thread.
  host::WorkerPool workers_{2};
};

// The config is sent in array form [provider, model, key]; the extra "other" and "unrelated" keys
// must be ignored. The view lists 3 providers, with the Anthropic entry at index 1.
TEST_F(AiCommandsTest, SettingsRoundTripThroughTheBridge) {
  auto saved = invoke("set_ai_config", R"({"config":["anthropic","claude-x","sk-bridge"],"other":1})");
  ASSERT_TRUE(saved->wait());
  ASSERT_TRUE(saved->resolved().has_value()) << saved->rejected().value_or("");
  EXPECT_TRUE(saved->resolved()->is_null());

  auto read = invoke("get_ai_config", R"({"unrelated":true})");
  ASSERT_TRUE(read->wait());
  ASSERT_TRUE(read->resolved().has_value());
  const json view = *read->resolved();
  EXPECT_EQ(view["provider"], "anthropic");
  EXPECT_EQ(view["model"], "claude-x");
  EXPECT_EQ(view["apiKey"], "sk-bridge");
  EXPECT_EQ(view["providers"].size(), 3u);
  EXPECT_EQ(view["providers"][1], (json{{"id", "anthropic"}, {"name", "Anthropic"}, {"defaultModel", "claude-sonnet-5"}}));
}

// Each message names the failing argument. The final check shows that no rejected call created the
// app folder.
TEST_F(AiCommandsTest, SetAiConfigArgumentErrorsChangeNoFile) {
  EXPECT_EQ(rejection("set_ai_config", "{}"),
            "invalid args `config` for command `set_ai_config`: command set_ai_config missing required key config");
  EXPECT_EQ(rejection("set_ai_config", R"({"config":"openai"})"),
            "invalid args `config` for command `set_ai_config`: "
            "invalid type: string \"openai\", expected struct AIConfigInput");
  EXPECT_EQ(rejection("set_ai_config", R"({"config":{"provider":"openai","model":""}})"),
            "invalid args `config` for command `set_ai_config`: missing field `apiKey`");
  EXPECT_FALSE(ai_test::file_exists(app_folder()));
}

TEST_F(AiCommandsTest, AiProcessArgumentErrorsAreAnsweredByTheTask) {
  EXPECT_EQ(rejection("ai_process", R"({"content":"c"})"),
            "invalid args `prompt` for command `ai_process`: command ai_process missing required key prompt");
  EXPECT_EQ(rejection("ai_process", R"({"prompt":"","content":"c","title":5})"),
            "invalid args `title` for command `ai_process`: invalid type: integer `5`, expected a string");
  // A raw-bytes payload cannot supply the JSON key prompt, so it is rejected with its own message.
  auto bytes = invoke("ai_process", host::RawBytes{'{', '}'});
  ASSERT_TRUE(bytes->wait());
  EXPECT_EQ(bytes->rejected(),
            "invalid args `prompt` for command `ai_process`: "
            "command ai_process expected a value for key prompt but the IPC call used a bytes payload");
}

TEST_F(AiCommandsTest, AiProcessWithoutKeyAnswersOnce) {
  // An absent title and a null title both get past argument checks and reach the key check. With
  // no key saved, each is answered once with the settings hint.
  for (const char* body : {R"({"prompt":"","content":"c"})", R"({"prompt":"","content":"c","title":null})"}) {
    EXPECT_EQ(rejection("ai_process", body), "No API key configured. Open Settings to add one.");
  }
}

// The shared client, pointed at a loopback mock the way the end-to-end
// test program does it.
TEST_F(AiCommandsTest, AiProcessUsesTheSharedClientAndDoesNotHoldUpOtherCommands) {
  ai_test::MockServices mock(config_home_);
  jottique::ai::use_service_endpoints_for_testing(mock.endpoints());
  auto saved = invoke("set_ai_config", R"({"config":{"provider":"openai","model":"","apiKey":"sk-e2e"}})");
  ASSERT_TRUE(saved->wait());
  ASSERT_TRUE(saved->resolved().has_value());

  // The service holds its answer until released.
  mock.answer_with([](const ai_test::RecordedRequest& request) {
    ai_test::MockReply reply = ai_test::MockServices::default_reply(request);
    reply.delay = 60s;
    return reply;
  });
  auto processing = invoke("ai_process", R"({"prompt":"","content":"note"})");
  // Meanwhile a main-thread command is answered at once.
  auto read = invoke("get_ai_config", "{}");
  ASSERT_TRUE(read->wait());
  // No answer yet shows ai_process is still waiting on the mock while get_ai_config was already
  // answered.
  EXPECT_EQ(processing->answers(), 0);
  mock.release_held_replies();

  ASSERT_TRUE(processing->wait());
  ASSERT_TRUE(processing->resolved().has_value()) << processing->rejected().value_or("");
  // The default mock reply builds both fields from the content, so "note" gives "title of note"
  // and "answer to note".
  EXPECT_EQ(*processing->resolved(), (json{{"title", "title of note"}, {"response", "answer to note"}}));
  EXPECT_EQ(processing->answers(), 1);
  // The key saved at the start reaches the service as a Bearer token.
  EXPECT_EQ(mock.requests().at(0).header("Authorization"), "Bearer sk-e2e");
  jottique::ai::use_service_endpoints_for_testing({});
}

TEST_F(AiCommandsTest, SharedClientThatCannotBeBuiltBecomesAnErrorText) {
  auto saved = invoke("set_ai_config", R"({"config":{"provider":"openai","model":"","apiKey":"sk"}})");
  ASSERT_TRUE(saved->wait());
  // A CA file that does not exist makes building the client fail. That failure comes back as the
  // rejection text, prefixed.
  jottique::ai::use_service_endpoints_for_testing({.ca_file = "/nonexistent/ca.pem"});
  const std::string error = rejection("ai_process", R"({"prompt":"","content":"c","title":"t"})");
  EXPECT_TRUE(error.starts_with("failed to build HTTP client: ")) << error;
  jottique::ai::use_service_endpoints_for_testing({});
}

}  // namespace

namespace {

// Eight threads ask for the client at once; each one that gets a client must see the same object.
// A thread whose call fails leaves nullptr, which then fails the comparison.
TEST_F(AiCommandsTest, FirstUsersAtTheSameMomentShareOneClient) {
  ai_test::MockServices mock(config_home_);
  jottique::ai::use_service_endpoints_for_testing(mock.endpoints());
  std::vector<std::thread> threads;
  std::vector<const jottique::ai::ServiceClient*> seen(8, nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      auto client = jottique::ai::shared_service_client();
      if (client) seen[i] = client.value().get();
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  for (const auto* client : seen) EXPECT_EQ(client, seen[0]);
  jottique::ai::use_service_endpoints_for_testing({});
}

}  // namespace
