#pragma once

// The properties that the glob fuzz target checks for every input, shared with
// the unit test that replays the seeds in tests/fuzz/seeds/glob.
//
// An input is a pattern and a path, split at the first NUL (without one, the
// path is the pattern itself). Short printable ASCII inputs are also matched
// by a second, independent reading of the same rules: the braces expanded by
// recursion and each pattern translated into a std::regex, which may
// backtrack as much as it likes on inputs this small.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "sync/directory_policy.hpp"
#include "sync/glob_pattern.hpp"
#include "sync/relative_path.hpp"

namespace tessary::fuzzing {

[[noreturn]] inline void glob_property_failed(const char* what, std::string_view pattern, std::string_view path) {
  std::fprintf(stderr, "property failed: %s\npattern: %.*s\npath: %.*s\n", what, static_cast<int>(pattern.size()),
               pattern.data(), static_cast<int>(path.size()), path.data());
  std::abort();
}

namespace oracle {

inline bool printable_ascii(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// The end of the class that opens at text[start], or none when it is unclosed.
inline std::optional<std::size_t> class_end(std::string_view text, std::size_t start) {
  std::size_t i = start + 1;
  if (i < text.size() && (text[i] == '!' || text[i] == '^')) ++i;
  if (i < text.size() && text[i] == ']') ++i;  // a leading ']' is literal
  while (i < text.size() && text[i] != ']') ++i;
  if (i >= text.size()) return std::nullopt;
  return i + 1;
}

// The patterns the braces stand for, or none when the braces or a class are malformed.
inline std::optional<std::vector<std::string>> expand(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      auto end = class_end(text, i);
      if (!end) return std::nullopt;
      i = *end - 1;
    } else if (text[i] == '}') {
      return std::nullopt;
    } else if (text[i] == '{') {
      std::vector<std::string> alternatives{""};
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != '}'; ++j) {
        if (text[j] == '{') return std::nullopt;
        if (text[j] == ',') {
          alternatives.emplace_back();
        } else if (text[j] == '[') {
          auto end = class_end(text, j);
          if (!end) return std::nullopt;
          alternatives.back().append(text.substr(j, *end - j));
          j = *end - 1;
        } else {
          alternatives.back() += text[j];
        }
      }
      if (j >= text.size()) return std::nullopt;
      std::vector<std::string> kept;
      for (auto& a : alternatives) {
        if (!a.empty()) kept.push_back(std::move(a));
      }
      if (kept.empty()) kept.emplace_back();
      auto tails = expand(text.substr(j + 1));
      if (!tails) return std::nullopt;
      std::vector<std::string> out;
      for (const std::string& a : kept) {
        for (const std::string& t : *tails) out.push_back(std::string(text.substr(0, i)) + a + t);
      }
      return out;
    }
  }
  return std::vector<std::string>{std::string(text)};
}

inline std::string escaped(char c) {
  char buffer[8];
  std::snprintf(buffer, sizeof(buffer), "\\x%02X", static_cast<unsigned char>(c));
  return buffer;
}

// One brace-free pattern as a regular expression, or none when a class is malformed.
inline std::optional<std::string> to_regex(std::string_view p) {
  std::string re;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '*') {
      std::size_t run = 0;
      while (i + run < p.size() && p[i + run] == '*') ++run;
      const bool starts_segment = i == 0 || p[i - 1] == '/';
      if (run == 2 && starts_segment && i + 2 < p.size() && p[i + 2] == '/') {
        re += "(?:[\\s\\S]*/)?";
        i += 3;
      } else {
        re += "[\\s\\S]*";
        i += run;
      }
    } else if (c == '?') {
      re += "[\\s\\S]";
      ++i;
    } else if (c == '[') {
      std::size_t j = i + 1;
      std::string items;
      bool negated = false;
      if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
        negated = true;
        ++j;
      }
      bool first = true;
      bool after_range = false;
      while (true) {
        if (j >= p.size()) return std::nullopt;
        if (p[j] == ']' && !first) break;
        first = false;
        const char lo = p[j++];
        if (!(lo == '-' && after_range) && j + 1 < p.size() && p[j] == '-' && p[j + 1] != ']') {
          const char hi = p[j + 1];
          if (hi < lo) return std::nullopt;
          items += escaped(lo) + "-" + escaped(hi);
          j += 2;
          after_range = true;
        } else {
          items += escaped(lo);
          after_range = false;
        }
      }
      re += (negated ? "[^" : "[") + items + "]";
      i = j + 1;
    } else {
      re += escaped(c);
      ++i;
    }
  }
  return re;
}

// Whether the oracle can read the pattern, and whether it matches the path.
struct Reading {
  bool compiles = false;
  bool matches = false;
};

inline Reading read(std::string_view pattern, std::string_view path) {
  auto expanded = expand(pattern);
  if (!expanded) return {};
  Reading out{true, false};
  for (const std::string& p : *expanded) {
    auto re = to_regex(p);
    if (!re) return {};
    if (std::regex_match(std::string(path), std::regex(*re, std::regex::ECMAScript))) out.matches = true;
  }
  return out;
}

}  // namespace oracle

inline void check_glob(std::string_view pattern, std::string_view path) {
  auto glob = sync::GlobPattern::compile(pattern);
  // A pattern without any special character matches exactly itself.
  if (pattern.find_first_of("*?[{}") == std::string_view::npos) {
    if (!glob) glob_property_failed("a plain pattern does not compile", pattern, path);
    if (!glob->matches(pattern)) glob_property_failed("a plain pattern does not match itself", pattern, path);
    if (glob->matches(path) != (path == pattern))
      glob_property_failed("a plain pattern matches another path", pattern, path);
  }
  if (pattern.size() <= 24 && path.size() <= 32 && oracle::printable_ascii(pattern) && oracle::printable_ascii(path)) {
    const oracle::Reading expected = oracle::read(pattern, path);
    if (expected.compiles != glob.has_value())
      glob_property_failed("compiles differently from the oracle", pattern, path);
    if (glob && glob->matches(path) != expected.matches) {
      glob_property_failed("matches differently from the oracle", pattern, path);
    }
  }
}

inline void check_paths(std::string_view pattern, std::string_view path) {
  const std::string normalized = sync::normalize_relative_path(path);
  if (sync::normalize_relative_path(normalized) != normalized)
    glob_property_failed("normalisation is not stable", pattern, path);
  if (auto valid = sync::validate_manifest_path(path)) {
    if (*valid != normalized || valid->empty())
      glob_property_failed("a valid path is not its normal form", pattern, path);
    if (valid->find('\0') != std::string::npos) glob_property_failed("a valid path holds a NUL", pattern, path);
    if (valid->size() >= 2 && (*valid)[1] == ':' && std::isalpha(static_cast<unsigned char>((*valid)[0]))) {
      glob_property_failed("a valid path has a drive prefix", pattern, path);
    }
    std::string_view rest = *valid;
    while (true) {
      const std::size_t cut = rest.find('/');
      const std::string_view segment = rest.substr(0, cut);
      if (segment == ".." || segment == "." || segment.empty())
        glob_property_failed("a valid path climbs", pattern, path);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  const std::vector<std::string> expanded = sync::expand_policy_patterns({std::string(pattern), std::string(path)});
  if (sync::expand_policy_patterns(expanded) != expanded)
    glob_property_failed("expansion is not stable", pattern, path);
  (void)sync::build_pattern_set(expanded);
}

inline void check_glob_input(std::string_view input) {
  const std::size_t cut = input.find('\0');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view path = cut == std::string_view::npos ? pattern : input.substr(cut + 1);
  check_glob(pattern, path);
  check_paths(pattern, path);
}

}  // namespace tessary::fuzzing
