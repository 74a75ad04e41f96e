#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/builtin_defaults.hpp"

// The system the game runs on, in the words of the manifests' paths and of
// the version descriptions' rules.
namespace tessary::core {

enum class PlatformOs { Windows, MacOs, Linux };
enum class PlatformArch { X64, Arm64, X86, Arm32 };

struct TargetPlatform {
  PlatformOs os = PlatformOs::Linux;
  PlatformArch arch = PlatformArch::X64;
};

// The platform this build runs on (Windows x64 for a Windows build; Linux on
// the processor the build is made for).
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

// What differs between the systems the launcher is built for, outside the
// platform layer: the words of the launch rules and the update feed, the
// classpath separator, the Java programs and the runtime keys (the words of
// paths are current_platform's). This build chooses one of them
// (kThisPlatform); the other stays available, so that the rules, tables and
// texts of both can be checked on either system.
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
  // The Java program of a runtime's `bin` folder, and the one that opens no
  // console window (the same where the system has no such distinction).
  std::string_view java_program;
  std::string_view windowless_java_program;
  // The last part of the runtime keys: JDK21_URL_{}, JDK8_URL_{},
  // JDK21_SHA256_{}, JDK8_SHA256_{}.
  std::string_view runtime_key_suffix;
  // The Java 21 runtime downloaded when JDK21_URL_{suffix} is not set, and
  // its SHA-256 (lower-case hex; empty while it is not known).
  std::string_view builtin_jdk21_url;
  std::string_view builtin_jdk21_sha256;
  // The update feed's {{target}}.
  std::string_view update_target;
};

inline constexpr LaunchPlatform kLinuxX64{
    .os_name = "linux",
    .arch = "x86_64",
    .classpath_separator = ':',
    .windowless_java = false,
    .java_program = "java",
    .windowless_java_program = "java",
    .runtime_key_suffix = "LINUX",
    .builtin_jdk21_url = builtin::kJdk21LinuxUrl,
    .builtin_jdk21_sha256 = builtin::kJdk21LinuxSha256,
    .update_target = "linux",
};
inline constexpr LaunchPlatform kWindowsX64{
    .os_name = "windows",
    .arch = "x86_64",
    .classpath_separator = ';',
    .windowless_java = true,
    .java_program = "java.exe",
    .windowless_java_program = "javaw.exe",
    .runtime_key_suffix = "WINDOWS",
    .builtin_jdk21_url = builtin::kJdk21WindowsUrl,
    .builtin_jdk21_sha256 = builtin::kJdk21WindowsSha256,
    .update_target = "windows",
};

// The platform of this build: the one place that chooses by the system built for.
#ifdef _WIN32
inline constexpr const LaunchPlatform& kThisPlatform = kWindowsX64;
#else
inline constexpr const LaunchPlatform& kThisPlatform = kLinuxX64;
#endif

}  // namespace tessary::core
