#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/environment.hpp"
#include "support/state_fixture.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::lines_of;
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

fs::path proc_of(int pid) { return fs::path("/proc") / std::to_string(pid); }

// Ended: gone, or a zombie that nobody reaped yet.
bool process_gone(int pid) {
  const fs::path stat = proc_of(pid) / "stat";
  if (!fs::exists(stat)) return true;
  const std::string text = read_file(stat);
  return text.substr(text.rfind(')') + 2, 1) == "Z";
}

// Ended and reaped: nothing of it is left.
bool reaped(int pid) { return !fs::exists(proc_of(pid)); }

template <class Ready>
bool eventually(Ready ready, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A terminal stand-in: it records its arguments, and the process that shows
// its window in "pids". It stays in the foreground when `wait_option` is
// empty or among its arguments; otherwise it hands the window to another
// process and exits at once, as terminals that talk to a server of theirs do.
// With FAKE_IGNORES_TERM set, the window ignores SIGTERM.
std::string fake_terminal(std::string_view wait_option) {
  std::string script =
      "#!/bin/sh\n"
      "printf '%s\\n' \"$@\" > \"$TERMINAL_RECORD/args\"\n"
      "[ -n \"$FAKE_IGNORES_TERM\" ] && trap '' TERM\n";
  script += wait_option.empty()
                ? "stay=1\n"
                : "for a in \"$@\"; do [ \"$a\" = '" + std::string(wait_option) + "' ] && stay=1; done\n";
  script +=
      "if [ -n \"$stay\" ]; then echo $$ >> \"$TERMINAL_RECORD/pids\"; exec /bin/sleep 600; fi\n"
      "/bin/sleep 600 &\n"
      "echo $! >> \"$TERMINAL_RECORD/pids\"\n";
  return script;
}

// The debug console's terminals are stand-ins in a folder of their own: an
// xterm, and an x-terminal-emulator that hands its window over and exits.
class WindowCommands : public tessary::testing::StateFixture {
 protected:
  WindowCommands() {
    install_terminal("xterm", "");
    install_terminal("x-terminal-emulator", "--no-such-option");
    env_.set("TERMINAL_RECORD", home_.path().string())
        .set("PATH", bin_.string() + ":" + platform::get_env("PATH").value_or("/usr/bin:/bin"));
  }
  ~WindowCommands() override {
    call("close_debug_terminal");
    // Windows that were handed over belong to nobody here.
    for (int pid : started_pids()) kill(pid, SIGKILL);
  }

  void install_terminal(const std::string& name, std::string_view wait_option) {
    write_file(bin_ / name, fake_terminal(wait_option));
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }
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
  // Whether the kept console is known to have ended.
  bool console_ended() {
    auto slot = state_->services.debug_console_child->lock();
    return *slot != nullptr && (*slot)->has_exited() == true;
  }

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
            (std::vector<std::string>{"-u8", "-fa", "DejaVu Sans Mono", "-fs", "11", "-T", "Tessary Debug Console", "-e",
                                      "tail", "-n", "+1", "-F", "--", log.string()}));
  // The file exists before the first line is logged, so the console can follow it.
  EXPECT_TRUE(fs::is_regular_file(log));
  EXPECT_TRUE(console_kept());
}

TEST_F(WindowCommands, ThePathReachesTheConsoleAsOneArgumentWhateverItHolds) {
  const fs::path odd_home = home_ / "play'er $HOME; \"dir\"";
  fs::create_directories(odd_home);
  env_.set("HOME", odd_home.string());
  const tessary::testing::ScopedKnownFolders folders(odd_home, std::nullopt);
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
  // The process ends and is reaped: nothing of it is left.
  EXPECT_TRUE(eventually([&] { return reaped(first); }));
  for (int round = 0; round < 2; ++round) EXPECT_EQ(call("close_debug_terminal").text, "null");

  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(2));
  // The player closes the console window.
  const int second = started_pids().back();
  kill(second, SIGKILL);
  ASSERT_TRUE(eventually([&] { return console_ended(); }));
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(3));
  EXPECT_TRUE(console_kept());
}

// Without any further call: no zombie waits for the next request.
TEST_F(WindowCommands, AConsoleThePlayerClosedIsReapedWhenItEnds) {
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(1));
  const int console = started_pids().front();
  kill(console, SIGKILL);
  EXPECT_TRUE(eventually([&] { return reaped(console); }));
  EXPECT_TRUE(console_kept());
}

// A console that does not end when asked: the call returns at once, and the
// kill follows without anyone waiting for it.
TEST_F(WindowCommands, CloseAsksTheConsoleToEndAndReturnsAtOnce) {
  env_.set("FAKE_IGNORES_TERM", "1");
  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(1));
  const int console = started_pids().front();
  EXPECT_EQ(call("close_debug_terminal").text, "null");
  EXPECT_FALSE(console_kept());
  EXPECT_FALSE(process_gone(console));
  EXPECT_TRUE(eventually([&] { return reaped(console); }));
}

struct TerminalCase {
  const char* program;
  const char* wait_option;
  std::vector<std::string> options;  // before the command
};

class ForegroundTerminals : public WindowCommands, public ::testing::WithParamInterface<TerminalCase> {};

// Only this terminal and an x-terminal-emulator that hands its window over
// are found. The process the launcher keeps is the one that shows the log:
// a second request starts nothing, and closing ends the window.
TEST_P(ForegroundTerminals, TheKeptProcessIsTheOneThatShowsTheLog) {
  const fs::path only = home_ / "only";
  write_file(only / "x-terminal-emulator", fake_terminal("--no-such-option"));
  write_file(only / GetParam().program, fake_terminal(GetParam().wait_option));
  for (const auto& entry : fs::directory_iterator(only)) fs::permissions(entry.path(), fs::perms::owner_all);
  env_.set("PATH", only.string());

  EXPECT_TRUE(call("open_debug_terminal").ok);
  ASSERT_TRUE(eventually_started(1));
  std::vector<std::string> args = GetParam().options;
  for (const char* arg : {"tail", "-n", "+1", "-F", "--"}) args.emplace_back(arg);
  args.push_back((config_dir() / "launcher.log").string());
  EXPECT_EQ(lines_of(read_file(home_ / "args")), args);
  const int window = started_pids().front();
  EXPECT_TRUE(call("open_debug_terminal").ok);
  EXPECT_TRUE(call("open_debug_terminal").ok);
  EXPECT_EQ(started_pids().size(), 1u);
  EXPECT_EQ(call("close_debug_terminal").text, "null");
  EXPECT_TRUE(eventually([&] { return reaped(window); }, std::chrono::seconds(5)));
}

INSTANTIATE_TEST_SUITE_P(
    Known, ForegroundTerminals,
    ::testing::Values(TerminalCase{"xterm",
                                   "",
                                   {"-u8", "-fa", "DejaVu Sans Mono", "-fs", "11", "-T", "Tessary Debug Console", "-e"}},
                      TerminalCase{"gnome-terminal", "--wait", {"--wait", "--title", "Tessary Debug Console", "--"}},
                      TerminalCase{"konsole", "--nofork", {"--nofork", "-p", "tabtitle=Tessary Debug Console", "-e"}},
                      TerminalCase{"xfce4-terminal",
                                   "--disable-server",
                                   {"--disable-server", "--title", "Tessary Debug Console", "-x"}}),
    [](const auto& test) {
      std::string name = test.param.program;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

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
  EXPECT_EQ(a.text, "failed to create config dir: File exists (os error 17)");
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
  bool console_kept_at_close = true;
  window->on_operation = [&] { console_kept_at_close = console_kept(); };
  EXPECT_EQ(call("close_window", "{}", window).text, "null");
  EXPECT_EQ(window->operations, std::vector<std::string>{"close"});
  EXPECT_FALSE(console_kept_at_close);
  EXPECT_TRUE(eventually([&] { return reaped(console); }));
}

}  // namespace
