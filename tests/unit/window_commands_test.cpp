#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/environment.hpp"
#include "support/state_fixture.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::read_file;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// The calling window, as far as the commands see it.
class RecordingWindow final : public commands::Window {
 public:
  std::string label() const override { return "main"; }
  Status start_drag() override { return record("start_drag"); }
  Status minimize() override { return record("minimize"); }
  Status close() override { return record("close"); }

  std::vector<std::string> operations;
  std::optional<std::string> failure;
  std::function<void()> on_operation;

 private:
  Status record(std::string name) {
    operations.push_back(std::move(name));
    if (on_operation) on_operation();
    if (failure) return fail(*failure);
    return {};
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool process_gone(int pid) {
  const fs::path stat = fs::path("/proc") / std::to_string(pid) / "stat";
  if (!fs::exists(stat)) return true;
  const std::string text = read_file(stat);
  return text.substr(text.rfind(')') + 2, 1) == "Z";
}

// The debug console's terminal is a stand-in on PATH that records how it was
// started and then waits like a terminal window does.
class WindowCommands : public tessary::testing::StateFixture {
 protected:
  WindowCommands() {
    write_file(bin_ / "x-terminal-emulator",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" > \"$TERMINAL_RECORD/args\"\n"
               "echo $$ >> \"$TERMINAL_RECORD/pids\"\n"
               "exec sleep 600\n");
    fs::permissions(bin_ / "x-terminal-emulator", fs::perms::owner_all);
    env_.set("TERMINAL_RECORD", home_.path().string())
        .set("PATH", bin_.string() + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin"));
  }
  ~WindowCommands() override { call("close_debug_terminal"); }

  std::vector<int> started_pids() const {
    std::vector<int> out;
    if (!fs::exists(home_ / "pids")) return out;
    for (const std::string& line : lines_of(read_file(home_ / "pids"))) out.push_back(std::stoi(line));
    return out;
  }
  // Waits until the stand-in was started `count` times in all (and has
  // written its arguments).
  bool eventually_started(std::size_t count) const {
    for (int poll = 0; poll < 2000 && started_pids().size() < count; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return started_pids().size() == count;
  }
  bool console_kept() { return *state_->services.debug_console_child->lock() != nullptr; }

  fs::path bin_ = home_ / "bin";
};

TEST_F(WindowCommands, OpenTwiceStartsOneConsoleThatFollowsTheLog) {
  for (int round = 0; round < 2; ++round) {
    const auto a = call("open_debug_terminal");
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "null");
  }
  ASSERT_TRUE(eventually_started(1));
  EXPECT_EQ(started_pids().size(), 1u);
  const fs::path log = config_dir() / "launcher.log";
  EXPECT_EQ(lines_of(read_file(home_ / "args")),
            (std::vector<std::string>{"-T", "Tessary Debug Console", "-e", "tail", "-n", "+1", "-F", "--",
                                      log.string()}));
  // The file exists before the first line is logged, so the console can follow it.
  EXPECT_TRUE(fs::is_regular_file(log));
  EXPECT_TRUE(console_kept());
}

TEST_F(WindowCommands, ThePathReachesTheConsoleAsOneArgumentWhateverItHolds) {
  const fs::path odd_home = home_ / "play'er $HOME; \"dir\"";
  fs::create_directories(odd_home);
  env_.set("HOME", odd_home.string());
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(1));
  EXPECT_EQ(lines_of(read_file(home_ / "args")).back(), (odd_home / ".tessary_launcher" / "launcher.log").string());
}

TEST_F(WindowCommands, CloseEndsTheConsoleAndAConsoleThatEndedIsStartedAgain) {
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(1));
  const int first = started_pids().front();
  EXPECT_EQ(call("close_debug_terminal").text, "null");
  EXPECT_FALSE(console_kept());
  // Terminating reaps the process: nothing of it is left.
  EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(first)));
  for (int round = 0; round < 2; ++round) EXPECT_EQ(call("close_debug_terminal").text, "null");

  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(2));
  // The player closes the console window.
  const int second = started_pids().back();
  kill(second, SIGKILL);
  while (!process_gone(second)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(3));
  EXPECT_TRUE(console_kept());
}

TEST_F(WindowCommands, FailuresStartNothingAndALaterCallTriesAgain) {
  const std::string path = platform::get_env("PATH").value_or("");
  env_.set("PATH", (home_ / "empty").string());
  auto a = call("open_debug_terminal");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "No such file or directory (os error 2)");
  EXPECT_FALSE(console_kept());

  env_.set("PATH", path);
  fs::remove(config_dir() / "launcher.log");
  fs::create_directories(config_dir() / "launcher.log");
  a = call("open_debug_terminal");
  EXPECT_EQ(a.text, "Is a directory (os error 21)");
  EXPECT_FALSE(console_kept());
  fs::remove(config_dir() / "launcher.log");

  fs::remove_all(config_dir());
  write_file(config_dir(), "in the way");
  a = call("open_debug_terminal");
  EXPECT_EQ(a.text, "failed to create config dir");
  EXPECT_FALSE(console_kept());
  fs::remove(config_dir());

  EXPECT_TRUE(call("open_debug_terminal").ok);
  EXPECT_TRUE(console_kept());
  EXPECT_TRUE(eventually_started(1));
}

struct WindowOperationCase {
  const char* command;
  const char* operation;
};

class WindowOperations : public tessary::testing::StateFixture,
                         public ::testing::WithParamInterface<WindowOperationCase> {};

TEST_P(WindowOperations, ActOnTheCallingWindow) {
  const auto& c = GetParam();
  auto window = std::make_shared<RecordingWindow>();
  auto a = call(c.command, "{}", window);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(window->operations, std::vector<std::string>{c.operation});

  window->failure = "the window main is closed";
  a = call(c.command, "{}", window);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "the window main is closed");

  a = call(c.command);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, std::string("command ") + c.command + " needs a calling window");
}

INSTANTIATE_TEST_SUITE_P(Commands, WindowOperations,
                         ::testing::Values(WindowOperationCase{"start_window_drag", "start_drag"},
                                           WindowOperationCase{"minimize_window", "minimize"},
                                           WindowOperationCase{"close_window", "close"}),
                         [](const auto& test) { return std::string(test.param.command); });

TEST_F(WindowCommands, CloseWindowStopsTheConsoleFirst) {
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(1));
  const int console = started_pids().front();
  auto window = std::make_shared<RecordingWindow>();
  bool console_running_at_close = true;
  window->on_operation = [&] { console_running_at_close = console_kept() || !process_gone(console); };
  EXPECT_EQ(call("close_window", "{}", window).text, "null");
  EXPECT_EQ(window->operations, std::vector<std::string>{"close"});
  EXPECT_FALSE(console_running_at_close);
}

}  // namespace
