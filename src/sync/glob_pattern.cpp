/*
 * Compiles glob patterns into small automata and runs them over paths. A pattern's brace groups
 * are expanded into whole patterns first; each of these becomes a list of ops, from which a fixed
 * prefix and suffix are derived where possible. Matching compares those as bytes, then steps the
 * ops over the rest of the path, holding the active states in two lists that swap after each code
 * point. The class scanner serves both compile passes, which keeps braces and commas inside
 * brackets out of the expansion. Pattern and path go through one decoder, so a byte that is not
 * UTF-8 can match itself.
 */
#include "sync/glob_pattern.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "base/utf8_codepoint.hpp"

namespace tessary::sync {

namespace detail {

namespace {

// Code points above U+10FFFF stand for bytes that are not UTF-8, one each, so
// that any text can be matched and equal bytes still compare equal.
constexpr char32_t kStrayByteBase = 0x110000;

struct Step {
  char32_t code_point;
  std::size_t length;
};

// The text must not be empty, since front() is read when decoding gives no length. The length
// returned is at least 1, so the loops that step by it end. A stray byte 0xFF becomes 0x1100FF.
Step next_code_point(std::string_view text) {
  const base::DecodedCodePoint d = base::decode_utf8(text);
  if (d.length != 0) return {d.code_point, d.length};
  return {kStrayByteBase + static_cast<unsigned char>(text.front()), 1};
}

// The printable form of a code point in an error text.
std::string shown(char32_t c) {
  if (c >= kStrayByteBase) return fmt::format("\\x{:02X}", static_cast<unsigned>(c - kStrayByteBase));
  std::string out;
  base::append_utf8(out, c);
  return out;
}

}  // namespace

// Both ends of a range belong to it. A negated class also takes "/" and stray bytes unless its
// ranges name them.
bool GlobClass::contains(char32_t c) const {
  const bool in =
      std::any_of(ranges.begin(), ranges.end(), [c](const auto& r) { return r.first <= c && c <= r.second; });
  return in != negated;
}

namespace {

// A class that starts at text[0] == '[': the class and the bytes it takes.
struct ScannedClass {
  GlobClass cls;
  // Counts from the "[" through the closing "]", so a caller adds it to its own position to go on
  // behind the class.
  std::size_t length = 0;
};

Result<ScannedClass> scan_class(std::string_view text) {
  ScannedClass out;
  std::size_t i = 1;
  if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
    out.cls.negated = true;
    ++i;
  }
  bool first = true;
  bool after_range = false;
  while (true) {
    if (i >= text.size()) return fail("unclosed character class; missing ']'");
    // A "]" in first place is a member, so "[]a]" holds "]" and "a", while "[]" runs to the end of
    // the text and fails as unclosed.
    if (text[i] == ']' && !first) {
      out.length = i + 1;
      return out;
    }
    first = false;
    const Step lo = next_code_point(text.substr(i));
    i += lo.length;
    // In "[a-c-e]" the second "-" comes right after the range a-c, so it is taken alone and "e"
    // follows as a single member; no range from "-" to "e" is opened.
    const bool can_open_range = !(lo.code_point == '-' && after_range);
    // A "-" just before the "]" opens no range: "[a-]" holds "a" and "-".
    if (can_open_range && i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
      const Step hi = next_code_point(text.substr(i + 1));
      if (hi.code_point < lo.code_point) {
        return fail(fmt::format("invalid range; '{}' > '{}'", shown(lo.code_point), shown(hi.code_point)));
      }
      out.cls.ranges.emplace_back(lo.code_point, hi.code_point);
      i += 1 + hi.length;
      after_range = true;
    } else {
      out.cls.ranges.emplace_back(lo.code_point, lo.code_point);
      after_range = false;
    }
  }
}

// The pattern split at its brace groups: plain pieces and, between them, the
// alternatives of each group (empty ones dropped; a group of only empty
// ones is one empty alternative).
struct BracePieces {
  std::vector<std::string> plain;  // groups + 1 pieces
  std::vector<std::vector<std::string>> groups;
};

Result<BracePieces> split_braces(std::string_view text) {
  BracePieces out;
  out.plain.emplace_back();
  std::vector<std::string>* group = nullptr;
  std::string alternative;
  const auto close_alternative = [&] {
    if (!alternative.empty()) group->push_back(std::move(alternative));
    alternative.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Chosen anew for each character, because a closing brace appends to the plain pieces and can
    // move them in memory.
    std::string& into = group != nullptr ? alternative : out.plain.back();
    if (c == '[') {
      // The class is copied whole, so its braces and commas split nothing: "{[,}],b}" has the
      // alternatives "[,}]" and "b".
      auto cls = TRY(scan_class(text.substr(i)));
      into.append(text.substr(i, cls.length));
      i += cls.length;
      continue;
    }
    ++i;
    if (c == '{') {
      if (group != nullptr) return fail("nested alternate groups are not allowed");
      // The pointer stays valid while the group is open, as no further group can be appended
      // before its "}".
      group = &out.groups.emplace_back();
    } else if (c == '}') {
      if (group == nullptr) return fail("unopened alternate group; missing '{'");
      close_alternative();
      // A group without alternatives would multiply the number of patterns by zero and leave
      // nothing to match with.
      if (group->empty()) group->emplace_back();
      group = nullptr;
      // Added even when nothing follows the brace, so that expand_braces finds a plain piece
      // behind each group.
      out.plain.emplace_back();
    } else if (c == ',' && group != nullptr) {
      close_alternative();
    } else {
      into += c;
    }
  }
  if (group != nullptr) return fail("unclosed alternate group; missing '}'");
  return out;
}

std::string too_many_alternatives() {
  return fmt::format("too many alternatives; the braces give more than {} patterns or {} bytes", kMaxGlobAlternatives,
                     kMaxGlobExpandedBytes);
}

// Every pattern the braces stand for, in order.
Result<std::vector<std::string>> expand_braces(std::string_view text) {
  const BracePieces pieces = TRY(split_braces(text));
  // Each round appends one group's alternatives and the plain piece behind it. "a{b,c}d{e,f}"
  // starts as "a", becomes "abd" and "acd", then "abde", "abdf", "acde" and "acdf".
  std::vector<std::string> patterns{pieces.plain.front()};
  for (std::size_t g = 0; g < pieces.groups.size(); ++g) {
    const auto& alternatives = pieces.groups[g];
    // Checked before the round builds anything. Ten groups of two give 1024 patterns and pass; an
    // eleventh would give 2048 and is refused.
    if (patterns.size() * alternatives.size() > kMaxGlobAlternatives) return fail(too_many_alternatives());
    std::vector<std::string> next;
    next.reserve(patterns.size() * alternatives.size());
    std::size_t bytes = 0;
    for (const std::string& head : patterns) {
      for (const std::string& alternative : alternatives) {
        std::string& p = next.emplace_back(head);
        p += alternative;
        p += pieces.plain[g + 1];
        bytes += p.size();
      }
    }
    if (bytes > kMaxGlobExpandedBytes) return fail(too_many_alternatives());
    patterns = std::move(next);
  }
  return patterns;
}

// The automaton of one pattern without braces.
Result<GlobProgram> compile_program(std::string_view text) {
  GlobProgram program;
  auto& ops = program.ops;
  const auto push = [&ops](GlobOp::Kind kind, char32_t ch = 0, std::uint32_t index = 0) {
    ops.push_back(GlobOp{kind, ch, index});
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '*') {
      std::size_t run = 1;
      while (i + run < text.size() && text[i + run] == '*') ++run;
      const bool after_separator = i == 0 || text[i - 1] == '/';
      const bool before_separator = i + run == text.size() || text[i + run] == '/';
      if (run == 2 && after_separator && before_separator && i + run < text.size()) {
        // "**/" at the start or after a "/": zero or more whole segments.
        push(GlobOp::Kind::Fork);
        push(GlobOp::Kind::Star);
        push(GlobOp::Kind::Char, '/');
        i += 3;
      } else {
        // "**" alone or after a trailing "/" (everything below), or plain stars.
        push(GlobOp::Kind::Star);
        // One Star covers a run of whatever length, because its state stays active for every code
        // point.
        i += run;
      }
    } else if (c == '?') {
      push(GlobOp::Kind::Any);
      ++i;
    } else if (c == '[') {
      auto cls = TRY(scan_class(text.substr(i)));
      push(GlobOp::Kind::Class, 0, static_cast<std::uint32_t>(program.classes.size()));
      program.classes.push_back(std::move(cls.cls));
      i += cls.length;
    } else {
      const Step step = next_code_point(text.substr(i));
      push(GlobOp::Kind::Char, step.code_point);
      i += step.length;
    }
  }
  // The leading plain characters, when they are UTF-8 (a stray byte would
  // decode differently at the edge of the prefix).
  const std::size_t special = std::min(text.find_first_of("*?["), text.size());
  std::size_t plain_ops = 0;
  while (plain_ops < ops.size() && ops[plain_ops].kind == GlobOp::Kind::Char) ++plain_ops;
  // With a stray byte among them the prefix stays empty and prefix_ops 0, so the automaton reads
  // the path from its start.
  bool utf8 = true;
  for (std::size_t k = 0; k < plain_ops; ++k) utf8 = utf8 && ops[k].ch < kStrayByteBase;
  if (utf8) {
    program.prefix = std::string(text.substr(0, special));
    program.prefix_ops = plain_ops;
    program.literal = plain_ops == ops.size();
    program.prefix_only = std::all_of(ops.begin() + static_cast<std::ptrdiff_t>(plain_ops), ops.end(),
                                      [](const GlobOp& op) { return op.kind == GlobOp::Kind::Star; });
  }
  // The trailing plain characters: after the last other op, and after the
  // "/" that ends a "**/" (which may be skipped).
  if (!program.literal) {
    std::size_t from = 0;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (ops[k].kind != GlobOp::Kind::Char) from = std::max(from, k + 1);
      if (ops[k].kind == GlobOp::Kind::Fork) from = std::max(from, k + 3);
    }
    bool suffix_utf8 = true;
    for (std::size_t k = from; k < ops.size(); ++k) {
      suffix_utf8 = suffix_utf8 && ops[k].ch < kStrayByteBase;
      if (suffix_utf8) base::append_utf8(program.suffix, ops[k].ch);
    }
    if (!suffix_utf8) program.suffix.clear();
  }
  return program;
}

// The active states of the automaton: a list without repeats, each state
// marked with the generation that added it.
class StateList {
 public:
  StateList(std::uint32_t* states, std::uint32_t* marks) : states_(states), marks_(marks) {}

  // The marks are left as they are: a new generation makes the old ones stale, so clearing costs
  // the same for every pattern size.
  void clear(std::uint32_t generation) {
    size_ = 0;
    generation_ = generation;
  }
  // Adds the state and every state it goes on to without a code point.
  void add(const std::vector<GlobOp>& ops, std::uint32_t state) {
    // The list is its own work queue: put appends behind the position being read, so chains of
    // Stars and Forks are followed to their end. A state already present adds nothing, as its
    // successors came in with it.
    std::size_t from = size_;
    put(state);
    for (; from < size_; ++from) {
      const std::uint32_t s = states_[from];
      // The match state stands behind the last op and has none to look up.
      if (s >= ops.size()) continue;
      const GlobOp::Kind kind = ops[s].kind;
      if (kind == GlobOp::Kind::Star || kind == GlobOp::Kind::Fork) put(s + 1);
      if (kind == GlobOp::Kind::Fork) put(s + 3);
    }
  }
  bool holds(std::uint32_t state) const { return marks_[state] == generation_; }
  bool empty() const { return size_ == 0; }
  const std::uint32_t* begin() const { return states_; }
  const std::uint32_t* end() const { return states_ + size_; }

 private:
  // Refusing repeats keeps a list within its slice of the room, which holds one entry per state.
  void put(std::uint32_t state) {
    if (marks_[state] == generation_) return;
    marks_[state] = generation_;
    states_[size_++] = state;
  }

  std::uint32_t* states_;
  std::uint32_t* marks_;
  std::size_t size_ = 0;
  std::uint32_t generation_ = 0;
};

// Room for the two state lists and the marks: on the stack for small patterns.
class StateRoom {
 public:
  explicit StateRoom(std::size_t states) {
    if (states * 3 > inline_.size()) {
      heap_ = std::make_unique<std::uint32_t[]>(states * 3);
      base_ = heap_.get();
    }
    // Only the marks need a start value; list entries are written before they are read. Zero means
    // unmarked because generations start at 1.
    std::fill(base_ + 2 * states, base_ + 3 * states, 0u);
    states_ = states;
  }
  std::uint32_t* list(int n) { return base_ + n * states_; }
  std::uint32_t* marks() { return base_ + 2 * states_; }

 private:
  std::array<std::uint32_t, 3 * 96> inline_;
  std::unique_ptr<std::uint32_t[]> heap_;
  // Points into the object itself while the inline array is in use, so a room has to stay where it
  // was built.
  std::uint32_t* base_ = inline_.data();
  std::size_t states_ = 0;
};

}  // namespace

bool GlobProgram::matches(std::string_view path) const {
  // Must come before the prefix_only test: a literal has no ops behind its prefix, which makes
  // prefix_only true as well.
  if (literal) return path == prefix;
  if (!path.starts_with(prefix)) return false;
  if (prefix_only) return true;
  const std::string_view rest = path.substr(prefix.size());
  // Tested on what follows the prefix, so the two cannot share bytes: "ab*b" refuses "ab", whose
  // rest is empty. Passing is necessary but not enough; the steps still decide.
  if (!rest.ends_with(suffix)) return false;
  return steps_match(rest);
}

bool GlobProgram::steps_match(std::string_view path) const {
  const auto final_state = static_cast<std::uint32_t>(ops.size());
  StateRoom room(ops.size() + 1);
  // Both lists share one array of marks. That works because only the list being filled asks for
  // marks, while the other is merely read through.
  StateList lists[2] = {StateList(room.list(0), room.marks()), StateList(room.list(1), room.marks())};
  std::uint32_t generation = 1;
  StateList* current = &lists[0];
  StateList* next = &lists[1];
  current->clear(generation);
  // Starts behind the prefix. For "a*c" on "abc" the states 1 and 2 are active, "b" keeps both,
  // and "c" adds 3, the match state.
  current->add(ops, static_cast<std::uint32_t>(prefix_ops));

  while (!path.empty()) {
    const Step step = next_code_point(path);
    path.remove_prefix(step.length);
    next->clear(++generation);
    for (const std::uint32_t s : *current) {
      // Code points are left over, so a match that ended here does not cover the whole path and is
      // dropped.
      if (s == final_state) continue;
      const GlobOp& op = ops[s];
      switch (op.kind) {
        case GlobOp::Kind::Char:
          if (op.ch == step.code_point) next->add(ops, s + 1);
          break;
        case GlobOp::Kind::Any:
          next->add(ops, s + 1);
          break;
        case GlobOp::Kind::Class:
          if (classes[op.index].contains(step.code_point)) next->add(ops, s + 1);
          break;
        case GlobOp::Kind::Star:
          next->add(ops, s);
          break;
        // Takes no code point; add has already put in the states it leads to.
        case GlobOp::Kind::Fork:
          break;
      }
    }
    if (next->empty()) return false;
    std::swap(current, next);
  }
  // The swap made the list filled last the current one, so its generation is the one in the marks.
  return current->holds(final_state);
}

}  // namespace detail

// The text is kept as given, with its braces. The first expanded pattern that cannot be compiled
// fails the whole call.
Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern out;
  out.text_ = std::string(pattern);
  for (const std::string& expanded : TRY(detail::expand_braces(pattern))) {
    out.programs_.push_back(TRY(detail::compile_program(expanded)));
  }
  return out;
}

bool GlobPattern::matches(std::string_view path) const {
  return std::any_of(programs_.begin(), programs_.end(), [path](const auto& p) { return p.matches(path); });
}

// A set without patterns matches no path.
bool GlobSet::matches(std::string_view path) const {
  return std::any_of(patterns_.begin(), patterns_.end(), [path](const auto& p) { return p.matches(path); });
}

}  // namespace tessary::sync
