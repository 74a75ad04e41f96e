#pragma once

#include <string_view>

namespace tessary::launch {

// What the launch rules and templates need to know of the system the game runs
// on (the sync's platform words are sync::TargetPlatform). This build runs on
// Linux x64; the Windows values are kept so that the rule tables can be
// checked for both.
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

}  // namespace tessary::launch
