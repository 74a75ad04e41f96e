/*
 * Parses, orders and prints semantic versions. Parsing cuts the text from the back: build metadata
 * first, then the pre-release, then the three numbers, and the public function wraps the reason of
 * a failure. Ordering goes from the major number to the build metadata and stops at the first
 * difference. Both identifier lists share one comparison loop, which takes the rule for a pair of
 * identifiers as an argument.
 */
#include "base/semantic_version.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tessary::base {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// True for an empty text as well, so parse_number tests for that separately.
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty() || !all_digits(text)) return fail(fmt::format("{} is not a number", what));
  if (text.size() > 1 && text.front() == '0') return fail(fmt::format("{} has a leading zero", what));
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only digits get this far, so a failure means the value exceeds 64 bits: 18446744073709551615
  // passes, 18446744073709551616 does not.
  if (error != std::errc() || end != text.data() + text.size()) return fail(fmt::format("{} is too large", what));
  return value;
}

// Dot-separated identifiers; numeric ones of a pre-release take no leading zero.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view what, bool numeric_rule) {
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    // Without a further dot, find gives npos and min turns it into the end of the text. A trailing
    // dot causes one more round with an empty identifier, which fails.
    const auto end = std::min(text.find('.', start), text.size());
    const auto identifier = text.substr(start, end - start);
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      return fail(fmt::format("{} identifier `{}` is empty or has characters outside [0-9A-Za-z-]", what, identifier));
    }
    // With the rule on, `01` fails while `0` and `01a` pass.
    if (numeric_rule && identifier.size() > 1 && identifier.front() == '0' && all_digits(identifier)) {
      return fail(fmt::format("{} identifier `{}` has a leading zero", what, identifier));
    }
    identifiers.emplace_back(identifier);
    if (end == text.size()) return identifiers;
    start = end + 1;
  }
}

Result<SemanticVersion> parse(std::string_view text) {
  SemanticVersion version;
  // The build part must go first because its identifiers may hold dashes: in `1.2.3+a-b` the dash
  // does not start a pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = TRY(parse_identifiers(text.substr(plus + 1), "build", false));
    text = text.substr(0, plus);
  }
  // Only the first dash separates, so `1.0.0-x-y` has the single identifier `x-y`.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = TRY(parse_identifiers(text.substr(dash + 1), "pre-release", true));
    text = text.substr(0, dash);
  }
  const auto first = text.find('.');
  const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return fail("expected MAJOR.MINOR.PATCH");
  auto major = parse_number(text.substr(0, first), "major");
  auto minor = parse_number(text.substr(first + 1, second - first - 1), "minor");
  auto patch = parse_number(text.substr(second + 1), "patch");
  // When several parts are wrong, the leftmost one is reported.
  for (const auto* part : {&major, &minor, &patch}) {
    if (!*part) return std::unexpected(part->error());
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

// Two identifiers of digits only, by value: the one with fewer significant
// digits is smaller, then digit by digit.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // A text of zeros only becomes empty, so `0` and `000` have the same value.
  const auto significant = [](std::string_view text) {
    const auto first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
  };
  const auto sa = significant(a);
  const auto sb = significant(b);
  // Comparing digits instead of converted numbers lets identifiers of any length be ordered
  // without overflow. `010` and `9` become `10` and `9`, and the longer one wins.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (const auto order = sa.compare(sb) <=> 0; order != 0) return order;
  return std::strong_ordering::equal;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) { return a.compare(b) <=> 0; }

// SemVer precedence of two pre-release identifiers.
std::strong_ordering compare_pre_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) return compare_numeric(a, b);
  // Digits only rank lower: `1.0.0-1` comes before `1.0.0-a`.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_bytes(a, b);
}

// Two build identifiers: as pre-release ones, except that at equal numeric
// value the one with more leading zeros (the longer) ranks higher.
std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
  if (const auto order = compare_pre_identifier(a, b); order != 0) return order;
  // Equal so far means the same bytes or the same value, so only leading zeros can differ: `007`
  // ranks above `07`.
  return a.size() <=> b.size();
}

template <class Compare>
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   Compare compare) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const auto order = compare(a[i], b[i]); order != 0) return order;
  }
  // Here one list begins with the whole of the other, and the longer ranks higher: `alpha` is
  // below `alpha.1`.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& identifiers) {
  std::string out;
  for (const auto& identifier : identifiers) {
    // Parsed identifiers are never empty, so an empty `out` means the first one.
    if (!out.empty()) out += '.';
    out += identifier;
  }
  return out;
}

}  // namespace

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
    return order;
  }
  // compare_lists would rank an empty list lowest, but a release ranks above its pre-releases,
  // `1.0.0` above `1.0.0-rc`, so this case is settled beforehand.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto order = compare_lists(a.pre_release, b.pre_release, compare_pre_identifier); order != 0) {
    return order;
  }
  return compare_lists(a.build, b.build, compare_build_identifier);
}

std::string to_string(const SemanticVersion& version) {
  std::string out = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
  if (!version.pre_release.empty()) out += "-" + join(version.pre_release);
  if (!version.build.empty()) out += "+" + join(version.build);
  return out;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto version = parse(text);
  if (!version) return fail(fmt::format("invalid semantic version `{}`: {}", text, version.error().message()));
  return version;
}

}  // namespace tessary::base
