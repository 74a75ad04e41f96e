/*
 * Builds and parses the names of temporary files. Parsing works from the right, because the
 * target's own name may hold dots and dashes.
 */
#include "platform/temporary_files.hpp"

#include <fmt/core.h>

#include <charconv>

namespace tessary::platform {

namespace {

constexpr std::string_view kSuffix = ".tmp";

// A decimal number without sign or leading zero that makes up the whole text.
template <class T>
std::optional<T> whole_number(std::string_view text) {
  // The digit test also refuses "-5", which from_chars would take for a signed type. Overflow
  // fails below through ec.
  if (text.empty() || (text.size() > 1 && text[0] == '0') || text[0] < '0' || text[0] > '9') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string temporary_file_name(std::string_view target_name, long pid, unsigned n) {
  return fmt::format(".{}.{}-{}{}", target_name, pid, n, kSuffix);
}

std::optional<TemporaryFileName> parse_temporary_file_name(std::string_view file_name) {
  if (!file_name.starts_with('.') || !file_name.ends_with(kSuffix)) return std::nullopt;
  // For ".tmp" alone the count wraps round to npos, leaving "tmp", which has no dash and is
  // refused.
  std::string_view rest = file_name.substr(1, file_name.size() - 1 - kSuffix.size());
  // ".a-b.json.412-3.tmp" gives the number 3, then the process 412, then the target "a-b.json".
  const std::size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos || !whole_number<unsigned>(rest.substr(dash + 1))) return std::nullopt;
  rest = rest.substr(0, dash);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto pid = whole_number<long>(rest.substr(dot + 1));
  if (!pid || *pid <= 0) return std::nullopt;
  return TemporaryFileName{std::string(rest.substr(0, dot)), *pid};
}

}  // namespace tessary::platform
