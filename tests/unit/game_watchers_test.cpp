/*
 * Follows a game process from its raw output to the log line and the exit text. The splitter cuts
 * chunks into lines, the pump reads a pipe through to its end, masks the launch's token, logs
 * valid lines and informs the watch, and the watch passes the last line, the end and the verdict
 * between those who wait. The pump tests run real child processes, with a shell or cat on one side
 * and a helper program on Windows. They drain the output before they wait for the process.
 */
#include "launch/game_watchers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game_process.hpp"
#include "platform/os_error.hpp"
#include "support/case_name.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// --- lines

struct SplitCase {
  std::string name;
  // Each chunk is fed on its own, so a row can place the boundary between two reads anywhere, even
  // inside a CR LF pair.
  std::vector<std::string> chunks;
  Lines expected;
  // Rows that give no cap run with the one the game's output gets.
  std::size_t cap = launch::kMaxGameLineBytes;
};

class Splitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitter, CutsTheStreamIntoLines) {
  launch::LineSplitter splitter(GetParam().cap);
  Lines lines;
  // The sink is handed a view, so it copies the text to keep it beyond the call.
  auto sink = [&lines](std::string_view line) { lines.emplace_back(line); };
  for (const std::string& chunk : GetParam().chunks) splitter.feed(chunk, sink);
  // Hands out a last line that has no line break; without it the row "one\ntwo" would lose "two".
  splitter.finish(sink);
  EXPECT_EQ(lines, GetParam().expected);
}

// A CR is dropped only in front of LF, even when the LF comes with the next chunk. With a cap of
// 4, ten letters give pieces of 4, 4 and 2. With a cap of 3, a cut after three bytes would halve
// the two-byte character, so the first piece ends early at "ab" and the character opens the next
// one.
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
  // Fed in portions of the pipe buffer's size, so a piece has to build up over many calls.
  for (std::size_t at = 0; at < line.size(); at += launch::kPipeBufferBytes) {
    splitter.feed(std::string_view(line).substr(at, launch::kPipeBufferBytes), sink);
  }
  // The line break right after the second full piece must not add an empty line; the next size is
  // the 5 of "after".
  splitter.feed("\nafter\n", sink);
  splitter.finish(sink);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{std::size_t{1} << 20, std::size_t{1} << 20, 5}));
}

// --- the pump over a real pipe

TEST(Pump, LogsEachValidLineWithItsTagAndDropsOthers) {
  tessary::testing::LogCapture log;
#ifdef _WIN32
  auto started = platform::spawn_piped(
      {tessary::testing::child_helper(), {"out-hex", tessary::testing::hex_of("abc\r\n\nbad \377\376\nafter\nlast")}},
      log.home());
#else
  auto started =
      platform::spawn_piped({"/bin/sh", {"-c", R"(printf 'abc\r\n\nbad \377\376\nafter\nlast')"}}, log.home());
#endif
  ASSERT_TRUE(started) << started.error().message();
  // Read first, wait second: a child that fills the pipe blocks until someone reads, so waiting
  // first could hang both sides.
  launch::pump_game_output(*started->standard_output, launch::kStdoutTag);
  ASSERT_TRUE(started->process->wait());
  // The empty line is logged with its tag alone, the line with bytes 377 and 376 is dropped as it
  // is not valid UTF-8, and "last" arrives without a line break.
  EXPECT_EQ(log.lines_with("[minecraft.stdout]"), (Lines{"[minecraft.stdout] abc", "[minecraft.stdout] ",
                                                         "[minecraft.stdout] after", "[minecraft.stdout] last"}));
}

TEST(Pump, MasksTheLaunchsTokenInEveryLineAndTellsTheWatch) {
  tessary::testing::LogCapture log;
#ifdef _WIN32
  auto started = platform::spawn_piped(
      {tessary::testing::child_helper(),
       {"out-hex", tessary::testing::hex_of("(Session ID is token:tok-9)\ntok-9 and tok-9 again\nno secret\n\n")}},
      log.home());
#else
  auto started = platform::spawn_piped(
      {"/bin/sh", {"-c", R"(printf '(Session ID is token:tok-9)\ntok-9 and tok-9 again\nno secret\n\n')"}}, log.home());
#endif
  ASSERT_TRUE(started) << started.error().message();
  launch::GameStartWatch watch;
  // The token is masked wherever it occurs, so the second line needs two replacements.
  launch::pump_game_output(*started->standard_output, launch::kStdoutTag, "tok-9", &watch);
  ASSERT_TRUE(started->process->wait());
  EXPECT_EQ(log.lines_with("[minecraft.stdout]"),
            (Lines{"[minecraft.stdout] (Session ID is token:***)", "[minecraft.stdout] *** and *** again",
                   "[minecraft.stdout] no secret", "[minecraft.stdout] "}));
  // The last line that is not blank, and the end of this output.
  EXPECT_EQ(watch.last_line(launch::kStdoutTag), "no secret");
  // Nothing was pumped under this tag, so its last line is empty rather than borrowed from the
  // other output.
  EXPECT_EQ(watch.last_line(launch::kStderrTag), "");
  // Reported by hand because no pump runs for this output; the pump above has already reported the
  // end of its own.
  watch.output_ended(launch::kStderrTag);
  const auto before = std::chrono::steady_clock::now();
  // Both outputs have ended, so the wait returns at once: only a wait that
  // ran out its limit comes near it.
  watch.wait_for_outputs(std::chrono::seconds(120));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

// The game's output as a real pipe gives it, with the launch's token in it:
// also split by a line break or %-encoded, it is never logged.
struct TokenCase {
  std::string name;
  std::string output;
  // Must not be empty, since its last element is also what the watch has to return.
  Lines logged;
};

class PumpToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(PumpToken, IsMaskedInEveryFormAndAcrossLines) {
  tessary::testing::LogCapture log;
#ifdef _WIN32
  auto started = platform::spawn_piped(
      {tessary::testing::child_helper(), {"out-hex", tessary::testing::hex_of(GetParam().output)}}, log.home());
#else
  // The text goes in as an argument and is printed with %s, so its backslashes and percent signs
  // reach the pipe unchanged. The extra "sh" fills $0 and makes the text $1.
  auto started = platform::spawn_piped({"/bin/sh", {"-c", R"(printf '%s' "$1")", "sh", GetParam().output}}, log.home());
#endif
  ASSERT_TRUE(started) << started.error().message();
  launch::GameStartWatch watch;
  launch::pump_game_output(*started->standard_output, launch::kStdoutTag, "tok/42+x", &watch);
  ASSERT_TRUE(started->process->wait());
  Lines logged;
  // The tag with its brackets and the blank after it take 19 characters.
  for (const std::string& line : log.lines_with("[minecraft.stdout] ")) logged.push_back(line.substr(19));
  EXPECT_EQ(logged, GetParam().logged);
  // The watch has to hold the masked text too, not the raw line.
  EXPECT_EQ(watch.last_line(launch::kStdoutTag), GetParam().logged.back());
}

// With the token tok/42+x, a line that ends in tok/4 may hold its start; the next line begins with
// 2+x, so both parts are masked. Encoded forms count in either letter case, and the text around
// the token stays, as in &v=1. In the last row the output ends after tok/, the token is never
// completed, and the line is logged as it came.
INSTANTIATE_TEST_SUITE_P(
    Outputs, PumpToken,
    ::testing::Values(TokenCase{"whole", "Session: tok/42+x\nend\n", {"Session: ***", "end"}},
                      TokenCase{"split_over_two_lines", "Session: tok/4\n2+x end\n", {"Session: ***", "*** end"}},
                      TokenCase{"split_over_crlf", "Session: tok/\r\n42+x\r\n", {"Session: ***", "***"}},
                      TokenCase{"percent_encoded", "GET /join?t=tok%2F42%2Bx&v=1\n", {"GET /join?t=***&v=1"}},
                      TokenCase{"percent_encoded_lower_case_and_split", "t=tok%2f4\n2%2bx\n", {"t=***", "***"}},
                      TokenCase{"a_start_that_ends_the_output", "one\nlast tok/", {"one", "last tok/"}}),
    tessary::testing::CaseName{});

#ifndef _WIN32
// A line longer than the game's cap comes in 1 MiB pieces: a token at the cut
// between two pieces is masked in both.
TEST(Pump, MasksATokenAtTheCutBetweenTwoPieces) {
  tessary::testing::LogCapture log;
  const fs::path output = log.home() / "output.txt";
  // The four characters tok/ fill the first piece exactly to the cap, so the second one begins
  // with 42+x.
  tessary::testing::write_file(output, std::string(launch::kMaxGameLineBytes - 4, 'x') + "tok/42+x tail\n");
  auto started = platform::spawn_piped({"/bin/cat", {output.string()}}, log.home());
  ASSERT_TRUE(started) << started.error().message();
  launch::GameStartWatch watch;
  launch::pump_game_output(*started->standard_output, launch::kStdoutTag, "tok/42+x", &watch);
  ASSERT_TRUE(started->process->wait());
  EXPECT_EQ(watch.last_line(launch::kStdoutTag), "*** tail");
  // Looks through the whole log and not just the tagged lines, so no other message may carry the
  // first half either.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("tok/"), std::string::npos);
}
#endif

TEST(GameStartWatch, TheWaiterHoldsItsEndWorkUntilTheVerdict) {
  launch::GameStartWatch watch;
  // Nothing has ended yet, so the wait runs out its limit and returns nothing.
  EXPECT_FALSE(watch.wait_for_end(std::chrono::milliseconds(10)));
  watch.process_ended(platform::ExitStatus{true, 1});
  const auto ended = watch.wait_for_end(std::chrono::seconds(1));
  // Two levels are checked: that an end was reported at all, and that it came with a status.
  ASSERT_TRUE(ended && ended->status);
  EXPECT_EQ(*ended->status, (platform::ExitStatus{true, 1}));
  // Decided before anyone waits: the watch keeps the verdict, so a late waiter gets it at once.
  // This is also why one thread is enough here.
  watch.decide(false);
  EXPECT_FALSE(watch.wait_for_verdict());
}

// --- how a process ended

// Each row in the two systems' words: a Linux process may end by a signal; a
// Windows one always has an exit code, an exception's status among them.
struct ExitCase {
  std::string name;
  std::string script;
  std::string expected;
  // Text for the helper program, in decimal or hex; the script above is for the shell.
  std::string windows_code;
  std::string windows_expected;
};

class ExitText : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitText, TellsHowTheProcessEnded) {
  tessary::testing::TempDir dir;
#ifdef _WIN32
  auto started = platform::spawn_piped({tessary::testing::child_helper(), {"exit", GetParam().windows_code}}, dir.path());
  const std::string expected = GetParam().windows_expected;
#else
  auto started = platform::spawn_piped({"/bin/sh", {"-c", GetParam().script}}, dir.path());
  const std::string expected = GetParam().expected;
#endif
  ASSERT_TRUE(started) << started.error().message();
  auto status = started->process->wait();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(platform::exit_status_text(*status), expected);
}

// In the shell $$ is its own process id, so it kills itself and ends by signal 9 without an exit
// code. On the Windows side small codes are written in decimal and the exception status in hex.
INSTANTIATE_TEST_SUITE_P(Table, ExitText,
                         ::testing::Values(ExitCase{"Zero", "exit 0", "exit code: 0", "0", "exit code: 0"},
                                           ExitCase{"Three", "exit 3", "exit code: 3", "3", "exit code: 3"},
                                           ExitCase{"Killed", "kill -KILL $$", "signal: 9 (SIGKILL)", "0xC0000005",
                                                    "exit code: 0xc0000005"}),
                         tessary::testing::CaseName());

// Uses statuses built by hand, so no process has to crash and nothing depends on the machine's
// core dump settings.
TEST(ExitText, ACoreDumpIsSaid) {
#ifdef _WIN32
  // No signal ends a Windows process: the status of the exception that ended it is its exit code.
  EXPECT_EQ(platform::exit_status_text({true, static_cast<int>(0xC00000FDu)}), "exit code: 0xc00000fd");
#else
  EXPECT_EQ(platform::exit_status_text({false, 11, true}), "signal: 11 (SIGSEGV) (core dumped)");
#endif
}

TEST(SpawnPiped, RunsInTheWorkingFolderWithOnlyTheStandardDescriptors) {
  tessary::testing::TempDir dir;
#ifdef _WIN32
  // The folder it runs in; which handles it gets is tests/windows' business.
  auto started = platform::spawn_piped({tessary::testing::child_helper(), {"cwd"}}, dir.path());
#else
  // /proc/self is the ls process itself, so the count shows what a child inherits: a descriptor
  // leaked by the test program would raise it above 4. The read fails at once because standard
  // input has nothing to give, and the echo records that.
  auto started =
      platform::spawn_piped({"/bin/sh", {"-c", "pwd; ls /proc/self/fd | wc -l; read x || echo no-input"}}, dir.path());
#endif
  ASSERT_TRUE(started);
  std::string out;
  char buffer[256];
  // One read may return just part of the output, so the parts are joined until a read of 0 bytes
  // marks the end.
  while (true) {
    auto n = started->standard_output->read(buffer, sizeof buffer);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    out.append(buffer, *n);
  }
  ASSERT_TRUE(started->process->wait());
#ifdef _WIN32
  // canonical() resolves links in the temporary path, so the expected text names the real folder.
  EXPECT_EQ(out, std::filesystem::canonical(dir.path()).string() + "\n");
#else
  // pwd, then the descriptors of `ls` (0, 1, 2 and the one it reads the folder with).
  EXPECT_EQ(out, std::filesystem::canonical(dir.path()).string() + "\n4\nno-input\n");
#endif
}

TEST(SpawnPiped, AProgramThatIsMissingFails) {
  tessary::testing::TempDir dir;
  auto started = platform::spawn_piped({(dir.path() / "nonexistent" / "java").string(), {}}, dir.path());
  // The failure has to come from the start itself, not later as an exit code of a child that could
  // not run the program.
  ASSERT_FALSE(started);
  // The system's "file not found", in its words.
  EXPECT_EQ(started.error().message(), platform::os_error(2).message());
}

}  // namespace
