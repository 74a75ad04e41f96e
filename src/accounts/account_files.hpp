#pragma once

#include <string_view>

// The files of the configuration folder that keep a sign-in between runs.
namespace tessary::accounts {

// The session (tokens protected), written only when the player asked to be remembered.
inline constexpr std::string_view kSessionFile = "session.json";
// The signed-in user, plain.
inline constexpr std::string_view kProfileFile = "profile.json";
// The login and password (protected) for the game launch's own sign-in.
inline constexpr std::string_view kGmlAuthFile = "gml_auth.json";

}  // namespace tessary::accounts
