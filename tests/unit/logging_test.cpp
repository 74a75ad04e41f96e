#include "core/logging.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "base/text_escape.hpp"
#include "core/secret_mask.hpp"
#include "platform/os_error.hpp"
#include "support/case_name.hpp"
#ifndef _WIN32
#include "support/child_process.hpp"
#endif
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
  fs::path log_file() const { return tmp_ / tessary::testing::native_path("home/.tessary_launcher/launcher.log"); }

  tessary::testing::TempDir tmp_;
#ifndef _WIN32
  tessary::testing::ScopedUmask umask_{022};
#endif
  tessary::testing::ScopedKnownFolders folders_;
};

struct PrefixCase {
  const char* name;
  std::string text;
  std::string line;
};

class LogPrefix : public LoggingTest, public ::testing::WithParamInterface<PrefixCase> {};

// Each way of logging a text makes the same line: as it is, taken over,
// formatted (on its own, in a batch and in a scope's batch).
void log_every_way(const std::string& text) {
  tessary::core::log_line(text);
  tessary::core::log_line_owned(text);
  tessary::core::log_format("{}", text);
  {
    tessary::core::LogBatch batch;
    batch.add_format("{}", text);
  }
  tessary::core::LogBatch batch;
  const tessary::core::LogBatchScope scope(batch);
  tessary::core::log_format("{}", text);
}
constexpr std::size_t kWaysOfLogging = 5;

std::string repeated_lines(const std::string& line, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += line + "\n";
  return out;
}

TEST_P(LogPrefix, SameLineInTheFileAndTheEvent) {
  log_every_way(GetParam().text);
  EXPECT_EQ(read_file(log_file()), repeated_lines(GetParam().line, kWaysOfLogging));
  EXPECT_EQ(sink().take(), std::vector<std::string>(kWaysOfLogging, GetParam().line));
}

// A format with text of its own makes the line that formatting first and
// logging the result makes, a held secret masked in both.
#define FORMAT_BOTH_WAYS(...)                                         \
  do {                                                                \
    tessary::core::log_line_owned(fmt::format(__VA_ARGS__));          \
    tessary::core::log_format(__VA_ARGS__);                           \
    tessary::core::LogBatch batch;                                    \
    batch.add_format(__VA_ARGS__);                                    \
  } while (false)

TEST_F(LoggingTest, AFormattedLineIsTheLineOfItsText) {
  FORMAT_BOTH_WAYS("plain {} a={}", "x", 1);
  FORMAT_BOTH_WAYS("[own] {} a={}", "x\ny", 2);
  FORMAT_BOTH_WAYS("{} after", "[given]");
  FORMAT_BOTH_WAYS("{} after", "no bracket");
  FORMAT_BOTH_WAYS("tab\there {}", std::string(tessary::core::kMaxLogLineBytes, 'z'));
  {
    const tessary::core::SecretTextScope secret("hunter22");
    FORMAT_BOTH_WAYS("pw={} again {}", "hunter22", "xhunter22x");
  }
  const std::vector<std::string> lines = sink().take();
  ASSERT_EQ(lines.size(), 18u);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    EXPECT_EQ(lines[i + 1], lines[i]) << i;
    EXPECT_EQ(lines[i + 2], lines[i]) << i;
  }
  EXPECT_EQ(lines[0], "[launcher.service] plain x a=1");
  EXPECT_EQ(lines[3], "[own] x\\ny a=2");
  EXPECT_EQ(lines[6], "[given] after");
  EXPECT_EQ(lines[9], "[launcher.service] no bracket after");
  EXPECT_EQ(lines[12].size(), tessary::core::kMaxLogLineBytes);
  EXPECT_TRUE(lines[12].starts_with("[launcher.service] tab\\there zzz"));
  EXPECT_EQ(lines[15].find("hunter22"), std::string::npos) << lines[15];
  EXPECT_EQ(lines_of(read_file(log_file())), lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogPrefix,
    ::testing::Values(PrefixCase{"plain", "hello a=1", "[launcher.service] hello a=1"},
                      PrefixCase{"own_prefix", "[launcher.api] GET x", "[launcher.api] GET x"},
                      PrefixCase{"bracket_only", "[", "["}, PrefixCase{"empty", "", "[launcher.service] "},
                      PrefixCase{"blank_then_bracket", " [x] y", "[launcher.service]  [x] y"},
                      // A value cannot end the line or drive the terminal.
                      PrefixCase{"line_break_in_a_value", "[launcher.api] login=a\n[auth.command] forged",
                                 "[launcher.api] login=a\\n[auth.command] forged"},
                      PrefixCase{"terminal_controls", "x=\x1b[31mred\r\t\x7f\xc2\x9b",
                                 "[launcher.service] x=\\u{1b}[31mred\\r\\t\\u{7f}\\u{9b}"},
                      PrefixCase{"non_ascii_kept", "[t] \xc3\xa9\xc2\xa0", "[t] \xc3\xa9\xc2\xa0"}),
    tessary::testing::CaseName{});

// A batch's lines are events as they are added, and reach the file whole,
// in their order, when it is flushed or goes; a line of another caller
// logged meanwhile comes before them.
TEST_F(LoggingTest, ABatchsLinesAreEventsAtOnceAndReachTheFileTogether) {
  {
    tessary::core::LogBatch batch;
    batch.add("[t] one");
    batch.add("two a=\n[forged]");
    EXPECT_EQ(sink().take(), (std::vector<std::string>{"[t] one", "[launcher.service] two a=\\n[forged]"}));
    EXPECT_FALSE(fs::exists(log_file()));
    tessary::core::log_line("[t] other");
    batch.flush();
    batch.add("[t] three");
    EXPECT_EQ(read_file(log_file()), "[t] other\n[t] one\n[launcher.service] two a=\\n[forged]\n");
  }
  EXPECT_EQ(read_file(log_file()), "[t] other\n[t] one\n[launcher.service] two a=\\n[forged]\n[t] three\n");
}

// A worker's lines handed to another batch: taken out unwritten (their
// events went when they were added), written once, behind the other's own,
// by the other's flush.
TEST_F(LoggingTest, LinesTakenFromOneBatchAreWrittenByTheBatchTheyAreGivenTo) {
  tessary::core::LogBatch driver;
  driver.add("[t] driver one");
  std::string handed;
  std::thread([&handed] {
    tessary::core::LogBatch worker;
    {
      const tessary::core::LogBatchScope gather(worker);
      tessary::core::log_line("[t] worker one");
      tessary::core::log_line("[t] worker two");
    }
    handed = worker.take();
  }).join();
  EXPECT_FALSE(fs::exists(log_file()));
  EXPECT_EQ(sink().take(), (std::vector<std::string>{"[t] driver one", "[t] worker one", "[t] worker two"}));
  driver.add_taken(std::move(handed));
  driver.add_taken({});
  driver.flush();
  EXPECT_EQ(read_file(log_file()), "[t] driver one\n[t] worker one\n[t] worker two\n");
  EXPECT_TRUE(sink().take().empty());
}

// Lines gathered past 64 KiB are written without waiting for a flush.
TEST_F(LoggingTest, ABatchPastItsSizeIsWrittenWithoutAFlush) {
  tessary::core::LogBatch batch;
  // 1,028 bytes with the prefix and the newline: the 64th line passes 64 KiB.
  const std::string line = "[t] " + std::string(1023, 'y');
  for (int i = 0; i < 63; ++i) batch.add(line);
  EXPECT_FALSE(fs::exists(log_file()));
  batch.add(line);
  EXPECT_EQ(lines_of(read_file(log_file())), std::vector<std::string>(64, line));
  EXPECT_EQ(sink().take().size(), 64u);
}

// While a scope holds a batch, this thread's log_line and log_line_owned
// lines go into it (escaped and prefixed as ever, events at once), another
// thread's lines go straight out, and once the scope ends (an inner one
// giving the outer batch back) lines go out one by one again.
TEST_F(LoggingTest, AScopeGathersThisThreadsLinesIntoItsBatch) {
  tessary::core::LogBatch outer;
  {
    const tessary::core::LogBatchScope scope(outer);
    tessary::core::log_line("[t] one");
    tessary::core::log_line_owned("two a=\n[forged]");
    std::thread([] { tessary::core::log_line("[t] other thread"); }).join();
    EXPECT_EQ(read_file(log_file()), "[t] other thread\n");
    {
      tessary::core::LogBatch inner;
      const tessary::core::LogBatchScope nested(inner);
      tessary::core::log_line("[t] inner");
      EXPECT_EQ(read_file(log_file()), "[t] other thread\n");
    }
    EXPECT_EQ(read_file(log_file()), "[t] other thread\n[t] inner\n");
    tessary::core::log_line("[t] three");
    EXPECT_EQ(sink().take(), (std::vector<std::string>{"[t] one", "[launcher.service] two a=\\n[forged]",
                                                       "[t] other thread", "[t] inner", "[t] three"}));
    outer.flush();
    EXPECT_EQ(read_file(log_file()),
              "[t] other thread\n[t] inner\n[t] one\n[launcher.service] two a=\\n[forged]\n[t] three\n");
  }
  tessary::core::log_line("[t] after");
  EXPECT_EQ(lines_of(read_file(log_file())).back(), "[t] after");
  EXPECT_EQ(sink().take(), std::vector<std::string>{"[t] after"});
}

TEST_F(LoggingTest, LogFileIsPrivateAndRecreatedWhenDeleted) {
  tessary::core::log_line("[t] one");
#ifndef _WIN32
  // File modes (a Windows build keeps the file in the user's own profile folder).
  EXPECT_EQ(fs::status(log_file()).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(log_file());
  tessary::core::log_line("[t] two");
  EXPECT_EQ(read_file(log_file()), "[t] two\n");
#endif
}

#ifndef _WIN32
// A log renamed, deleted or replaced while the launcher keeps it open. On
// Windows the open file keeps its name until the log lets go of it (a
// deletion stays pending, a file that is open is not replaced), so these
// are the Linux build's cases; the moved folder below is both systems'.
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
#endif

// The kept log notices each way its name stops being the open file, also
// between two lines that follow at once.
struct MoveCase {
  const char* name;
  void (*move)(const fs::path& log);
  const char* left_behind;  // what the moved-away file holds afterwards, where one is looked at
};

class LogMovedAway : public LoggingTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LogMovedAway, TheNextLineGoesToAFileAtTheName) {
  for (int round = 0; round < 3; ++round) {
    tessary::core::log_line("[t] one");
    GetParam().move(log_file());
    tessary::core::log_line("[t] two");
    EXPECT_EQ(read_file(log_file()), "[t] two\n") << "round " << round;
    if (*GetParam().left_behind != '\0') {
      EXPECT_EQ(read_file(log_file().parent_path().parent_path() / "moved"), GetParam().left_behind);
    }
    fs::remove_all(log_file().parent_path().parent_path() / "moved");
    fs::remove(log_file());
  }
}

#ifdef _WIN32
// On Windows the way that frees the open file's name: its folder moved away.
INSTANTIATE_TEST_SUITE_P(
    Ways, LogMovedAway,
    ::testing::Values(MoveCase{
        "folder_renamed",
        [](const fs::path& log) { fs::rename(log.parent_path(), log.parent_path().parent_path() / "moved"); }, ""}),
    tessary::testing::CaseName{});
#else
INSTANTIATE_TEST_SUITE_P(
    Ways, LogMovedAway,
    ::testing::Values(
        MoveCase{"deleted", [](const fs::path& log) { fs::remove(log); }, ""},
        MoveCase{"renamed", [](const fs::path& log) { fs::rename(log, log.parent_path().parent_path() / "moved"); },
                 "[t] one\n"},
        MoveCase{"replaced",
                 [](const fs::path& log) {
                   write_file(log.parent_path() / "other", "");
                   fs::rename(log.parent_path() / "other", log);
                 },
                 ""},
        MoveCase{"hard_link_then_deleted",
                 [](const fs::path& log) {
                   fs::create_hard_link(log, log.parent_path().parent_path() / "moved");
                   fs::remove(log);
                 },
                 "[t] one\n"},
        MoveCase{"folder_renamed",
                 [](const fs::path& log) { fs::rename(log.parent_path(), log.parent_path().parent_path() / "moved"); },
                 ""}),
    tessary::testing::CaseName{});
#endif

// --- the cap on a line's length

constexpr std::size_t kCap = tessary::core::kMaxLogLineBytes;

TEST(LogCap, IsSixtyFourKibibytes) { EXPECT_EQ(kCap, std::size_t{64} << 10); }

// The mark that ends a line of `n` bytes that was cut.
std::string cut_mark(std::size_t n) { return fmt::format("\u2026 ({} bytes)", n); }

struct CapCase {
  const char* name;
  std::string text;
  // The line as written; empty: the text with the default prefix.
  std::string line;
};

class LogCapOfALine : public LoggingTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(LogCapOfALine, SameInTheFileAndTheEvent) {
  tessary::core::log_line(GetParam().text);
  tessary::core::log_line_owned(GetParam().text);
  const std::string& line = GetParam().line;
  EXPECT_EQ(read_file(log_file()), line + "\n" + line + "\n");
  EXPECT_EQ(sink().take(), (std::vector<std::string>{line, line}));
}

std::string filled(std::size_t size, char c = 'x') { return "[t] " + std::string(size - 4, c); }

std::string cut_line(std::string line) {
  const std::string mark = cut_mark(line.size());
  line.resize(kCap - mark.size());
  return line + mark;
}

// A line cut before a character of 3 bytes that would straddle the cut.
std::string cut_before_a_character() {
  const std::size_t cut = kCap - cut_mark(kCap + 100).size();
  return "[t] " + std::string(cut - 5, 'x') + "\u20ac" + std::string(kCap + 100 - cut - 2, 'y');
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, LogCapOfALine,
    ::testing::Values(CapCase{"at_the_cap", filled(kCap), filled(kCap)},
                      CapCase{"one_past_the_cap", filled(kCap + 1), cut_line(filled(kCap + 1))},
                      CapCase{"escapes_count", "[t] " + std::string(kCap / 2, '\x1b'),
                              cut_line("[t] " + tessary::base::escape_controls(std::string(kCap / 2, '\x1b')))},
                      CapCase{"cut_at_a_characters_start", cut_before_a_character(),
                              cut_before_a_character().substr(0, kCap - cut_mark(kCap + 100).size() - 1) +
                                  cut_mark(kCap + 100)}),
    tessary::testing::CaseName{});

// A 10 MB value, as a feed body or a reply may hold: the line is cut to its
// cap, and the secrets of the request in flight are masked before the cut,
// the one at the cut too.
TEST_F(LoggingTest, ATenMegabyteValueGivesACappedLineWithItsSecretsMasked) {
  const std::string secret = "hunter2-s3cr3t";
  const tessary::core::SecretTextScope scope(secret);
  std::string value = "{\"echo\":\"" + secret + "\",\"body\":\"";
  const std::size_t prefix = std::string("[launcher.api] response body=").size();
  // The secret stands across where the line is cut.
  value += std::string(kCap - prefix - value.size() - 30, 'a') + secret + "\u2026";
  value += std::string(std::size_t{10} << 20, 'b') + secret + "\"}";
  tessary::core::log_line("[launcher.api] response body=" + value);
  const std::vector<std::string> lines = lines_of(read_file(log_file()));
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  EXPECT_EQ(line.size(), kCap);
  const std::size_t masked_size = prefix + value.size() - 3 * (secret.size() - 3);
  EXPECT_TRUE(line.ends_with(cut_mark(masked_size))) << line.substr(line.size() - 40);
  EXPECT_TRUE(line.starts_with("[launcher.api] response body={\"echo\":\"***\",\"body\":\"aaa"));
  EXPECT_EQ(line.find("hunter"), std::string::npos);
  EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
  EXPECT_NE(line.find("aaa***"), std::string::npos);
  EXPECT_EQ(sink().take(), std::vector<std::string>{line});
}

// --- rotation: a log that a line would take past the limit is moved aside

constexpr std::uint64_t kLimit = tessary::core::kLauncherLogRotateBytes;

TEST(LogRotation, TheLimitIsSixteenMebibytes) { EXPECT_EQ(kLimit, std::uint64_t{16} << 20); }

struct StartCase {
  const char* name;
  // The size of the log left by an earlier run; none: no log.
  std::optional<std::uint64_t> left;
  bool rotated;
};

class LogAtStart : public LoggingTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LogAtStart, AFullLogIsMovedAsideByTheFirstLine) {
  const StartCase& c = GetParam();
  const fs::path older = log_file().string() + ".1";
  write_file(older, "two runs ago\n");
  if (c.left) {
    write_file(log_file(), "last run\n");
    fs::resize_file(log_file(), *c.left);
  }
  ASSERT_TRUE(tessary::core::append_launcher_log("[t] first"));
  if (c.rotated) {
    EXPECT_EQ(read_file(log_file()), "[t] first\n");
    EXPECT_EQ(fs::file_size(older), *c.left);
  } else {
    EXPECT_EQ(fs::file_size(log_file()), c.left.value_or(0) + 10);
    EXPECT_EQ(read_file(older), "two runs ago\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogAtStart,
                         ::testing::Values(StartCase{"none", std::nullopt, false}, StartCase{"small", 100, false},
                                           StartCase{"line_fits_exactly", kLimit - 10, false},
                                           StartCase{"line_would_pass", kLimit - 9, true},
                                           StartCase{"far_past", 5 * kLimit, true}),
                         tessary::testing::CaseName{});

// The size is counted as lines are written: the line that would pass the
// limit starts the new file, and every line is in one of the two files.
TEST_F(LoggingTest, TheLogIsMovedAsideWhenALineWouldPassTheLimit) {
  // 16 KiB with its newline: a thousand lines reach the limit (under wine
  // each line's look at the file's name takes milliseconds).
  const std::string line(16 * 1024 - 1, 'x');
  for (std::uint64_t i = 0; i < kLimit / (16 * 1024); ++i) ASSERT_TRUE(tessary::core::append_launcher_log(line));
  EXPECT_EQ(fs::file_size(log_file()), kLimit);
  EXPECT_FALSE(fs::exists(log_file().string() + ".1"));
  ASSERT_TRUE(tessary::core::append_launcher_log("[t] next"));
  EXPECT_EQ(fs::file_size(log_file().string() + ".1"), kLimit);
  EXPECT_EQ(read_file(log_file()), "[t] next\n");
}

// A folder where the full log would go is moved aside, with what it holds,
// and the log rotates as ever: it never grows past its limit.
TEST_F(LoggingTest, AFolderAtTheOlderLogsNameIsMovedAsideAndTheLogRotates) {
  const fs::path older = log_file().string() + ".1";
  fs::create_directories(older / "inside");
  write_file(older / "inside" / "kept.txt", "kept");
  write_file(log_file(), "last run\n");
  fs::resize_file(log_file(), kLimit);
  ASSERT_TRUE(tessary::core::append_launcher_log("[t] first"));
  EXPECT_EQ(read_file(log_file()), "[t] first\n");
  EXPECT_TRUE(fs::is_regular_file(older));
  EXPECT_EQ(fs::file_size(older), kLimit);
  std::vector<fs::path> moved;
  for (const auto& entry : fs::directory_iterator(log_file().parent_path())) {
    if (entry.path().filename().string().starts_with("launcher.log.1.moved-")) moved.push_back(entry.path());
  }
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(read_file(moved[0] / "inside" / "kept.txt"), "kept");
}

// Threads write their lines to the file without waiting for each other;
// when the log passes its limit meanwhile, it is moved aside once and every
// line is whole in one of the two files, and in one only.
TEST_F(LoggingTest, ThreadsLoggingPastTheLimitLoseAndMixNothing) {
  constexpr int kThreads = 8;
  const int lines_each = static_cast<int>(kLimit / (16 * 1024) / kThreads) + 8;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, lines_each] {
      for (int i = 0; i < lines_each; ++i) {
        std::string line = "[t] thread=" + std::to_string(t) + " line=" + std::to_string(i) + " ";
        line.resize(16 * 1024 - 1, 'x');
        // The file's side of log_line, without 17 MB on standard error.
        ASSERT_TRUE(tessary::core::append_launcher_log(line));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each line whole: its head, then nothing but its filling. (std::regex
  // recurses once a character over the filling, more than the 1 MiB stack of
  // a Windows main thread holds.)
  const std::regex head(R"(\[t\] thread=(\d) line=(\d+) )");
  std::set<std::pair<int, int>> seen;
  std::size_t count = 0;
  for (const fs::path& file : {fs::path(log_file().string() + ".1"), log_file()}) {
    ASSERT_TRUE(fs::exists(file)) << file;
    for (const auto& line : lines_of(read_file(file))) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(line.cbegin(),
                                    line.cbegin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(line.size(), 64)),
                                    m, head, std::regex_constants::match_continuous))
          << file << ": " << line.substr(0, 60);
      ASSERT_EQ(line.find_first_not_of('x', static_cast<std::size_t>(m.length(0))), std::string::npos)
          << file << ": " << line.substr(0, 60);
      ASSERT_EQ(line.size(), 16u * 1024 - 1);
      seen.emplace(std::stoi(m[1]), std::stoi(m[2]));
      ++count;
    }
  }
  EXPECT_EQ(count, static_cast<std::size_t>(kThreads * lines_each));
  EXPECT_EQ(seen.size(), count);
  EXPECT_LE(fs::file_size(log_file().string() + ".1"), kLimit);
}

#ifndef _WIN32
// The debug console follows the log by its name with `tail -F`: after the
// log was moved aside it goes on with the new file (the Linux console; the
// Windows one is PowerShell's Get-Content -Wait).
TEST_F(LoggingTest, AReaderFollowingTheNameGoesOnWithTheNewFile) {
  ASSERT_TRUE(tessary::core::append_launcher_log("[t] start"));
  tessary::testing::PipedChild tail("/usr/bin/tail", {"-n", "0", "-F", "-s", "0.1", log_file().string()}, {},
                                    tmp_ / "tail-stderr.txt");
  // Once tail reads the file it shows each new line.
  bool following = false;
  for (int i = 0; i < 100 && !following; ++i) {
    ASSERT_TRUE(tessary::core::append_launcher_log("[t] ready"));
    following = tail.read_line(std::chrono::milliseconds(100)) == "[t] ready";
  }
  ASSERT_TRUE(following);
  const std::string chunk(256 * 1024 - 1, 'x');
  for (std::uint64_t written = 0; written <= kLimit; written += chunk.size() + 1) {
    ASSERT_TRUE(tessary::core::append_launcher_log(chunk));
  }
  ASSERT_TRUE(fs::exists(log_file().string() + ".1"));
  ASSERT_TRUE(tessary::core::append_launcher_log("[t] after the move"));
  bool seen = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen && std::chrono::steady_clock::now() < give_up) {
    auto shown = tail.read_line(std::chrono::milliseconds(500));
    seen = shown == "[t] after the move";
  }
  EXPECT_TRUE(seen) << read_file(tmp_ / "tail-stderr.txt");
  EXPECT_LE(fs::file_size(log_file().string() + ".1"), kLimit);
  EXPECT_LT(fs::file_size(log_file()), kLimit / 2);
}

#endif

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
#ifdef _WIN32
  const int opening_a_folder = 5;  // ERROR_ACCESS_DENIED
#else
  const int opening_a_folder = 21;  // EISDIR
#endif
  EXPECT_EQ(appended.error().chain(),
            "failed to open " + log_file().string() + ": " + tessary::platform::os_error(opening_a_folder).message());
  tessary::core::log_line("[t] goes on");
  EXPECT_EQ(sink().take(), std::vector<std::string>{"[t] goes on"});
}

#ifndef _WIN32
// --- child processes, each with a home folder of its own (the probe is a
// Linux program, and its standard error is broken by Linux means)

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

struct ConcurrentCase {
  const char* name;
  // The probe's way of logging ("threads": a write a line, "batches": lines
  // gathered tens of KiB a write) and what its standard error is.
  const char* way;
  tessary::testing::ChildStderr stderr_mode;
  const char* filler;
};

class LoggingConcurrent : public LoggingTest, public ::testing::WithParamInterface<ConcurrentCase> {};

// Every line reaches both outputs whole, however many threads write at once;
// on a pipe that stays full a write of more than the pipe takes at once goes
// in pieces, which the writes of other threads must not come between.
TEST_P(LoggingConcurrent, LinesNeverMix) {
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  const auto err = tmp_ / "stderr.txt";
  auto exit = run_probe(tmp_ / "home", {GetParam().way, std::to_string(kThreads), std::to_string(kLines)},
                        GetParam().stderr_mode, err);
  ASSERT_TRUE(exit.exited);
  ASSERT_EQ(exit.code, 0);

  const std::regex whole(fmt::format(R"(\[probe\] thread=(\d) line=(\d+) (?:{}){{100}})", GetParam().filler));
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

INSTANTIATE_TEST_SUITE_P(
    Ways, LoggingConcurrent,
    ::testing::Values(ConcurrentCase{"lines_to_a_file", "threads", tessary::testing::ChildStderr::ToFile, "x"},
                      ConcurrentCase{"lines_to_a_full_pipe", "threads", tessary::testing::ChildStderr::SlowPipe, "x"},
                      ConcurrentCase{"batches_to_a_file", "batches", tessary::testing::ChildStderr::ToFile, "Ж"},
                      ConcurrentCase{"batches_to_a_full_pipe", "batches", tessary::testing::ChildStderr::SlowPipe,
                                     "Ж"}),
    tessary::testing::CaseName{});

#endif

}  // namespace
