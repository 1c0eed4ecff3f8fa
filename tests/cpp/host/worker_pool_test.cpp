#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "host/worker_pool.h"

namespace {

TEST(WorkerPool, RunsEveryTaskAndSurvivesThrowingOnes) {
  std::atomic<int> done{0};
  {
    host::WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) {
      pool.spawn([&done, i] {
        if (i % 10 == 0) throw std::runtime_error("task failed");
        ++done;
      });
    }
  }  // the destructor finishes queued tasks
  EXPECT_EQ(done.load(), 45);
}

// Tasks that each hold their thread until `expected` of them run at once (or
// a generous deadline passes, so a pool that queues them fails instead of
// hanging), recording how many ever ran side by side.
class BlockingTasks {
 public:
  explicit BlockingTasks(int expected) : expected_(expected) {}

  void run() {
    std::unique_lock lock(mutex_);
    ++running_;
    if (running_ > most_) most_ = running_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return most_ >= expected_; });
    --running_;
    ++finished_;
  }
  int most() {
    std::lock_guard lock(mutex_);
    return most_;
  }
  int finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  const int expected_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  int most_ = 0;
  int finished_ = 0;
};

TEST(WorkerPool, BlockingTasksDoNotWaitForEachOther) {
  const int count = static_cast<int>(host::WorkerPool::kDefaultMaxThreads);
  BlockingTasks tasks(count);
  {
    host::WorkerPool pool;
    for (int i = 0; i < count; ++i) pool.spawn([&tasks] { tasks.run(); });
  }
  EXPECT_EQ(tasks.most(), count);
  EXPECT_EQ(tasks.finished(), count);
}

TEST(WorkerPool, PastItsBoundTasksQueueAndStillRun) {
  BlockingTasks tasks(2);
  {
    host::WorkerPool pool(2);
    for (int i = 0; i < 5; ++i) pool.spawn([&tasks] { tasks.run(); });
  }
  EXPECT_EQ(tasks.most(), 2);
  EXPECT_EQ(tasks.finished(), 5);
}

}  // namespace
