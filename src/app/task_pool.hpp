#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tessary::app {

// The pool that runs the task commands. Each task runs to its end on one
// thread with blocking calls; a new thread is started whenever a task arrives
// and no thread is idle, up to the limit, so that a few hung requests never
// starve the others. Idle threads end after a while.
class TaskPool {
 public:
  static constexpr std::size_t kMaxThreads = 512;

  explicit TaskPool(std::size_t max_threads = kMaxThreads);
  ~TaskPool();  // waits for every task, then for every thread
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Starts a task; never blocks. A task that throws is the task's own fault:
  // the exception is dropped, so callers catch what they must answer.
  void spawn(std::function<void()> task);

  // Blocks until no task is queued or running.
  void wait_idle();


 private:
  void worker();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace tessary::app
