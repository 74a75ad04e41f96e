/*
 * Builds and reads back the names of the files that a hand-over keeps next to the AppImage. A name
 * is a dot, the AppImage's file name, and an ending that tells the process and the kind. The
 * builders and the parser share the endings, so a change to the layout has to be made on both
 * sides.
 */
#include "update/handover_files.hpp"

#include <fmt/core.h>

#include <charconv>
#include <string>

#include "base/path_text.hpp"

namespace tessary::update {

namespace {

constexpr std::string_view kPrevious = ".previous";
constexpr std::string_view kConfirmed = ".confirmed";
constexpr std::string_view kNew = ".new";

// The same directory as the AppImage, which lets the old launcher be kept as a hard link and
// renamed back.
std::filesystem::path beside(const std::filesystem::path& appimage, std::string_view name) {
  return appimage.parent_path() / base::path_from_utf8(name);
}

std::string appimage_name(const std::filesystem::path& appimage) { return base::utf8_of(appimage.filename()); }

// A decimal number without sign or leading zero that makes up the whole text.
template <class T>
std::optional<T> whole_number(std::string_view text) {
  // The test for a first digit keeps out a minus sign, which from_chars would accept for a signed
  // type. "0" passes, so callers that need a positive number test for it; a number too large for
  // the type fails in from_chars.
  if (text.empty() || (text.size() > 1 && text[0] == '0') || text[0] < '0' || text[0] > '9') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::filesystem::path previous_launcher_path(const std::filesystem::path& appimage, long pid) {
  return beside(appimage, fmt::format(".{}.{}{}", appimage_name(appimage), pid, kPrevious));
}

std::filesystem::path start_confirmation_path(const std::filesystem::path& appimage, long pid) {
  return beside(appimage, fmt::format(".{}.{}{}", appimage_name(appimage), pid, kConfirmed));
}

std::filesystem::path restored_notice_path(const std::filesystem::path& appimage) {
  return beside(appimage, fmt::format(".{}.restored", appimage_name(appimage)));
}

std::optional<HandoverFile> parse_handover_file(std::string_view appimage_name, std::string_view file_name) {
  // The length test comes first, as it makes the two index accesses valid.
  if (file_name.size() < appimage_name.size() + 2 || file_name[0] != '.' ||
      file_name.substr(1, appimage_name.size()) != appimage_name || file_name[appimage_name.size() + 1] != '.') {
    return std::nullopt;
  }
  // With the AppImage name "T.AppImage", ".T.AppImage.42.previous" leaves "42.previous" and gives
  // process 42, while ".T.AppImage.restored" leaves "restored" and matches no kind.
  std::string_view rest = file_name.substr(appimage_name.size() + 2);
  const auto named = [&](std::string_view ending, HandoverFileKind kind) -> std::optional<HandoverFile> {
    if (!rest.ends_with(ending)) return std::nullopt;
    const auto pid = whole_number<long>(rest.substr(0, rest.size() - ending.size()));
    if (!pid || *pid <= 0) return std::nullopt;
    return HandoverFile{kind, *pid};
  };
  if (auto previous = named(kPrevious, HandoverFileKind::Previous)) return previous;
  if (auto confirmed = named(kConfirmed, HandoverFileKind::Confirmed)) return confirmed;
  // "{pid}-{n}.new"
  if (!rest.ends_with(kNew)) return std::nullopt;
  // "42-3.new" becomes "42-3": the 3 must be a valid number but is not returned, and 42 is the
  // process.
  rest.remove_suffix(kNew.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !whole_number<unsigned>(rest.substr(dash + 1))) return std::nullopt;
  const auto pid = whole_number<long>(rest.substr(0, dash));
  if (!pid || *pid <= 0) return std::nullopt;
  return HandoverFile{HandoverFileKind::New, *pid};
}

}  // namespace tessary::update
