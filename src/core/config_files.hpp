#pragma once

#include <array>
#include <string_view>

// The names in the configuration folder, each written once.
namespace tessary::core {

// The folder itself, inside the user profile folder (see config_store.hpp).
inline constexpr std::string_view kConfigDirName = ".tessary_launcher";

// The player's settings, plain.
inline constexpr std::string_view kSettingsFile = "settings.json";
// Every log line, appended.
inline constexpr std::string_view kLauncherLogFile = "launcher.log";
// The session (tokens protected), written only when the player asked to be remembered.
inline constexpr std::string_view kSessionFile = "session.json";
// The signed-in user, plain.
inline constexpr std::string_view kProfileFile = "profile.json";
// The login and password (protected) for the game launch's own sign-in.
inline constexpr std::string_view kGmlAuthFile = "gml_auth.json";

// The files that keep a sign-in between runs; sign-out removes them all.
inline constexpr std::array<std::string_view, 3> kSignInFiles = {kSessionFile, kProfileFile, kGmlAuthFile};

}  // namespace tessary::core
