#pragma once
// Worker threads for asynchronous commands. Tasks are detached: nobody waits
// for them. A task that throws is contained here, so it can never take the
// program down; answering its caller is the task's job.
//
// Tasks may block for minutes (a request to a dead service), so one must
// never wait behind another: a task that finds no idle thread gets a new one,
// up to `max_threads`. Only past that bound, far above what a person starts
// by hand, do tasks queue.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class WorkerPool {
 public:
  static constexpr std::size_t kDefaultMaxThreads = 16;

  explicit WorkerPool(std::size_t max_threads = kDefaultMaxThreads);
  ~WorkerPool();  // finishes queued tasks, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);

 private:
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;  // threads waiting for a task
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace host
