/*
 * Sets out the glob dialect as tables of pattern, path and expected answer, then the limits that
 * keep compiling and matching affordable. A pattern is compiled once and then asked about whole
 * paths, and a set answers yes when one of its patterns does. Compiling can fail with a reason, so
 * the tables check for success before they match. The groups build on each other: plain wildcards,
 * double stars, character classes, then braces, which combine with all of these.
 */
#include "sync/glob_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

using tessary::sync::GlobPattern;
using tessary::sync::GlobSet;

namespace {

struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

// A pattern that does not compile ends its whole table, since the assertion returns from this
// function; a wrong answer is noted and the next row still runs.
void expect_cases(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern << ": " << glob.error().chain();
    EXPECT_EQ(glob->matches(c.path), c.matches) << "pattern " << c.pattern << " path " << c.path;
  }
}

}  // namespace

TEST(GlobPattern, StarsAndQuestionMarksCrossSeparatorsAndMatchWholePaths) {
  expect_cases({
      {"config/*.txt", "config/b.txt", true},
      {"config/*.txt", "config/a/b.txt", true},
      {"config/*.txt", "config/b.txt.bak", false},
      {"*.jar", "mods/a.jar", true},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"a?c", "abc", true},
      {"a?c", "a/c", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"mods", "mods", true},
      {"mods", "mods/a.jar", false},
      {"mods", "xmods", false},
      {"Mods", "mods", false},
      {"Mods/**", "mods/a.jar", false},
      {"a\\b", "a\\b", true},
      {"a\\*", "a\\xyz", true},
      {"a\\*", "a*", false},
      {"", "", true},
      {"", "a", false},
  });
}

TEST(GlobPattern, DoubleStarsMatchWholeSegments) {
  expect_cases({
      // alone: everything
      {"**", "", true},
      {"**", "a", true},
      {"**", "a/b/c.txt", true},
      // leading "**/": zero or more whole segments
      {"**/a.cfg", "a.cfg", true},
      {"**/a.cfg", "x/a.cfg", true},
      {"**/a.cfg", "x/y/a.cfg", true},
      {"**/a.cfg", "xa.cfg", false},
      {"**/a.cfg", "x/ya.cfg", false},
      // inner "/**/"
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false},
      {"a/**/b", "a/xb", false},
      {"a/**/b", "ax/b", false},
      // trailing "/**": below the prefix, not the prefix itself
      {"mods/**", "mods/a.jar", true},
      {"mods/**", "mods/x/y/a.jar", true},
      {"mods/**", "mods", false},
      {"mods/**", "modsx", false},
      {"mods/**", "modsx/a", false},
      // several
      {"**/**/a", "a", true},
      {"**/**/a", "x/y/a", true},
      {"**/x/**", "x/a", true},
      {"**/x/**", "p/q/x/a", true},
      {"**/x/**", "x", false},
      // next to anything but a separator or an end: two stars
      {"a**b", "ab", true},
      {"a**b", "a/x/b", true},
      {"**a", "x/ya", true},
      {"a/**b", "a/b", true},
      {"a/**b", "a/x/yb", true},
      {"a/**b", "ab", false},
      {"a**/b", "a/b", true},
      {"a**/b", "ax/y/b", true},
      {"***/a", "x/a", true},
      {"***/a", "a", false},
  });
}

TEST(GlobPattern, ClassesMatchOneCodePoint) {
  expect_cases({
      {"[abc].txt", "b.txt", true}, {"[abc].txt", "d.txt", false},
      {"[a-z]1", "q1", true},       {"[a-z]1", "Q1", false},
      {"[!a-z]1", "Q1", true},      {"[!a-z]1", "q1", false},
      {"[^a-z]1", "Q1", true},      {"[!a]", "/", true},
      {"[/]", "/", true},           {"[]]", "]", true},
      {"[]a]", "a", true},          {"[!]]", "]", false},
      {"[!]]", "x", true},          {"[-a]", "-", true},
      {"[a-]", "-", true},          {"[a-]", "b", false},
      {"[a-c-e]", "-", true},       {"[a-c-e]", "e", true},
      {"[a-c-e]", "d", false},      {"[*?]", "*", true},
      {"[*?]", "x", false},         {"[{}]", "{", true},
      {"[,]x", ",x", true},         {"[а-я]", "ж", true},
      {"[а-я]", "ab", false},       {"?", "ж", true},
      {"??", "ж", false},           {"[ж]?", "жж", true},
  });
}

// With foo{,.txt} the empty alternative goes and just foo.txt is left, whereas foo{,} and foo{}
// have nothing else to offer and match plain foo. A comma inside a class does not separate
// alternatives. Outside braces it is an ordinary character.
TEST(GlobPattern, BracesGiveAlternatives) {
  expect_cases({
      {"mods/{a,b}.jar", "mods/a.jar", true},
      {"mods/{a,b}.jar", "mods/b.jar", true},
      {"mods/{a,b}.jar", "mods/c.jar", false},
      {"{a,b}{c,d}", "bd", true},
      {"{a,b}{c,d}", "ab", false},
      {"foo{,.txt}", "foo.txt", true},
      // an empty alternative is dropped
      {"foo{,.txt}", "foo", false},
      {"foo{,}", "foo", true},
      {"foo{}", "foo", true},
      {"{[,],x}", ",", true},
      {"{[,],x}", "x", true},
      {"{a/,}**", "a/b", true},
      {"{a/,}**", "zzz", false},
      {"{**/,}a", "x/a", true},
      {"{*.jar,*.zip}", "x/y.zip", true},
      {"a,b", "a,b", true},
  });
}

TEST(GlobPattern, CompileErrorsGiveTheReason) {
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"mods/[a", "unclosed character class; missing ']'"}, {"[", "unclosed character class; missing ']'"},
      {"[]", "unclosed character class; missing ']'"},      {"[!]", "unclosed character class; missing ']'"},
      {"{a,[b}", "unclosed character class; missing ']'"},  {"[z-a]", "invalid range; 'z' > 'a'"},
      {"{a,b", "unclosed alternate group; missing '}'"},    {"{", "unclosed alternate group; missing '}'"},
      {"a}", "unopened alternate group; missing '{'"},      {"{a,{b,c}}", "nested alternate groups are not allowed"},
  };
  // In [] and [!] the bracket is taken as the first member, so the class never closes. In {a,[b}
  // the class swallows the brace, which is why the class is reported and not the group.
  for (const auto& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(glob.has_value()) << c.pattern;
    EXPECT_EQ(glob.error().message(), c.error) << c.pattern;
  }
}

TEST(GlobPattern, TheNumberOfAlternativesIsCapped) {
  std::string ten_groups;
  for (int i = 0; i < 10; ++i) ten_groups += "{a,b}";
  // Ten groups of two give 2^10 = 1024 patterns, exactly the limit; the eleventh doubles that to
  // 2048.
  ASSERT_TRUE(GlobPattern::compile(ten_groups).has_value());
  auto eleven = GlobPattern::compile(ten_groups + "{a,b}");
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().message(),
            "too many alternatives; the braces give more than 1024 patterns or 1048576 bytes");
  std::string wide(5000, 'x');
  // Trips the byte limit instead: 2 * 8 * 2 * 8 = 256 patterns are well within the count, but the
  // 128 that carry both long parts already take 128 * 10002 = 1280256 bytes.
  auto long_alternatives =
      GlobPattern::compile("{" + wide + "," + wide + "}{a,b,c,d,e,f,g,h}" + "{" + wide + ",y}" + "{1,2,3,4,5,6,7,8}");
  ASSERT_FALSE(long_alternatives.has_value());
}

TEST(GlobPattern, HostilePatternsMatchInLinearTime) {
  // A backtracking matcher takes exponential time on these.
  const std::string as(20000, 'a');
  auto stars = GlobPattern::compile("*a*a*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(stars.has_value());
  // Each a could belong to many stars, and the missing b shows at the very end, the worst case for
  // trying the splits one by one. No time is measured: a slow matcher would show as a test that
  // does not finish.
  EXPECT_FALSE(stars->matches(as));
  EXPECT_TRUE(stars->matches(as + "b"));
  auto segments = GlobPattern::compile("**/a/**/a/**/a/**/a/**/a/**/b");
  ASSERT_TRUE(segments.has_value());
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "a/";
  // The same trap with whole segments: 5000 of them can be shared out among the double stars, and
  // the last segment decides.
  EXPECT_FALSE(segments->matches(deep + "c"));
  EXPECT_TRUE(segments->matches(deep + "b"));
}

TEST(GlobPattern, LongPatternsAndBytesThatAreNotUtf8) {
  std::string long_pattern;
  // Each pair needs at least one character, so 400 pairs accept 400 characters and refuse 399.
  for (int i = 0; i < 400; ++i) long_pattern += "?*";
  auto glob = GlobPattern::compile(long_pattern);
  ASSERT_TRUE(glob.has_value());
  EXPECT_TRUE(glob->matches(std::string(400, 'x')));
  EXPECT_FALSE(glob->matches(std::string(399, 'x')));
  // A lead byte with no continuation byte after it is kept as a literal of its own.
  auto stray = GlobPattern::compile("\xC3*");
  ASSERT_TRUE(stray.has_value());
  EXPECT_TRUE(stray->matches("\xC3x"));
  EXPECT_FALSE(stray->matches("\xC3\xA9"));  // one code point, not the stray byte
  // A byte that cannot begin a character still counts as one position.
  EXPECT_TRUE(GlobPattern::compile("?")->matches("\xFF"));
}

TEST(GlobSet, MatchesWhenAnyPatternDoes) {
  std::vector<GlobPattern> patterns;
  // The double-star pattern does not match the folder itself, so mods is listed beside it. The
  // results are dereferenced unchecked, which needs patterns that are known to compile.
  for (const char* p : {"mods", "mods/**", "config/*.txt"}) patterns.push_back(*GlobPattern::compile(p));
  const GlobSet set(std::move(patterns));
  EXPECT_TRUE(set.matches("mods"));
  EXPECT_TRUE(set.matches("mods/a/b.jar"));
  EXPECT_TRUE(set.matches("config/x.txt"));
  EXPECT_FALSE(set.matches("configs/x"));
  // A set without patterns matches nothing, not even the empty path.
  EXPECT_FALSE(GlobSet().matches(""));
}
