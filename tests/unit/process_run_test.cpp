/*
 * Runs real child processes through run_captured, mostly /bin/sh scripts, and checks the output,
 * exit code and timeout flag that come back. A program that cannot be started gives an error in
 * place of a result. The cases also cover full pipes, the cap on kept output, and which
 * descriptors a child inherits.
 */
#include "platform/process_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using namespace std::chrono_literals;

namespace {

platform::ProcessCommand sh(std::string script) {
  return platform::ProcessCommand{"/bin/sh", {"-c", std::move(script)}};
}

TEST(RunCaptured, CapturesBothStreamsAndTheExitCode) {
  auto run = platform::run_captured(sh("echo out; echo err >&2; exit 3"), 10s);
  ASSERT_TRUE(run) << run.error().chain();
  EXPECT_EQ(run->standard_output, "out\n");
  EXPECT_EQ(run->standard_error, "err\n");
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->timed_out);
}

TEST(RunCaptured, AChildThatFillsOnePipeFirstDoesNotStall) {
  // 1 MiB on standard error before anything on standard output: reading one
  // pipe after the other would leave the child blocked on the other.
  auto run = platform::run_captured(sh("head -c 1048576 /dev/zero >&2; echo done"), 20s, 4u << 20);
  ASSERT_TRUE(run) << run.error().chain();
  EXPECT_EQ(run->standard_error.size(), 1048576u);
  EXPECT_EQ(run->standard_output, "done\n");
  EXPECT_FALSE(run->timed_out);
}

TEST(RunCaptured, KeepsAtMostTheCapAndReadsTheRest) {
  // 300000 bytes exceed a Linux pipe's usual 64 KiB, so the script reaches its echo only if the
  // surplus beyond the cap is still read and dropped.
  auto run = platform::run_captured(sh("head -c 300000 /dev/zero; echo end >&2"), 20s, 1000);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->standard_output.size(), 1000u);
  EXPECT_EQ(run->standard_error, "end\n");
  EXPECT_EQ(run->exit_code, 0);
}

TEST(RunCaptured, TheTimeLimitKillsTheWholeGroup) {
  tessary::testing::TempDir dir;
  const auto pid_file = dir / "grandchild.pid";
  const auto start = std::chrono::steady_clock::now();
  // The shell notes the sleep's process id and then waits, so both are alive when the limit
  // strikes.
  auto run = platform::run_captured(sh("sleep 30 & echo $! > '" + pid_file.string() + "'; wait"), 500ms);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->exit_code, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  const int grandchild = std::stoi(tessary::testing::read_file(pid_file));
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    // Signal 0 sends nothing and only asks whether the process exists. A killed orphan keeps its
    // id until it is reaped, hence up to 100 tries 20 ms apart, about 2 s.
    gone = kill(grandchild, 0) != 0;
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone) << "the sleep of the timed-out child still runs";
}

TEST(RunCaptured, AProgramThatCannotStartIsAnError) {
  auto run = platform::run_captured(platform::ProcessCommand{"/nonexistent/java", {"-version"}}, 1s);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "No such file or directory (os error 2)");
}

TEST(RunCaptured, TheChildSeesNoOtherDescriptor) {
  auto run = platform::run_captured(sh("ls /proc/self/fd"), 10s);
  ASSERT_TRUE(run);
  // 0, 1, 2 and the descriptor ls opens for the listing itself.
  EXPECT_EQ(run->standard_output, "0\n1\n2\n3\n");
}

}  // namespace
