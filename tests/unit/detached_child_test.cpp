#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

bool alive(pid_t pid) {
  const std::string stat = tessary::testing::read_file(fs::path("/proc") / std::to_string(pid) / "stat");
  const auto after_name = stat.rfind(')');
  return after_name != std::string::npos && stat.substr(after_name + 2, 1) != "Z";
}

bool eventually_ended(pid_t pid) {
  for (int poll = 0; poll < 500; ++poll) {
    if (!alive(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct DetachedCase {
  const char* name;
  bool ends_with_launcher;
};

class DetachedChild : public ::testing::TestWithParam<DetachedCase> {};

// Standard streams on the null device, and a program that is not there fails
// with the system's text, either way the child is started.
TEST_P(DetachedChild, StartsWithItsStreamsOnTheNullDeviceOrSaysWhyNot) {
  tessary::testing::TempDir tmp;
  const fs::path seen = tmp / "seen";
  // The shell's own descriptors, read by a job in the background so that
  // the redirection is not the shell's.
  const std::string script = "readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 > \"$0\" & wait";
  auto child = platform::spawn_detached({"/bin/sh", {"-c", script, seen.string()}, GetParam().ends_with_launcher});
  ASSERT_TRUE(child) << child.error().message();
  for (int poll = 0; poll < 500 && (**child).has_exited() != true; ++poll)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tessary::testing::read_file(seen), "/dev/null\n/dev/null\n/dev/null\n");

  auto missing = platform::spawn_detached({"tessary-no-such-program", {}, GetParam().ends_with_launcher});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// A process that starts the child and is then killed: the child started to
// end with it goes too, the other one stays.
TEST_P(DetachedChild, EndsWithTheProcessThatStartedItOnlyWhenAsked) {
  int report[2];
  // Close-on-exec, so that the sleeping child does not hold the report's
  // write end open.
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    close(report[0]);
    auto started = platform::spawn_detached({"/bin/sleep", {"600"}, GetParam().ends_with_launcher});
    if (!started) _exit(1);
    // The child's pid, from the process list: the starter's only child.
    pid_t found = -1;
    for (int poll = 0; poll < 500 && found < 0; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const std::string stat = tessary::testing::read_file(entry.path() / "stat");
        const auto after_name = stat.rfind(')');
        if (after_name == std::string::npos) continue;
        int parent = 0;
        char state = '?';
        if (std::sscanf(stat.c_str() + after_name + 1, " %c %d", &state, &parent) == 2 && parent == getpid()) {
          found = std::stoi(name);
        }
      }
    }
    (void)!write(report[1], &found, sizeof found);
    pause();
    _exit(0);
  }
  close(report[1]);
  pid_t child = -1;
  // The starter reports within 5 s or has failed; a starter that hangs is
  // given up on, not waited for.
  pollfd ready{report[0], POLLIN, 0};
  if (poll(&ready, 1, 60'000) != 1) {
    kill(starter, SIGKILL);
    waitpid(starter, nullptr, 0);
    close(report[0]);
    FAIL() << "the starter did not report its child within 60 s";
  }
  ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(report[0]);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(alive(child));
  kill(starter, SIGKILL);
  waitpid(starter, nullptr, 0);
  if (GetParam().ends_with_launcher) {
    EXPECT_TRUE(eventually_ended(child));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(alive(child));
  }
  kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Modes, DetachedChild,
                         ::testing::Values(DetachedCase{"Plain", false}, DetachedCase{"EndsWithLauncher", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
