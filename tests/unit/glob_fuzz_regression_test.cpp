// Replays the glob fuzz target's checks on its seeds, and compares the
// matcher with the fuzz target's second reading of the rules on every short
// pattern and path over a small alphabet.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "fuzz/glob_fuzz_checks.hpp"
#include "support/test_paths.hpp"

namespace {

// Every text of up to `max_length` characters of `alphabet`.
std::vector<std::string> all_texts(std::string_view alphabet, std::size_t max_length) {
  // The empty text is the only one of length 0 and the seed for all longer ones.
  std::vector<std::string> out{""};
  // Each round extends the texts of the round before, which lie between begin and end. For "ab/"
  // and length 3 this gives 1 + 3 + 9 + 27 = 40 texts.
  for (std::size_t begin = 0, length = 1; length <= max_length; ++length) {
    // Fixed before the inner loop, because the vector grows while it is walked.
    const std::size_t end = out.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char c : alphabet) out.push_back(out[i] + c);
    }
    begin = end;
  }
  return out;
}

}  // namespace

TEST(GlobFuzzSeeds, PassEveryCheck) {
  const auto folder = tessary::testing::test_data_dir().parent_path() / "fuzz" / "seeds" / "glob";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    tessary::fuzzing::check_glob_input(tessary::testing::read_file(entry.path()));
    ++count;
  }
  // A folder that is nearly empty would otherwise pass without checking much.
  EXPECT_GT(count, 20u);
}

TEST(GlobFuzzSeeds, EveryShortPatternMatchesAsTheSecondReadingSays) {
  namespace oracle = tessary::fuzzing::oracle;
  const std::vector<std::string> paths = all_texts("ab/", 3);
  std::size_t compared = 0;
  for (const std::string& pattern : all_texts("a/*?[]{},-!", 5)) {
    auto glob = tessary::sync::GlobPattern::compile(pattern);
    auto expanded = oracle::expand(pattern);
    std::vector<std::regex> regexes;
    // Stays true only if the braces expand and each alternative converts to a regex.
    bool readable = expanded.has_value();
    for (const std::string& p : expanded.value_or(std::vector<std::string>{})) {
      auto re = oracle::to_regex(p);
      if (!re) {
        readable = false;
        break;
      }
      regexes.emplace_back(*re, std::regex::ECMAScript);
    }
    // Both readings must also agree on which patterns are invalid; those have nothing to match and
    // are skipped.
    ASSERT_EQ(glob.has_value(), readable) << pattern;
    if (!glob) continue;
    for (const std::string& path : paths) {
      // A path matches if one alternative covers it from start to end.
      const bool expected =
          std::any_of(regexes.begin(), regexes.end(), [&](const std::regex& re) { return std::regex_match(path, re); });
      ASSERT_EQ(glob->matches(path), expected) << "pattern " << pattern << " path " << path;
      ++compared;
    }
  }
  // Guards against a run in which nearly all patterns are rejected and hardly any path is
  // compared.
  EXPECT_GT(compared, 100000u);
}
