/*
 * Judges whether a path suits a platform by the words in it. The path is lower-cased and cut into
 * tokens, each token is looked up as a system and, together with its successor, as an
 * architecture, and flags gathered over all the tokens decide. The lookups know lower-case
 * spellings only, so they depend on path_tokens having run first.
 */
#include "core/target_platform.hpp"

#include <optional>

#include "base/text_case.hpp"

namespace tessary::core {

namespace {

// "_" counts as part of a token, so "x86_64" stays whole while "x86-64" becomes "x86" and "64".
// Bytes outside ASCII separate tokens.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<PlatformOs> os_of(std::string_view token) {
  if (token == "win" || token == "win32" || token == "win64" || token == "windows") return PlatformOs::Windows;
  if (token == "osx" || token == "darwin" || token == "macos") return PlatformOs::MacOs;
  if (token == "linux") return PlatformOs::Linux;
  return std::nullopt;
}

// The architecture a token names, looking at the token after it for the
// spelled-out pairs "x86" "64" and "arm" "64".
std::optional<PlatformArch> arch_of(std::string_view token, std::string_view next) {
  // The pair must be tested before plain "x86" below, or "x86-64" would count as 32-bit. The "64"
  // left over names no architecture by itself.
  if (token == "x64" || token == "amd64" || token == "x86_64" || (token == "x86" && next == "64")) {
    return PlatformArch::X64;
  }
  if (token == "arm64" || token == "aarch64" || token == "aarch_64" || (token == "arm" && next == "64")) {
    return PlatformArch::Arm64;
  }
  if (token == "x86" || token == "i386" || token == "i686") return PlatformArch::X86;
  if (token == "arm" || (token.size() >= 4 && token.starts_with("armv"))) return PlatformArch::Arm32;
  return std::nullopt;
}

}  // namespace

TargetPlatform current_platform() {
#if defined(_WIN32)
  return TargetPlatform{PlatformOs::Windows, PlatformArch::X64};
#elif defined(__aarch64__)
  return TargetPlatform{PlatformOs::Linux, PlatformArch::Arm64};
#else
  return TargetPlatform{PlatformOs::Linux, PlatformArch::X64};
#endif
}

std::vector<std::string> path_tokens(std::string_view path) {
  const std::string lower = base::to_lower_unicode(path);
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && !is_token_char(lower[i])) ++i;
    const std::size_t start = i;
    while (i < lower.size() && is_token_char(lower[i])) ++i;
    // After trailing separators nothing is left to collect, so no empty token is added.
    if (i > start) tokens.emplace_back(lower.substr(start, i - start));
  }
  return tokens;
}

bool is_platform_path(std::string_view path, const TargetPlatform& platform) {
  const std::vector<std::string> tokens = path_tokens(path);
  bool own_os = false;
  bool other_os = false;
  bool own_arch = false;
  bool other_arch = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The conditional picks which flag to set; flags are never cleared, so the order of the words
    // does not matter.
    if (auto os = os_of(tokens[i])) (*os == platform.os ? own_os : other_os) = true;
    const std::string_view next = i + 1 < tokens.size() ? std::string_view(tokens[i + 1]) : std::string_view();
    if (auto arch = arch_of(tokens[i], next)) (*arch == platform.arch ? own_arch : other_arch) = true;
  }
  // For Linux x64, "natives-linux-arm64" passes the system test but fails on the architecture,
  // while "linux-windows" passes, as the platform's own word outweighs the other.
  return (own_os || !other_os) && (own_arch || !other_arch);
}

bool is_current_platform_path(std::string_view path) { return is_platform_path(path, current_platform()); }

}  // namespace tessary::core
