#include "base/semantic_version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace tessary::base {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty() || !all_digits(text)) return fail(fmt::format("{} is not a number", what));
  if (text.size() > 1 && text.front() == '0') return fail(fmt::format("{} has a leading zero", what));
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return fail(fmt::format("{} is too large", what));
  return value;
}

// Dot-separated identifiers; numeric ones of a pre-release take no leading zero.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view what, bool numeric_rule) {
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    const auto end = std::min(text.find('.', start), text.size());
    const auto identifier = text.substr(start, end - start);
    if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) {
      return fail(fmt::format("{} identifier `{}` is empty or has characters outside [0-9A-Za-z-]", what, identifier));
    }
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
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), "build", false);
    if (!build) return std::unexpected(build.error());
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(text.substr(dash + 1), "pre-release", true);
    if (!pre) return std::unexpected(pre.error());
    version.pre_release = std::move(*pre);
    text = text.substr(0, dash);
  }
  const auto first = text.find('.');
  const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return fail("expected MAJOR.MINOR.PATCH");
  auto major = parse_number(text.substr(0, first), "major");
  auto minor = parse_number(text.substr(first + 1, second - first - 1), "minor");
  auto patch = parse_number(text.substr(second + 1), "patch");
  for (const auto* part : {&major, &minor, &patch}) {
    if (!*part) return std::unexpected(part->error());
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto version = parse(text);
  if (!version) return fail(fmt::format("invalid semantic version `{}`: {}", text, version.error().message()));
  return version;
}

}  // namespace tessary::base
