#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
