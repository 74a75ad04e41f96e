#pragma once

#include <string>
#include <string_view>
#include <vector>

// The system the game runs on, in the words of the manifests' paths and of
// the version descriptions' rules.
namespace tessary::core {

enum class PlatformOs { Windows, MacOs, Linux };
enum class PlatformArch { X64, Arm64, X86, Arm32 };

struct TargetPlatform {
  PlatformOs os = PlatformOs::Linux;
  PlatformArch arch = PlatformArch::X64;
};

// The platform this build runs on.
TargetPlatform current_platform();

// The platform tokens of a path: the maximal runs of ASCII letters, digits and
// "_" in its lower-cased form.
std::vector<std::string> path_tokens(std::string_view path);

// Whether a path suits the platform by the words in it: a word of the
// platform's own system passes the system test, else any other system's word
// fails it; the same for the architecture ("x86" then "64" is x64, "arm" then
// "64" is 64-bit ARM). A path without such words suits every platform.
bool is_platform_path(std::string_view path, const TargetPlatform& platform);
bool is_current_platform_path(std::string_view path);

// What the launch rules and templates need to know of the system the game runs
// on. This build runs on Linux x64; the Windows values are kept so that the
// rule tables can be checked for both.
struct LaunchPlatform {
  // The operating-system name that version descriptions' rules use.
  std::string_view os_name;
  // The processor architecture that the rules use.
  std::string_view arch;
  // Between the entries of the Java classpath.
  char classpath_separator;
  // A configured `java` or `java.exe` becomes `javaw.exe` without the console,
  // so that no console window opens beside the game.
  bool windowless_java;
};

inline constexpr LaunchPlatform kLinuxX64{"linux", "x86_64", ':', false};
inline constexpr LaunchPlatform kWindowsX64{"windows", "x86_64", ';', true};

// The platform of this build.
inline constexpr const LaunchPlatform& kThisPlatform = kLinuxX64;

}  // namespace tessary::core
