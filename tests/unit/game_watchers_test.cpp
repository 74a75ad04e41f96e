#include "launch/game_watchers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game_process.hpp"
#include "support/case_name.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;
using Lines = std::vector<std::string>;

namespace {

// --- lines

struct SplitCase {
  std::string name;
  std::vector<std::string> chunks;
  Lines expected;
  std::size_t cap = launch::kMaxGameLineBytes;
};

class Splitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitter, CutsTheStreamIntoLines) {
  launch::LineSplitter splitter(GetParam().cap);
  Lines lines;
  auto sink = [&lines](std::string_view line) { lines.emplace_back(line); };
  for (const std::string& chunk : GetParam().chunks) splitter.feed(chunk, sink);
  splitter.finish(sink);
  EXPECT_EQ(lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Splitter,
    ::testing::Values(SplitCase{"CrLf", {"abc\r\n"}, {"abc"}}, SplitCase{"LoneCrStays", {"a\rb\n"}, {"a\rb"}},
                      SplitCase{"NoFinalNewline", {"one\ntwo"}, {"one", "two"}},
                      SplitCase{"EmptyLines", {"\n\r\n\n"}, {"", "", ""}},
                      SplitCase{"SplitAcrossReads", {"ab", "c\r", "\nd", "ef\n"}, {"abc", "def"}},
                      SplitCase{"NothingAtAll", {}, {}},
                      SplitCase{"LongLineInPieces", {"abcdefghij\n"}, {"abcd", "efgh", "ij"}, 4},
                      SplitCase{"PieceCutBeforeAMultiByteCharacter", {"ab\xc3\xa9z\n"}, {"ab", "\xc3\xa9z"}, 3}),
    tessary::testing::CaseName());

TEST(Splitter, ALineOfTwoMebibytesComesInPiecesOfOneMebibyte) {
  launch::LineSplitter splitter;
  std::vector<std::size_t> sizes;
  auto sink = [&sizes](std::string_view line) { sizes.push_back(line.size()); };
  const std::string line(std::size_t{2} << 20, 'x');
  for (std::size_t at = 0; at < line.size(); at += launch::kPipeBufferBytes) {
    splitter.feed(std::string_view(line).substr(at, launch::kPipeBufferBytes), sink);
  }
  splitter.feed("\nafter\n", sink);
  splitter.finish(sink);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{std::size_t{1} << 20, std::size_t{1} << 20, 5}));
}

// --- the pump over a real pipe

TEST(Pump, LogsEachValidLineWithItsTagAndDropsOthers) {
  tessary::testing::LogCapture log;
  auto started =
      platform::spawn_piped({"/bin/sh", {"-c", R"(printf 'abc\r\n\nbad \377\376\nafter\nlast')"}}, log.home());
  ASSERT_TRUE(started) << started.error().message();
  launch::pump_game_output(*started->standard_output, launch::kStdoutTag);
  ASSERT_TRUE(started->process->wait());
  EXPECT_EQ(log.lines_with("[minecraft.stdout]"), (Lines{"[minecraft.stdout] abc", "[minecraft.stdout] ",
                                                         "[minecraft.stdout] after", "[minecraft.stdout] last"}));
}

TEST(Pump, MasksTheLaunchsTokenInEveryLineAndTellsTheWatch) {
  tessary::testing::LogCapture log;
  auto started = platform::spawn_piped(
      {"/bin/sh", {"-c", R"(printf '(Session ID is token:tok-9)\ntok-9 and tok-9 again\nno secret\n\n')"}}, log.home());
  ASSERT_TRUE(started) << started.error().message();
  launch::GameStartWatch watch;
  launch::pump_game_output(*started->standard_output, launch::kStdoutTag, "tok-9", &watch);
  ASSERT_TRUE(started->process->wait());
  EXPECT_EQ(log.lines_with("[minecraft.stdout]"),
            (Lines{"[minecraft.stdout] (Session ID is token:***)", "[minecraft.stdout] *** and *** again",
                   "[minecraft.stdout] no secret", "[minecraft.stdout] "}));
  // The last line that is not blank, and the end of this output.
  EXPECT_EQ(watch.last_line(launch::kStdoutTag), "no secret");
  EXPECT_EQ(watch.last_line(launch::kStderrTag), "");
  watch.output_ended(launch::kStderrTag);
  const auto before = std::chrono::steady_clock::now();
  watch.wait_for_outputs(std::chrono::seconds(5));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(GameStartWatch, TheWaiterHoldsItsEndWorkUntilTheVerdict) {
  launch::GameStartWatch watch;
  EXPECT_FALSE(watch.wait_for_end(std::chrono::milliseconds(10)));
  watch.process_ended(platform::ExitStatus{true, 1});
  const auto ended = watch.wait_for_end(std::chrono::seconds(1));
  ASSERT_TRUE(ended && ended->status);
  EXPECT_EQ(*ended->status, (platform::ExitStatus{true, 1}));
  watch.decide(false);
  EXPECT_FALSE(watch.wait_for_verdict());
}

// --- how a process ended

struct ExitCase {
  std::string name;
  std::string script;
  std::string expected;
};

class ExitText : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitText, TellsHowTheProcessEnded) {
  tessary::testing::TempDir dir;
  auto started = platform::spawn_piped({"/bin/sh", {"-c", GetParam().script}}, dir.path());
  ASSERT_TRUE(started) << started.error().message();
  auto status = started->process->wait();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(platform::exit_status_text(*status), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ExitText,
                         ::testing::Values(ExitCase{"Zero", "exit 0", "exit code: 0"},
                                           ExitCase{"Three", "exit 3", "exit code: 3"},
                                           ExitCase{"Killed", "kill -KILL $$", "signal: 9 (SIGKILL)"}),
                         tessary::testing::CaseName());

TEST(ExitText, ACoreDumpIsSaid) {
  EXPECT_EQ(platform::exit_status_text({false, 11, true}), "signal: 11 (SIGSEGV) (core dumped)");
}

TEST(SpawnPiped, RunsInTheWorkingFolderWithOnlyTheStandardDescriptors) {
  tessary::testing::TempDir dir;
  auto started =
      platform::spawn_piped({"/bin/sh", {"-c", "pwd; ls /proc/self/fd | wc -l; read x || echo no-input"}}, dir.path());
  ASSERT_TRUE(started);
  std::string out;
  char buffer[256];
  while (true) {
    auto n = started->standard_output->read(buffer, sizeof buffer);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  ASSERT_TRUE(started->process->wait());
  // pwd, then the descriptors of `ls` (0, 1, 2 and the one it reads the folder with).
  EXPECT_EQ(out, std::filesystem::canonical(dir.path()).string() + "\n4\nno-input\n");
}

TEST(SpawnPiped, AProgramThatIsMissingFails) {
  tessary::testing::TempDir dir;
  auto started = platform::spawn_piped({"/nonexistent/java", {}}, dir.path());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "No such file or directory (os error 2)");
}

}  // namespace
