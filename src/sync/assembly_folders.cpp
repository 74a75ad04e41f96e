#include "sync/assembly_folders.hpp"

#include <algorithm>

#include "base/text_trim.hpp"

namespace tessary::sync {

namespace {

bool keeps(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The length of the UTF-8 character that starts with this byte (1 for a byte
// that cannot start one, so that every byte is replaced once at most).
std::size_t char_length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  return 1;
}

std::filesystem::path assembly_dir(std::string_view game_directory, std::string_view kind,
                                   const model::ServerProfile& profile) {
  return std::filesystem::path(game_directory) / kind / "assembly" / sanitize_profile_dir_name(profile.name);
}

}  // namespace

std::string sanitize_profile_dir_name(std::string_view name) {
  const std::string_view trimmed = base::trim_unicode(name);
  std::string out;
  for (std::size_t i = 0; i < trimmed.size();) {
    const auto c = static_cast<unsigned char>(trimmed[i]);
    const char next = keeps(c) ? static_cast<char>(c) : '_';
    i += keeps(c) ? 1 : std::min(char_length(c), trimmed.size() - i);
    if (next == '_' && !out.empty() && out.back() == '_') continue;
    out += next;
  }
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) return "default";
  return out;
}

std::filesystem::path assembly_data_dir(std::string_view game_directory, const model::ServerProfile& profile) {
  return assembly_dir(game_directory, "game_data", profile);
}

std::filesystem::path assembly_game_dir(std::string_view game_directory, const model::ServerProfile& profile) {
  return assembly_dir(game_directory, "game", profile);
}

}  // namespace tessary::sync
