#include "app/task_pool.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

using namespace std::chrono_literals;
using tessary::app::TaskLane;
using tessary::app::TaskPool;

namespace {

// Blocks every task that waits on it until the test opens it.
class Gate {
 public:
  void wait() { opened_.wait(); }
  void open() { opened_.count_down(); }

 private:
  std::latch opened_{1};
};

// More waiting tasks than the pool has threads, all hung: a local task still
// runs at once, while they hang, and the hung ones never take the reserve.
TEST(TaskPool, HungWaitingTasksNeverStarveALocalTask) {
  for (std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{16}, TaskPool::kMaxThreads}) {
    SCOPED_TRACE(threads);
    TaskPool pool(threads);
    Gate gate;
    std::atomic<int> started{0};
    const std::size_t hung = threads + 88;
    for (std::size_t i = 0; i < hung; ++i) {
      pool.spawn([&] {
        ++started;
        gate.wait();
      });
    }
    std::promise<int> ran;
    auto done = ran.get_future();
    pool.spawn([&] { ran.set_value(started.load()); }, TaskLane::Local);
    if (threads == 1) {
      // With one thread there is no reserve: the local task waits for it.
      EXPECT_EQ(pool.local_reserve(), 0u);
      gate.open();
      EXPECT_EQ(done.wait_for(60s), std::future_status::ready);
    } else {
      ASSERT_EQ(done.wait_for(60s), std::future_status::ready) << "the local task was held behind the hung ones";
      // Waiting tasks never took the reserve.
      EXPECT_LE(static_cast<std::size_t>(done.get()), threads - pool.local_reserve());
      EXPECT_GE(pool.local_reserve(), 1u);
      gate.open();
    }
    pool.wait_idle();
    EXPECT_EQ(started.load(), static_cast<int>(hung));
  }
}

// Queued local tasks go before queued waiting ones.
TEST(TaskPool, LocalTasksGoFirst) {
  TaskPool pool(1);
  Gate gate;
  pool.spawn([&] { gate.wait(); });
  std::vector<int> order;
  std::mutex mutex;
  const auto record = [&](int n) {
    std::lock_guard lock(mutex);
    order.push_back(n);
  };
  pool.spawn([&] { record(1); });
  pool.spawn([&] { record(2); }, TaskLane::Local);
  pool.spawn([&] { record(3); });
  pool.spawn([&] { record(4); }, TaskLane::Local);
  gate.open();
  pool.wait_idle();
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
}

// Run in a child: spawns a task as a user that may start no thread; the exit
// code tells what happened (0: the caller was told and nothing is left).
[[noreturn]] void spawn_without_threads() {
  // Root is not held to the process limit, so it takes another user first.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(4);
  TaskPool pool(4);
  bool ran = false;
  try {
    pool.spawn([&ran] { ran = true; });
  } catch (const std::system_error&) {
    pool.wait_idle();
    _exit(ran ? 5 : 0);
  }
  _exit(6);
}

// When the system gives no thread at all, a task is not left queued where
// nothing would ever run it: the caller is told, so it can answer.
TEST(TaskPoolDeathTest, WithoutAnyThreadTheCallerIsTold) {
  EXPECT_EXIT(spawn_without_threads(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
