/*
 * Pins how text in .env syntax becomes key and value entries, and how a start folder leads to the
 * file that is read. The parsing table goes through one parameterised test, which compares whole
 * entry lists, so order and repeated keys count as much as values. The two search tests split the
 * job: one works on path text alone, the other builds a real folder tree and asks for the nearest
 * file.
 */
#include "core/env_file.hpp"

#include <gtest/gtest.h>

#include "support/case_name.hpp"
#include "support/temp_dir.hpp"

using tessary::core::EnvEntry;
using tessary::testing::TempDir;
using tessary::testing::write_file;

using namespace tessary;

namespace {

struct ParseCase {
  const char* name;
  std::string text;
  // Expected in the order of the text; an entry too many fails the row just as a missing one does.
  std::vector<core::EnvEntry> entries;
};

class EnvFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(EnvFileParse, Entries) { EXPECT_EQ(tessary::core::parse_env_text(GetParam().text), GetParam().entries); }

// A # opens a comment after a blank but not inside or at the start of a value, so B=a#b and C=#x
// stay whole. In double quotes an unknown escape keeps its backslash: \q stays \q. An unclosed
// quote costs its own line, and reading resumes on the next. The NUL row passes its length, 11,
// because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Syntax, EnvFileParse,
    ::testing::Values(ParseCase{"plain", "A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
                      ParseCase{"no_final_newline", "A=1", {{"A", "1"}}},
                      ParseCase{"crlf", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
                      ParseCase{"bom",
                                "\xEF\xBB\xBF"
                                "A=1\n",
                                {{"A", "1"}}},
                      ParseCase{"comments_and_blank_lines", "# a comment\n\n   # indented\nA=1\n\t\n", {{"A", "1"}}},
                      ParseCase{"blanks_around_equals", "  A  =  1  \n", {{"A", "1"}}},
                      ParseCase{"export_prefix", "export A=1\nexport\tB=2\n", {{"A", "1"}, {"B", "2"}}},
                      ParseCase{"key_named_export", "export=1\nexported=2\n", {{"export", "1"}, {"exported", "2"}}},
                      ParseCase{"inline_comment", "A=1 # note\nB=a#b\nC=#x\n", {{"A", "1"}, {"B", "a#b"}, {"C", "#x"}}},
                      ParseCase{"empty_value", "A=\nB=   \n", {{"A", ""}, {"B", ""}}},
                      ParseCase{"single_quotes_literal", "A='x \\n $B # y'\n", {{"A", "x \\n $B # y"}}},
                      ParseCase{"double_quote_escapes",
                                R"(A="a\nb\t\"c\"\\ \$d \q")"
                                "\n",
                                {{"A", "a\nb\t\"c\"\\ $d \\q"}}},
                      ParseCase{"quoted_then_comment", "A=\"x\"  # note\nB='y'\n", {{"A", "x"}, {"B", "y"}}},
                      ParseCase{"multi_line_quoted", "A=\"one\ntwo\"\nB=3\n", {{"A", "one\ntwo"}, {"B", "3"}}},
                      ParseCase{"no_expansion", "A=${HOME}/x\n", {{"A", "${HOME}/x"}}},
                      ParseCase{"equals_in_value", "A=x=y==\n", {{"A", "x=y=="}}},
                      ParseCase{"key_with_dot_digits", "A.b_2=1\n", {{"A.b_2", "1"}}},
                      ParseCase{"repeated_key_kept_in_order", "A=1\nA=2\n", {{"A", "1"}, {"A", "2"}}},
                      // Bad lines are skipped, the rest counts.
                      ParseCase{"bad_lines_skipped",
                                "JUST_A_KEY\n=novalue\n1A=x\nA-B=1\nA=\"open\nB='x' trailing\nGOOD=yes\n",
                                {{"GOOD", "yes"}}},
                      ParseCase{"invalid_utf8_value_skipped", "A=\xff\xfe\nB=ok\n", {{"B", "ok"}}},
                      ParseCase{"nul_in_value_skipped", std::string("A=x\0y\nB=ok\n", 11), {{"B", "ok"}}}),
    tessary::testing::CaseName{});

TEST(EnvFileCandidates, FolderAndFourParentsAtMost) {
  using P = std::filesystem::path;
  // Five candidates at most, nearest first, though /a and / lie further up.
  EXPECT_EQ(tessary::core::env_file_candidates("/a/b/c/d/e/f"),
            (std::vector<P>{"/a/b/c/d/e/f/.env", "/a/b/c/d/e/.env", "/a/b/c/d/.env", "/a/b/c/.env", "/a/b/.env"}));
  // The trailing slash adds no level, and the climb stops at the root.
  EXPECT_EQ(tessary::core::env_file_candidates("/a/b/"), (std::vector<P>{"/a/b/.env", "/a/.env", "/.env"}));
  EXPECT_EQ(tessary::core::env_file_candidates("/"), (std::vector<P>{"/.env"}));
}

TEST(EnvFileSearch, FindsTheNearestRegularFileUpwards) {
  TempDir dir;
  const auto start = dir / "a/b/c";
  std::filesystem::create_directories(start);
  write_file(dir / ".env", "A=root\n");
  write_file(dir / "a/.env", "A=a\n");
  // A folder of that name is not a file.
  std::filesystem::create_directories(dir / "a/b/.env");
  EXPECT_EQ(tessary::core::find_env_file(start), dir / "a/.env");
  // An empty file still counts as found and hides the ones above it.
  write_file(start / ".env", "");
  EXPECT_EQ(tessary::core::find_env_file(start), start / ".env");
}

}  // namespace
