#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tessary::sync {

// The glob patterns of the manifests' directory policies.
//
// A pattern matches a path only as a whole, case-sensitively, code point by
// code point:
// - `?` is any one code point and `*` any run of them; both also match "/".
// - `[abc]`, `[a-z]`, `[!...]` and `[^...]` are classes of one code point; a
//   `]` first in the class (after the negation) and a `-` first or last are
//   literal, as is a `-` right after a range. A reversed range and a `[`
//   without its `]` are errors.
// - `{a,b}` are alternatives; an empty alternative is dropped ("{,b}" is
//   "b", "x{,}" is "x"). Braces do not nest; an unclosed `{` and a stray `}`
//   are errors. A brace group is expanded into whole patterns before the rest
//   is read, and the number of patterns this gives is capped.
// - `**` matches whole segments where it stands between separators or the
//   ends: alone it matches every path; a leading "**/" and an inner "/**/"
//   match zero or more whole segments ("**/a" matches "a" and "x/y/a"); a
//   trailing "/**" matches everything below its prefix but not the prefix
//   itself. Anywhere else it is two `*`.
// - Backslash is an ordinary character.
//
// Matching runs in O(pattern length x path length): each pattern becomes a
// small automaton whose states are stepped together, so no pattern can make
// it backtrack.

inline constexpr std::size_t kMaxGlobAlternatives = 1024;
inline constexpr std::size_t kMaxGlobExpandedBytes = std::size_t{1} << 20;

namespace detail {

struct GlobClass {
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool contains(char32_t c) const;
};

struct GlobOp {
  enum class Kind : std::uint8_t {
    Char,   // one code point equal to `ch`
    Any,    // any one code point
    Class,  // one code point of classes[index]
    Star,   // any run: stays on any code point, and goes on without one
    Fork,   // goes on to the next op (a Star), or past it and the "/" after it
  };
  Kind kind = Kind::Char;
  char32_t ch = 0;
  std::uint32_t index = 0;
};

// One pattern without braces as an automaton: state i stands before ops[i],
// state ops.size() is the match.
struct GlobProgram {
  std::vector<GlobOp> ops;
  std::vector<GlobClass> classes;
  // The bytes that every match begins with (the leading plain characters,
  // when they are UTF-8), and how many ops they stand for.
  std::string prefix;
  std::size_t prefix_ops = 0;
  // Every op is a plain character: the path must equal `prefix`.
  bool literal = false;
  // Only stars follow the prefix: every path that begins with it matches.
  bool prefix_only = false;
  // The bytes that every match ends with (the trailing plain characters
  // outside any "**/", when they are UTF-8).
  std::string suffix;
  bool matches(std::string_view path) const;

 private:
  // The automaton stepped as lists of states over what follows the prefix.
  bool steps_match(std::string_view rest) const;
};

}  // namespace detail

class GlobPattern {
 public:
  // Fails with the reason the pattern cannot be read (the caller names the
  // pattern): "unclosed character class; missing ']'", "invalid range; 'z' >
  // 'a'", "unclosed alternate group; missing '}'", "unopened alternate group;
  // missing '{'", "nested alternate groups are not allowed", or the
  // alternatives cap.
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view path) const;
  const std::string& text() const { return text_; }
  // One automaton per pattern that the braces stand for.
  const std::vector<detail::GlobProgram>& programs() const { return programs_; }

 private:
  std::string text_;
  std::vector<detail::GlobProgram> programs_;
};

// A list of patterns that matches a path when any of them does.
class GlobSet {
 public:
  GlobSet() = default;
  explicit GlobSet(std::vector<GlobPattern> patterns) : patterns_(std::move(patterns)) {}

  bool matches(std::string_view path) const;

 private:
  std::vector<GlobPattern> patterns_;
};

}  // namespace tessary::sync
