/*
 * Derives the folder and file names that belong to a server profile, and creates or removes
 * folders with errors that carry a readable text over the system's own. Profile names are free
 * text, so they pass through map_characters before they become part of a path. The folder name and
 * the optional-mods key follow different rules and can't stand in for each other. Library
 * coordinates are split and turned into relative repository paths at the end.
 */
#include "core/game_folders.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <system_error>

#include "base/path_text.hpp"
#include "base/sha256.hpp"
#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_codepoint.hpp"
#include "platform/file_links.hpp"
#include "platform/os_error.hpp"

namespace tessary::core {

namespace {

// Plain ranges, because std::isalnum depends on the locale and is undefined for negative char
// values.
bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The text with every character for which `keep` fails replaced by one "_";
// a byte that is not UTF-8 counts as one character.
template <class Keep>
std::string map_characters(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const char c = text.front();
    // `keep` sees one byte, so it must refuse everything outside ASCII; otherwise a multi-byte
    // character could be split.
    if (keep(c)) {
      out += c;
      text.remove_prefix(1);
      continue;
    }
    out += '_';
    const std::size_t length = base::decode_utf8(text).length;
    // Steps over the whole character, so the two bytes of "é" give one "_". A length of zero still
    // moves one byte, or the loop would never end.
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

}  // namespace

// The result is a single path component, as no separator survives. "My  Server!" maps to
// "My__Server_", shrinks to "My_Server_" and then gains "-" and eight hex digits. "Sky-1.20" needs
// no change and gets no digest.
std::string sanitize_profile_dir_name(std::string_view name) {
  const std::string_view trimmed = base::trim_unicode(name);
  if (trimmed.empty()) return "default";
  const std::string mapped =
      map_characters(trimmed, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
  std::string out;
  out.reserve(mapped.size());
  for (char c : mapped) {
    if (c == '_' && !out.empty() && out.back() == '_') continue;
    out += c;
  }
  // A name of dots alone, such as "..", would point at another folder. Its replacement differs
  // from the name, so it also gets the digest below.
  if (out.find_first_not_of('.') == std::string::npos) out = "default";
  // Names that differ only in the characters replaced would share one folder
  // ("Мир" and "Лес" both give "_"): a changed name carries a short digest of
  // its own text.
  if (out != trimmed) out += "-" + base::sha256_hex_lower(trimmed).substr(0, 8);
  return out;
}

Status check_game_directory(std::string_view game_directory) {
  // System calls take paths as NUL-terminated strings, so the path would be cut at that byte.
  if (game_directory.find('\0') != std::string_view::npos) return fail("game directory is not a valid path");
  return {};
}

// Both folders end in the same name: with game directory "/g" and name "Sky" they are
// "/g/game_data/assembly/Sky" and "/g/game/assembly/Sky". Nothing is created here.
AssemblyFolders assembly_folders(std::string_view game_directory, const model::ServerProfile& profile) {
  AssemblyFolders folders{base::path_from_utf8(game_directory), sanitize_profile_dir_name(profile.name), {}, {}};
  const std::filesystem::path folder = base::path_from_utf8(folders.folder_name);
  folders.data_dir = folders.game_directory / "game_data" / "assembly" / folder;
  folders.game_dir = folders.game_directory / "game" / "assembly" / folder;
  return folders;
}

// Unlike the folder name, this is lower case, replaces '-' and '.' too, and keeps runs of "_":
// "EU--1.a" gives "eu__1_a". The file name below is built from it, so changing the rule changes
// which file is looked up.
std::string optional_mods_selection_key(const model::ServerProfile& profile) {
  const std::string lowered = base::trim_lower_unicode(profile.server_name ? *profile.server_name : profile.name);
  return map_characters(lowered, is_ascii_alnum);
}

std::string optional_mods_selection_path(const model::ServerProfile& profile) {
  return fmt::format("optional_mods_{}.json", optional_mods_selection_key(profile));
}

Status remove_dir_if_exists(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A missing folder counts as success, so callers need not check first.
  if (ec || status.type() == std::filesystem::file_type::not_found) return {};
  const auto failed = [&path](int code) {
    return fail(fmt::format("failed to remove {}", base::utf8_of(path)), platform::os_error(code));
  };
  // Only a folder is removed: a file at the path is an error, as it is for
  // the system's own folder removal.
  if (status.type() != std::filesystem::file_type::directory) {
    // No system call has failed at this point, so the code is supplied to give the error its usual
    // form.
    return failed(platform::not_a_directory_code());
  }
  platform::remove_tree(path, ec);
  if (ec) return failed(ec.value());
  return {};
}

// Passes on the folder name that data_dir and game_dir both end in.
Result<AssemblyBusyMark> mark_assembly_busy(const AssemblyFolders& folders) {
  return mark_assembly_busy(folders.game_directory, folders.folder_name);
}

Status create_folder(const std::filesystem::path& folder, std::string failure) {
  std::error_code ec;
  // An existing folder is no error, so this can be repeated.
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(std::move(failure), platform::os_error(ec.value()));
  return {};
}

// The pieces are views into the caller's text, which must outlive them. Empty pieces are kept, so
// positions hold: "g:a:1::zip" gives five, the fourth empty. Empty text gives one empty piece.
std::vector<std::string_view> split_maven_coordinate(std::string_view coordinate) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t cut = coordinate.find(':');
    pieces.push_back(coordinate.substr(0, cut));
    if (cut == std::string_view::npos) break;
    coordinate.remove_prefix(cut + 1);
  }
  return pieces;
}

// "org.demo:lib:1.2:natives:zip" becomes "org/demo/lib/1.2/lib-1.2-natives.zip". Only the group's
// dots turn into slashes. With three pieces the name ends in "lib-1.2.jar", and pieces after the
// fifth are ignored.
std::optional<std::string> maven_path(std::string_view coordinate) {
  const std::vector<std::string_view> pieces = split_maven_coordinate(coordinate);
  if (pieces.size() < 3) return std::nullopt;
  std::string group(pieces[0]);
  std::replace(group.begin(), group.end(), '.', '/');
  const std::string_view artifact = pieces[1];
  const std::string_view version = pieces[2];
  const std::string_view classifier = pieces.size() > 3 ? pieces[3] : std::string_view();
  const std::string_view extension = pieces.size() > 4 ? pieces[4] : std::string_view("jar");
  std::string out = fmt::format("{}/{}/{}/{}-{}", group, artifact, version, artifact, version);
  // An empty classifier adds no dash, which lets a coordinate give an extension without one.
  if (!classifier.empty()) out += fmt::format("-{}", classifier);
  out += fmt::format(".{}", extension);
  return out;
}

}  // namespace tessary::core
