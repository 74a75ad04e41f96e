#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/main_loop.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

// The desktop host's child watch, driven by the loop as the host runs it.
class MainLoopChildWatch : public ::testing::Test {
 protected:
  MainLoopChildWatch() : previous_(platform::replace_child_watch(host::main_loop_child_watch())) {}
  ~MainLoopChildWatch() override { platform::replace_child_watch(previous_); }

  static bool ended(platform::ChildProcess& child) { return child.has_exited() == true; }

  std::shared_ptr<const platform::ChildWatch> previous_;
  tessary::testing::TempDir tmp_;
};

TEST_F(MainLoopChildWatch, AChildThatEndsIsReapedOnTheLoop) {
  auto child = platform::spawn_detached({"/bin/sh", {"-c", "exit 3"}});
  ASSERT_TRUE(child) << child.error().message();
  host::run_sources_until([&] { return ended(**child); }, std::chrono::seconds(10));
  EXPECT_TRUE(ended(**child));
  EXPECT_FALSE((*child)->terminate());
}

// A child that ignores the request to end: terminate returns at once, and
// the kill 2 s later and the reaping come from the loop.
TEST_F(MainLoopChildWatch, TerminateReturnsAtOnceAndTheLoopKillsAndReaps) {
  const fs::path ready = tmp_ / "ready";
  auto child =
      platform::spawn_detached({"/bin/sh", {"-c", "trap '' TERM; : > \"$0\"; exec /bin/sleep 600", ready.string()}});
  ASSERT_TRUE(child) << child.error().message();
  for (int poll = 0; poll < 1000 && !fs::exists(ready); ++poll)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(ready));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE((*child)->terminate());
  EXPECT_FALSE(ended(**child));
  // What the host waits for before the process ends.
  EXPECT_EQ(platform::children_ending(), 1u);
  // Off the loop nothing reaps it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(ended(**child));
  host::run_sources_until([&] { return ended(**child); }, std::chrono::seconds(10));
  EXPECT_TRUE(ended(**child));
  EXPECT_EQ(platform::children_ending(), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
}

}  // namespace
