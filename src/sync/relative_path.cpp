#include "sync/relative_path.hpp"

#include <fmt/core.h>

#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "platform/file_links.hpp"

namespace tessary::sync {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A Windows drive prefix ("C:") at the start of the path.
bool has_drive_prefix(std::string_view path) { return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':'; }

// Whether the path is already in its normal form in the common way: printable
// ASCII without spaces or backslashes (so nothing to trim or turn), no empty
// and no "." segment.
bool plainly_normal(std::string_view path) {
  if (path.empty()) return false;
  std::size_t segment_start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::size_t length = i - segment_start;
      if (length == 0 || (length == 1 && path[segment_start] == '.')) return false;
      segment_start = i + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    if (c <= 0x20 || c >= 0x7f || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::string normalize_relative_path(std::string_view path) {
  if (plainly_normal(path)) return std::string(path);
  std::string slashed(base::trim_unicode(path));
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::string out;
  out.reserve(slashed.size());
  std::string_view rest = slashed;
  while (true) {
    const std::size_t cut = rest.find('/');
    const std::string_view segment = base::trim_unicode(rest.substr(0, cut));
    if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '/';
      out += segment;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

Result<std::string> validate_manifest_path(std::string_view path) {
  std::string normalized = normalize_relative_path(path);
  // Normalisation leaves no root, no empty and no "." segment, so a drive
  // prefix can only stand at the start.
  if (has_drive_prefix(normalized) || normalized.find('\0') != std::string::npos) {
    return fail(fmt::format("manifest path is not relative: {}", normalized));
  }
  std::string_view rest = normalized;
  while (true) {
    const std::size_t cut = rest.find('/');
    if (rest.substr(0, cut) == "..") return fail(fmt::format("manifest path contains '..': {}", normalized));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (normalized.empty()) return fail(fmt::format("manifest path is empty after normalization: {}", normalized));
  return normalized;
}

std::optional<std::filesystem::path> link_below(const std::filesystem::path& folder, std::string_view rel) {
  return look_for_links_below(folder, rel).link;
}

LinksBelow look_for_links_below(const std::filesystem::path& folder, std::string_view rel) {
  const std::string normalized = normalize_relative_path(rel);
  // Each folder on the way, one more component each time; the last
  // component is the file.
  std::filesystem::path at = folder;
  for (std::size_t start = 0, slash = normalized.find('/'); slash != std::string::npos;
       start = slash + 1, slash = normalized.find('/', start)) {
    at /= base::path_from_utf8(std::string_view(normalized).substr(start, slash - start));
    std::error_code ec;
    const auto type = platform::entry_type(at, ec);
    if (ec || type == std::filesystem::file_type::not_found) return {};
    if (type == std::filesystem::file_type::symlink) return {at, true};
  }
  return {std::nullopt, true};
}

}  // namespace tessary::sync
