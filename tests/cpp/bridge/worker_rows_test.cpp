// Rows that run as detached tasks on the worker pool (the way ai_process
// runs): dispatch returns at once, the task owns the call and answers it.

#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "bridge_calls.h"
#include "host/worker_pool.h"
#include "lib/dispatch_command.h"

namespace jottique {
namespace {

using bridge_test::CapturingResponder;
using nlohmann::json;

// Released by the test, so it can check dispatch did not wait for the task.
std::shared_future<void> g_release;

// Blocks on the test-held future before reading any argument, so a test can see whether dispatch
// waited for the task: if it did, this wait would never end, because only the test thread releases
// it.
Outcome<Answer> run_echo_title(const host::Invocation& call) {
  g_release.wait();
  OUTCOME_TRY(prompt, text_argument(call, "prompt"));
  OUTCOME_TRY(title, optional_text_argument(call, "title"));
  Answer answer = Answer::object();
  answer["prompt"] = prompt;
  // An absent title and an explicit JSON null both end up as null in the answer; a title of
  // another type has already failed in the read above.
  answer["title"] = title ? Answer(*title) : Answer(nullptr);
  return answer;
}

// The tests expect this exception's message to arrive as the rejection text, so the exception is
// caught on the task's side and turned into an answer.
Outcome<Answer> run_throwing(const host::Invocation&) { throw std::runtime_error("task broke"); }

Outcome<Answer> run_quick(const host::Invocation&) { return Answer("quick"); }

// The two worker rows are handed to the pool, while the main_thread row runs during dispatch,
// which lets one test compare both paths.
constexpr CommandRow kRows[] = {
    {"echo_title", RunsOn::worker, run_echo_title},
    {"throwing", RunsOn::worker, run_throwing},
    {"quick", RunsOn::main_thread, run_quick},
};

// The responder is shared because the invocation copies this pointer and may outlive invoke on a
// worker, while the test keeps its own copy to inspect answers afterwards.
struct Call {
  bool handled = false;
  std::shared_ptr<CapturingResponder> responder = std::make_shared<CapturingResponder>();
};

Call invoke(host::WorkerPool* workers, const std::string& command, const char* raw_body) {
  Call call;
  host::Invocation invocation{command, json::parse(raw_body),
                              host::AppHandle{"com.torvek.jottique", "Jottique", "4.0.0", workers}, call.responder};
  // handled only reports that a row with this name exists; whether the command succeeded is seen
  // later through the responder.
  call.handled = dispatch_from(kRows, std::move(invocation));
  return call;
}

class WorkerRows : public ::testing::Test {
 protected:
  // The fixture is rebuilt for each test, so every test gets a fresh promise and replaces the
  // global future before any task can wait on it.
  void SetUp() override { g_release = release_.get_future().share(); }
  void TearDown() override {
    // A promise may be set only once, so the flag keeps teardown from setting it a second time
    // after the test already released it.
    if (!released_) release();
  }
  void release() {
    release_.set_value();
    released_ = true;
  }
  std::promise<void> release_;
  bool released_ = false;
};

TEST_F(WorkerRows, DispatchReturnsAtOnceAndTheTaskAnswersLater) {
  auto pool = std::make_unique<host::WorkerPool>(2);
  Call slow = invoke(pool.get(), "echo_title", R"({"prompt":"p","title":"t"})");
  EXPECT_TRUE(slow.handled);
  EXPECT_EQ(slow.responder->answers, 0) << "the task is still waiting";

  // A synchronous call made meanwhile is answered right away.
  Call quick = invoke(pool.get(), "quick", "{}");
  EXPECT_EQ(quick.responder->resolved, json("quick"));

  release();
  // Answers are checked only after this point, because destroying the pool is what guarantees the
  // released task has run.
  pool.reset();  // finishes queued tasks, then joins
  EXPECT_EQ(slow.responder->answers, 1);
  EXPECT_EQ(slow.responder->resolved, (json{{"prompt", "p"}, {"title", "t"}}));
  EXPECT_NE(slow.responder->thread, std::this_thread::get_id());
}

TEST_F(WorkerRows, OptionalTitleAndArgumentErrorsAreAnsweredByTheTask) {
  // Released up front, so the queued tasks run straight through and only their argument handling
  // is under test.
  release();
  auto pool = std::make_unique<host::WorkerPool>(2);
  Call missing = invoke(pool.get(), "echo_title", R"({"prompt":"p"})");
  Call null_title = invoke(pool.get(), "echo_title", R"({"prompt":"p","title":null})");
  Call number_title = invoke(pool.get(), "echo_title", R"({"prompt":"p","title":5})");
  Call no_prompt = invoke(pool.get(), "echo_title", R"({"title":"t"})");
  Call throwing = invoke(pool.get(), "throwing", "{}");
  // Even the calls that will fail report handled, because their errors are produced later by the
  // task.
  for (const Call* call : {&missing, &null_title, &number_title, &no_prompt, &throwing}) EXPECT_TRUE(call->handled);
  pool.reset();  // finishes queued tasks, then joins

  EXPECT_EQ(missing.responder->resolved, (json{{"prompt", "p"}, {"title", nullptr}}));
  EXPECT_EQ(null_title.responder->resolved, (json{{"prompt", "p"}, {"title", nullptr}}));
  EXPECT_EQ(number_title.responder->rejected,
            "invalid args `title` for command `echo_title`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(no_prompt.responder->rejected,
            "invalid args `prompt` for command `echo_title`: command echo_title missing required key prompt");
  EXPECT_EQ(throwing.responder->rejected, "task broke");
  for (const Call* call : {&missing, &null_title, &number_title, &no_prompt, &throwing}) {
    EXPECT_EQ(call->responder->answers, 1);
  }
}

TEST_F(WorkerRows, WithoutAPoolTheRowRunsInPlace) {
  release();
  // With no pool the worker row runs on the calling thread, so the answer already exists when
  // dispatch returns; the release above keeps that thread from blocking forever.
  Call call = invoke(nullptr, "echo_title", R"({"prompt":"p"})");
  EXPECT_TRUE(call.handled);
  EXPECT_EQ(call.responder->answers, 1);
  EXPECT_EQ(call.responder->thread, std::this_thread::get_id());
}

TEST_F(WorkerRows, UnknownNameIsNotAnswered) {
  // The name differs from a row only by letter case, so matching is case-sensitive and nothing
  // answers the responder.
  Call call = invoke(nullptr, "Echo_title", "{}");
  EXPECT_FALSE(call.handled);
  EXPECT_EQ(call.responder->answers, 0);
}

}  // namespace
}  // namespace jottique
