#include "core/logging.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "support/case_name.hpp"
#include "support/child_process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using tessary::testing::lines_of;
using tessary::testing::read_file;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// The host's side of the log event, as a test sees it.
class RecordingSink final : public tessary::core::LogEventSink {
 public:
  void emit_log(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The sink is set once for the process, like the host's.
RecordingSink& sink() {
  static auto* recording = [] {
    auto shared = std::make_shared<RecordingSink>();
    tessary::core::init_logging(shared);
    return shared.get();
  }();
  return *recording;
}

class LoggingTest : public ::testing::Test {
 protected:
  LoggingTest() : folders_(tmp_ / "home", std::nullopt) { sink().take(); }
  fs::path log_file() const { return tmp_ / "home/.tessary_launcher/launcher.log"; }

  tessary::testing::TempDir tmp_;
  tessary::testing::ScopedUmask umask_{022};
  tessary::testing::ScopedKnownFolders folders_;
};

struct PrefixCase {
  const char* name;
  std::string text;
  std::string line;
};

class LogPrefix : public LoggingTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(LogPrefix, SameLineInTheFileAndTheEvent) {
  tessary::core::log_line(GetParam().text);
  tessary::core::log_line_owned(GetParam().text);
  EXPECT_EQ(read_file(log_file()), GetParam().line + "\n" + GetParam().line + "\n");
  EXPECT_EQ(sink().take(), (std::vector<std::string>{GetParam().line, GetParam().line}));
}

INSTANTIATE_TEST_SUITE_P(Texts, LogPrefix,
                         ::testing::Values(PrefixCase{"plain", "hello a=1", "[launcher.service] hello a=1"},
                                           PrefixCase{"own_prefix", "[launcher.api] GET x", "[launcher.api] GET x"},
                                           PrefixCase{"bracket_only", "[", "["},
                                           PrefixCase{"empty", "", "[launcher.service] "},
                                           PrefixCase{"blank_then_bracket", " [x] y", "[launcher.service]  [x] y"},
                                           // A value cannot end the line or drive the terminal.
                                           PrefixCase{"line_break_in_a_value",
                                                      "[launcher.api] login=a\n[auth.command] forged",
                                                      "[launcher.api] login=a\\n[auth.command] forged"},
                                           PrefixCase{"terminal_controls", "x=\x1b[31mred\r\t\x7f\xc2\x9b",
                                                      "[launcher.service] x=\\u{1b}[31mred\\r\\t\\u{7f}\\u{9b}"},
                                           PrefixCase{"non_ascii_kept", "[t] \xc3\xa9\xc2\xa0", "[t] \xc3\xa9\xc2\xa0"}),
                         tessary::testing::CaseName{});

TEST_F(LoggingTest, LogFileIsPrivateAndRecreatedWhenDeleted) {
  tessary::core::log_line("[t] one");
  EXPECT_EQ(fs::status(log_file()).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(log_file());
  tessary::core::log_line("[t] two");
  EXPECT_EQ(read_file(log_file()), "[t] two\n");
}

TEST_F(LoggingTest, ARenamedOrRemovedLogIsFollowedByANewFile) {
  tessary::core::log_line("[t] one");
  fs::rename(log_file(), log_file().string() + ".1");
  tessary::core::log_line("[t] two");
  EXPECT_EQ(read_file(log_file().string() + ".1"), "[t] one\n");
  EXPECT_EQ(read_file(log_file()), "[t] two\n");
  fs::remove_all(log_file().parent_path());
  tessary::core::log_line("[t] three");
  EXPECT_EQ(read_file(log_file()), "[t] three\n");
  EXPECT_EQ(fs::status(log_file().parent_path()).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(LoggingTest, WithoutAConfigFolderTheEventStillComes) {
  fs::remove_all(log_file().parent_path());  // made when the sink was set
  write_file(log_file().parent_path(), "in the way");
  tessary::core::log_line("[t] still here");
  EXPECT_EQ(sink().take(), std::vector<std::string>{"[t] still here"});
  auto appended = tessary::core::append_launcher_log("[t] x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message(), "failed to create config dir");
}

TEST_F(LoggingTest, AnUnopenableLogFileIsReported) {
  fs::create_directories(log_file());
  auto appended = tessary::core::append_launcher_log("[t] x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().chain(), "failed to open " + log_file().string() + ": Is a directory (os error 21)");
  tessary::core::log_line("[t] goes on");
  EXPECT_EQ(sink().take(), std::vector<std::string>{"[t] goes on"});
}

// --- child processes, each with a home folder of its own

tessary::testing::ChildExit run_probe(const fs::path& home, const std::vector<std::string>& args,
                                      tessary::testing::ChildStderr mode, const fs::path& stderr_file = {}) {
  return tessary::testing::run_child(tessary::testing::build_dir() / "tessary-log-probe", args,
                                     {{"HOME", home.string()}}, mode, stderr_file);
}

const std::vector<std::string> kProbeLines{"first", "[probe] second", "", "third a=1"};
const std::string kProbeLog =
    "[launcher.service] first\n[probe] second\n[launcher.service] \n[launcher.service] third a=1\n";

std::vector<std::string> lines_args(const fs::path& held) {
  std::vector<std::string> args{"lines", held.string()};
  args.insert(args.end(), kProbeLines.begin(), kProbeLines.end());
  return args;
}

TEST_F(LoggingTest, ChildWritesTheSameLinesToStandardErrorAndTheFile) {
  const auto err = tmp_ / "stderr.txt";
  auto exit = run_probe(tmp_ / "home", lines_args(tmp_ / "held"), tessary::testing::ChildStderr::ToFile, err);
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(read_file(err), kProbeLog);
  EXPECT_EQ(read_file(tmp_ / "held"), "");
  EXPECT_EQ(read_file(log_file()), kProbeLog);
}

struct BrokenStderrCase {
  const char* name;
  tessary::testing::ChildStderr mode;
};

class LoggingBrokenStderr : public LoggingTest, public ::testing::WithParamInterface<BrokenStderrCase> {};

TEST_P(LoggingBrokenStderr, EveryLineStillReachesTheFileAndOnlyThere) {
  auto exit = run_probe(tmp_ / "home", lines_args(tmp_ / "held"), GetParam().mode);
  EXPECT_TRUE(exit.exited) << "ended by signal " << exit.code;
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(read_file(log_file()), kProbeLog);
  // The file the child held open never became its standard error.
  EXPECT_EQ(read_file(tmp_ / "held"), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, LoggingBrokenStderr,
                         ::testing::Values(BrokenStderrCase{"closed", tessary::testing::ChildStderr::Closed},
                                           BrokenStderrCase{"broken_pipe", tessary::testing::ChildStderr::BrokenPipe}),
                         tessary::testing::CaseName{});

TEST_F(LoggingTest, ConcurrentLinesNeverMix) {
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  const auto err = tmp_ / "stderr.txt";
  auto exit = run_probe(tmp_ / "home", {"threads", std::to_string(kThreads), std::to_string(kLines)},
                        tessary::testing::ChildStderr::ToFile, err);
  ASSERT_TRUE(exit.exited);
  ASSERT_EQ(exit.code, 0);

  const std::regex whole(R"(\[probe\] thread=(\d) line=(\d+) x{100})");
  for (const auto& file : {log_file(), err}) {
    const auto lines = lines_of(read_file(file));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines)) << file;
    std::set<std::pair<int, int>> seen;
    for (const auto& line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, whole)) << file << ": " << line;
      seen.emplace(std::stoi(m[1]), std::stoi(m[2]));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines)) << file;
  }
}

}  // namespace
