#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tessary::app {

// Which tasks a task may have to wait behind.
enum class TaskLane {
  // Tasks that may wait long on a peer (the network, the user). They hold at
  // most all threads but the local reserve, so that however many of them hang
  // they cannot starve the local lane.
  Waiting,
  // Short tasks that do only local work (files, memory). They are taken before
  // any queued waiting task and may use every thread, the reserve included.
  Local,
};

// The pool that runs the task commands. Each task runs to its end on one
// thread with blocking calls; a new thread is started whenever a task can run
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
  // the exception is dropped, so callers catch what they must answer. When
  // the pool has no thread and the system gives none, the task is not kept
  // and std::system_error is thrown.
  void spawn(std::function<void()> task, TaskLane lane = TaskLane::Waiting);

  // Blocks until no task is queued or running.
  void wait_idle();

  // How many threads only local tasks may take (a sixteenth of the limit, at least one).
  std::size_t local_reserve() const { return max_threads_ - max_waiting_; }

 private:
  void worker();
  // Tasks that a thread could start now.
  std::size_t runnable() const;
  bool drained() const { return local_queue_.empty() && waiting_queue_.empty() && running_ == 0; }

  const std::size_t max_threads_;
  const std::size_t max_waiting_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> local_queue_;
  std::deque<std::function<void()>> waiting_queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  std::size_t running_waiting_ = 0;
  bool stopping_ = false;
};

}  // namespace tessary::app
