/*
 * Runs queued tasks on detached threads that start on demand and end after an idle spell. spawn()
 * queues a task and adds a thread when too few are idle; worker() takes tasks in a loop and runs
 * them outside the lock. One mutex guards both queues and the counters. Detached threads cannot be
 * joined, so the destructor waits for threads_ to reach zero instead.
 */
#include "app/task_pool.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace tessary::app {

namespace {

constexpr auto kIdleLifetime = std::chrono::seconds(30);

// A limit of 512 reserves 32 threads and leaves 480 for waiting tasks; 8 reserves 1. A single
// thread has no reserve, or waiting tasks could not run at all.
std::size_t waiting_limit(std::size_t max_threads) {
  if (max_threads <= 1) return 1;
  const std::size_t reserve = std::max<std::size_t>(1, max_threads / 16);
  return max_threads - reserve;
}

}  // namespace

TaskPool::TaskPool(std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(1, max_threads)), max_waiting_(waiting_limit(max_threads_)) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [this] { return drained(); });
  stopping_ = true;
  work_ready_.notify_all();
  all_done_.wait(lock, [this] { return threads_ == 0; });
}

// Call with mutex_ held. With room for 2 more waiting tasks, 5 queued waiting and 1 local give 1 +
// 2 = 3.
std::size_t TaskPool::runnable() const {
  const std::size_t waiting_room = max_waiting_ > running_waiting_ ? max_waiting_ - running_waiting_ : 0;
  return local_queue_.size() + std::min(waiting_queue_.size(), waiting_room);
}

void TaskPool::spawn(std::function<void()> task, TaskLane lane) {
  std::unique_lock lock(mutex_);
  (lane == TaskLane::Local ? local_queue_ : waiting_queue_).push_back(std::move(task));
  const std::size_t can_start = runnable();
  // A notified thread still counts as idle until it regains the lock, so idle_ is compared with
  // the runnable tasks and not with zero.
  if (idle_ < can_start && threads_ < max_threads_) {
    ++threads_;
    try {
      std::thread([this] { worker(); }).detach();
    } catch (const std::system_error&) {
      // The system will not give another thread: the queued task waits for
      // one of the running threads. With none, it is taken back and the
      // caller learns that it will not run.
      --threads_;
      if (threads_ == 0) {
        (lane == TaskLane::Local ? local_queue_ : waiting_queue_).pop_back();
        throw;
      }
    }
  }
  work_ready_.notify_one();
}

void TaskPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woke = work_ready_.wait_for(lock, kIdleLifetime, [this] { return runnable() > 0 || stopping_; });
    --idle_;
    if (runnable() == 0) {
      if (stopping_ || !woke) break;
      continue;
    }
    const bool local = !local_queue_.empty();
    auto& queue = local ? local_queue_ : waiting_queue_;
    std::function<void()> task = std::move(queue.front());
    queue.pop_front();
    ++running_;
    if (!local) ++running_waiting_;
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    // Destroys what the task captured while the lock is free; a destructor that called back into
    // the pool would otherwise deadlock.
    task = nullptr;
    lock.lock();
    --running_;
    if (!local) --running_waiting_;
    if (drained()) all_done_.notify_all();
  }
  --threads_;
  // Notified with the lock held, so the destructor cannot go on to destroy the condition variable
  // during this call.
  all_done_.notify_all();
}

void TaskPool::wait_idle() {
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [this] { return drained(); });
}

}  // namespace tessary::app
