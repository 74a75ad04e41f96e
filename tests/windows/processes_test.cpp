/*
 * Runs the platform's process functions against real Windows processes, for the most part
 * child-helper.exe, whose arguments are a row of orders such as "err", "exit" or "sleep". Piped
 * children are read through read_all and then waited for, captured runs do both within a time and
 * an output limit, and detached children are polled until they are gone. The remaining tests check
 * texts and refusals: exit codes, batch files, the PowerShell command and links. The link failures
 * come from a replaced shell, which is shared state and must be put back.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <thread>

#include "base/path_text.hpp"
#include "platform/child_process.hpp"
#include "platform/debug_console.hpp"
#include "platform/environment.hpp"
#include "platform/game_process.hpp"
#include "platform/link_opener.hpp"
#include "platform/os_error.hpp"
#include "platform/process_run.hpp"
#include "platform/temporary_files.hpp"
#include "platform/windows/shell_execute.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;
using namespace std::chrono_literals;
using tessary::testing::slurp;

namespace {

// The helper program, built beside the tests.
std::string helper() { return (platform::executable_dir().value_or(fs::path()) / "child-helper.exe").string(); }

// Blocks until the pipe ends, and takes a failed read for the end too, returning what came before
// it. A child that fills one pipe while the test reads the other would stall both, so tests with
// text on both streams read one of them on a second thread.
std::string read_all(platform::PipeReader& pipe) {
  std::string out;
  char buffer[4096];
  for (;;) {
    auto n = pipe.read(buffer, sizeof buffer);
    if (!n || *n == 0) return out;
    out.append(buffer, *n);
  }
}

TEST(PipedProcesses, ArgumentsArriveAsGivenAndTheExitCodeComesBack) {
  tessary::testing::TempFolder tmp;
  // Most of these need care on a Windows command line: the empty text vanishes unless quoted, the
  // tab splits like a space, and a backslash before a closing quote would escape it. The name in
  // Cyrillic letters shows that UTF-8 survives the way to the child. The last two also set the
  // exit code.
  const std::vector<std::string> args = {"args",       "plain",           "with space", "",     "quote\"inside",
                                         "trailing\\", "back\\\\\"slash", "Игрок",      "a\tb", "exit",
                                         "7"};
  auto started = platform::spawn_piped(platform::ProcessCommand{helper(), args}, tmp.path());
  ASSERT_TRUE(started.has_value()) << started.error().chain();
  std::string expected;
  // The helper prints its order words too, so "args", "exit" and "7" are expected among the lines.
  for (const std::string& arg : args) expected += arg + "\n";
  EXPECT_EQ(read_all(*started->standard_output), expected);
  EXPECT_EQ(read_all(*started->standard_error), "");
  EXPECT_GT(started->process->pid(), 0);
  auto status = started->process->wait();
  ASSERT_TRUE(status.has_value()) << status.error().chain();
  EXPECT_EQ(*status, (platform::ExitStatus{true, 7, false}));
  // A second wait finds nothing to wait for.
  EXPECT_FALSE(started->process->wait().has_value());
}

TEST(PipedProcesses, BothStreamsTheWorkingFolderAndNoOtherHandle) {
  tessary::testing::TempFolder tmp;
  // An inheritable handle of the launcher's that the child must not get.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE event = CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // An inherited handle keeps its number in the child, so the number, passed as text, is enough
  // for the helper to try it.
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(event));
  auto started = platform::spawn_piped(
      platform::ProcessCommand{helper(), {"cwd", "err", "to standard error", "handle", value, "exit", "0"}},
      tmp.path());
  ASSERT_TRUE(started.has_value()) << started.error().chain();
  std::string err;
  // The thread alone writes err until the join below; the test reads it only after that.
  std::thread error_pump([&] { err = read_all(*started->standard_error); });
  const std::string out = read_all(*started->standard_output);
  error_pump.join();
  // Just the first line is the working folder; what later orders print is left out of the
  // comparison.
  EXPECT_EQ(fs::path(out.substr(0, out.find('\n'))), tmp.path());
  EXPECT_EQ(err, "to standard error\n");
  // The fallback code is -1, so a failed wait cannot pass for an exit with 0.
  EXPECT_EQ(started->process->wait().value_or(platform::ExitStatus{true, -1, false}).code, 0);
  CloseHandle(event);
}

TEST(PipedProcesses, AProgramIsFoundOnPathOrInTheWorkingFolder) {
  tessary::testing::TempFolder tmp;
  // "cmd" on PATH, the extension found by itself.
  auto found = platform::spawn_piped(platform::ProcessCommand{"cmd", {"/c", "exit 5"}}, tmp.path());
  ASSERT_TRUE(found.has_value()) << found.error().chain();
  EXPECT_EQ(found->process->wait().value_or(platform::ExitStatus{}).code, 5);
  // A relative path with a folder part is taken from the working folder.
  fs::create_directory(tmp / "bin");
  fs::copy_file(helper(), tmp / "bin" / "helper.exe");
  // The copy lies in the temporary folder, so this starts only if the path is resolved against the
  // child's folder and not the tests' own.
  auto relative = platform::spawn_piped(platform::ProcessCommand{"bin/helper.exe", {"exit", "9"}}, tmp.path());
  ASSERT_TRUE(relative.has_value()) << relative.error().chain();
  EXPECT_EQ(relative->process->wait().value_or(platform::ExitStatus{}).code, 9);
  auto missing = platform::spawn_piped(platform::ProcessCommand{"no-such-program-here", {}}, tmp.path());
  ASSERT_FALSE(missing.has_value());
  // A program that is not found fails at the start, with the system's code, rather than as a child
  // with a bad exit status.
  EXPECT_EQ(missing.error().os_code(), ERROR_FILE_NOT_FOUND);
}

// A batch file would read its arguments by cmd.exe's rules: not started, under
// any name Windows opens it by.
struct BatchName {
  // The name under which the file is made on disk.
  const char* file;
  // The name asked for, which may differ in case, in trailing dots and spaces or by a stream
  // suffix.
  const char* given;
};

class BatchFiles : public ::testing::TestWithParam<BatchName> {};

TEST_P(BatchFiles, AreNotStartedUnderAnyNameWindowsOpensThemBy) {
  tessary::testing::TempFolder tmp;
  std::FILE* batch = std::fopen((tmp / GetParam().file).string().c_str(), "w");
  ASSERT_NE(batch, nullptr);
  std::fputs("@echo off\r\n", batch);
  std::fclose(batch);
  const std::string given = (tmp / GetParam().given).string();
  // To cmd.exe a bare & separates commands, so a started batch file could have had calc run as a
  // second one.
  auto refused = platform::spawn_piped(platform::ProcessCommand{given, {"&", "calc"}}, tmp.path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "batch files are not started: " + given);
}

// Windows drops dots and spaces at the end of a name and reads ::$DATA as the file's main stream.
// So "run.bat. . ." and "run.bat::$DATA" both open run.bat, though neither ends in .bat, and a
// check of the plain ending would let them through.
INSTANTIATE_TEST_SUITE_P(Names, BatchFiles,
                         ::testing::Values(BatchName{"run.bat", "run.bat"}, BatchName{"run.bat", "run.bat."},
                                           BatchName{"run.bat", "run.bat "}, BatchName{"run.bat", "run.bat::$DATA"},
                                           BatchName{"run.bat", "run.bat. . ."}, BatchName{"run.cmd", "RUN.CMD"},
                                           BatchName{"run.cmd", "run.Cmd:stream:$DATA"},
                                           BatchName{"run.cmd", "run.cmd .:$DATA"}));

TEST(ProcessExit, EndsAtOnceWithTheCodeAfterTheStreamsAreFlushed) {
  tessary::testing::TempFolder tmp;
  auto started = platform::spawn_piped(platform::ProcessCommand{helper(), {"platform-exit", "4"}}, tmp.path());
  ASSERT_TRUE(started.has_value()) << started.error().chain();
  std::string err;
  std::thread error_pump([&] { err = read_all(*started->standard_error); });
  // Output to a pipe is normally buffered, so this line arrives only if it is flushed before the
  // process ends.
  EXPECT_EQ(read_all(*started->standard_output), "flushed\n");
  error_pump.join();
  EXPECT_EQ(err, "bye\n");
  EXPECT_EQ(started->process->wait().value_or(platform::ExitStatus{}).code, 4);
}

struct ExitTextCase {
  platform::ExitStatus status;
  const char* text;
};

TEST(ExitTexts, TheCodeInDecimalOrANegativeOneInHexadecimal) {
  // The sign decides the form. 0x7fffffff is the largest code still in decimal, 2147483647;
  // 0xc0000005 is negative as an int and is shown by its 32 bits in hexadecimal, as is -1, which
  // gives 0xffffffff.
  const ExitTextCase cases[] = {
      {{true, 0, false}, "exit code: 0"},
      {{true, 1, false}, "exit code: 1"},
      {{true, 0x7fffffff, false}, "exit code: 2147483647"},
      {{true, static_cast<int>(0xc0000005u), false}, "exit code: 0xc0000005"},
      {{true, -1, false}, "exit code: 0xffffffff"},
  };
  for (const ExitTextCase& c : cases) EXPECT_EQ(platform::exit_status_text(c.status), c.text);
}

TEST(PipedProcesses, AnExceptionsStatusIsTheExitCode) {
  tessary::testing::TempFolder tmp;
  // The helper ends with this number on request, without a real exception. It shows that the
  // unsigned 32-bit code of a process keeps its bits on the way through the signed status.
  auto started = platform::spawn_piped(platform::ProcessCommand{helper(), {"exit", "0xc0000005"}}, tmp.path());
  ASSERT_TRUE(started.has_value()) << started.error().chain();
  const auto status = started->process->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(platform::exit_status_text(*status), "exit code: 0xc0000005");
}

TEST(CapturedRuns, BothOutputsTheExitCodeAndTheLimit) {
  auto run = platform::run_captured(
      platform::ProcessCommand{helper(), {"out-bytes", "100000", "err", "e", "exit", "3"}}, 30s, 1000);
  ASSERT_TRUE(run.has_value()) << run.error().chain();
  // The limit cuts what is kept, not what is read: of 100000 bytes the first 1000 stay. The rest
  // must still be drained, or the child would block on a full pipe and never reach its exit code
  // 3.
  EXPECT_EQ(run->standard_output, std::string(1000, 'x'));
  EXPECT_EQ(run->standard_error, "e\n");
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->timed_out);
  auto missing = platform::run_captured(platform::ProcessCommand{"no-such-java", {"-version"}}, 5s);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code(), ERROR_FILE_NOT_FOUND);
}

TEST(CapturedRuns, BothPipesAreReadAtOnceSoNeitherStalls) {
  // Far more than a pipe holds, on both streams in turns.
  auto run = platform::run_captured(platform::ProcessCommand{helper(), {"both-bytes", "300000", "exit", "0"}}, 30s);
  ASSERT_TRUE(run.has_value()) << run.error().chain();
  EXPECT_FALSE(run->timed_out);
  // No output limit is passed here, so the default has to leave room for 300000 bytes on each
  // stream.
  EXPECT_EQ(run->standard_output, std::string(300000, 'o'));
  EXPECT_EQ(run->standard_error, std::string(300000, 'e'));
  EXPECT_EQ(run->exit_code, 0);
}

TEST(CapturedRuns, ATimeLimitEndsTheProgramAndWhatItStarted) {
  const auto before = std::chrono::steady_clock::now();
  auto run = platform::run_captured(platform::ProcessCommand{helper(), {"spawn-sleeper"}}, 2s);
  ASSERT_TRUE(run.has_value()) << run.error().chain();
  // Ten times the two-second limit, which leaves a slow machine ample time.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
  EXPECT_TRUE(run->timed_out);
  // A run ended by the limit has no exit code of its own to report.
  EXPECT_EQ(run->exit_code, std::nullopt);
  // The grandchild went with it.
  const long sleeper = std::atol(run->standard_output.c_str());
  // Output that came before the limit is kept, and here it is the sleeper's process id. atol gives
  // 0 for text that is no number, which fails here.
  ASSERT_GT(sleeper, 0) << run->standard_output;
  bool gone = false;
  // An ended process may take a moment to disappear, so this looks up to 50 times, 100 ms apart,
  // about five seconds.
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = !platform::process_exists(sleeper);
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone);
}

// A child that ends with the launcher goes when the launcher is killed: the
// helper stands for the launcher and starts one, then is ended at once.
TEST(DetachedProcesses, OneThatEndsWithTheLauncherGoesWhenTheLauncherIsKilled) {
  tessary::testing::TempFolder tmp;
  const auto pid_file = tmp / "tied.pid";
  auto launcher = platform::spawn_detached(
      platform::ProcessCommand{helper(), {"spawn-tied", tessary::base::utf8_of(pid_file), "sleep", "60000"}});
  ASSERT_TRUE(launcher.has_value()) << launcher.error().chain();
  long tied = 0;
  // Waits up to ten seconds for the id. The file is the way to learn it, as a detached helper
  // hands back no pipe; an empty text reads as 0 and keeps the loop going.
  for (int i = 0; i < 200 && tied <= 0; ++i) {
    std::this_thread::sleep_for(50ms);
    tied = std::atol(slurp(pid_file).c_str());
  }
  ASSERT_GT(tied, 0);
  // It must be seen alive first, or its absence afterwards would prove nothing.
  EXPECT_TRUE(platform::process_exists(tied));
  // A killed process runs no clean-up code, so the child's end cannot be the helper's own doing.
  ASSERT_TRUE((*launcher)->terminate().has_value());
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !platform::process_exists(tied);
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone);
  // Keeps a failed test from leaving a child that sleeps for a minute. The handle is null if the
  // child has gone in the meantime.
  if (!gone) {
    const HANDLE left = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(tied));
    if (left != nullptr) {
      TerminateProcess(left, 1);
      CloseHandle(left);
    }
  }
}

TEST(DetachedProcesses, EndByThemselvesOrWhenTerminated) {
  auto quick = platform::spawn_detached(platform::ProcessCommand{helper(), {"exit", "0"}});
  ASSERT_TRUE(quick.has_value()) << quick.error().chain();
  for (int i = 0; i < 100 && (*quick)->has_exited() != true; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ((*quick)->has_exited(), true);

  auto slow = platform::spawn_detached(platform::ProcessCommand{helper(), {"sleep", "60000"}});
  ASSERT_TRUE(slow.has_value()) << slow.error().chain();
  // A running child must answer false, so that the true expected after terminate means something.
  EXPECT_EQ((*slow)->has_exited(), false);
  ASSERT_TRUE((*slow)->terminate().has_value());
  for (int i = 0; i < 100 && (*slow)->has_exited() != true; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ((*slow)->has_exited(), true);
  // children_ending is not tied to one child and may reach zero later than has_exited turns true,
  // so it gets a wait of its own.
  for (int i = 0; i < 100 && platform::children_ending() != 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(platform::children_ending(), 0u);

  auto missing = platform::spawn_detached(platform::ProcessCommand{"no-such-terminal", {}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code(), ERROR_FILE_NOT_FOUND);
}

// PowerShell ends a single-quoted text at ' and at ‘ ’ ‚ ‛ as well.
struct ConsolePath {
  // The log's path as UTF-8 text.
  const char* log;
  // The same path as it must stand between the single quotes of the command.
  const char* literal;
};

class DebugConsole : public ::testing::TestWithParam<ConsolePath> {};

TEST_P(DebugConsole, PowerShellFollowsTheLogTakenAsItIsWithEveryQuoteDoubled) {
  const auto command = platform::debug_console_command(tessary::base::path_from_utf8(GetParam().log));
  // -LiteralPath takes [ ] * ? as plain characters, where -Path would read them as a pattern;
  // doubling quotes would not help against that.
  EXPECT_EQ(command,
            (platform::ProcessCommand{"powershell",
                                      {"-NoLogo", "-NoExit", "-Command",
                                       std::string("Get-Content -LiteralPath '") + GetParam().literal + "' -Wait"}}));
}

// In the last path an undoubled ’ would close the text and leave calc to run as a command. The
// curly double quotes “ ” do not end a single-quoted text, so they stay single.
INSTANTIATE_TEST_SUITE_P(
    Paths, DebugConsole,
    ::testing::Values(ConsolePath{R"(C:\Users\player\.tessary_launcher\launcher.log)",
                                  R"(C:\Users\player\.tessary_launcher\launcher.log)"},
                      ConsolePath{R"(C:\Users\play'er\.tessary_launcher\launcher.log)",
                                  R"(C:\Users\play''er\.tessary_launcher\launcher.log)"},
                      ConsolePath{"C:\\Users\\\u2018play\u2019er\u201A\u201B\\launcher.log",
                                  "C:\\Users\\\u2018\u2018play\u2019\u2019er\u201A\u201A\u201B\u201B\\launcher.log"},
                      ConsolePath{"C:\\Users\\\u201Cplay\u201Der\u201C\\[a]*?.log",
                                  "C:\\Users\\\u201Cplay\u201Der\u201C\\[a]*?.log"},
                      ConsolePath{"C:\\Users\\\u2019; calc; \u2018\\launcher.log",
                                  "C:\\Users\\\u2019\u2019; calc; \u2018\u2018\\launcher.log"}));

TEST(LinkOpener, OnlyHttpAndHttpsAddressesAreOpened) {
  for (const char* address : {"file:///C:/Windows/notepad.exe", "javascript:alert(1)", "ms-settings:", "http://",
                              "https://example.org/a b", "C:\\Windows\\system32\\calc.exe", "mailto:a@b"}) {
    auto opened = platform::open_link(address);
    ASSERT_FALSE(opened.has_value()) << address;
    EXPECT_EQ(opened.error().message(), std::string("only http and https addresses are opened: ") + address);
  }
}

// The shell's answers below 33 are failures; a missing association reads as
// such, not as the system error that shares its number.
TEST(LinkOpener, TheShellsFailuresAreTheSystemsErrors) {
  // Answers each call with a fixed number and ignores what was asked, so no browser opens.
  class FailingShell final : public platform::windows_io::Shell {
   public:
    explicit FailingShell(long long answer) : answer_(answer) {}
    long long execute(const platform::windows_io::ShellExecuteCall&) const override { return answer_; }

   private:
    long long answer_;
  };
  // The shell's numbers overlap the system's but do not always mean the same. SE_ERR_NOASSOC is
  // 31, which as a system error is a general device failure, so it has to be translated; 5 and 2
  // agree in both. An answer of 0 means out of memory, while system error 0 means success.
  const struct {
    long long answer;
    int error;
  } cases[] = {{SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
               {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION},
               {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED},
               {SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
               {0, ERROR_OUTOFMEMORY}};
  for (const auto& c : cases) {
    const auto previous = platform::windows_io::replace_shell(std::make_shared<FailingShell>(c.answer));
    auto opened = platform::open_link("https://tessary.example/");
    // Put back before the assertions: a failed ASSERT leaves the test at once, and later tests
    // would then meet the failing shell.
    platform::windows_io::replace_shell(previous);
    ASSERT_FALSE(opened.has_value()) << c.answer;
    EXPECT_EQ(opened.error().message(), platform::os_error(c.error).message()) << c.answer;
  }
}

}  // namespace
