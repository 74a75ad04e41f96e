#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/fake_web_api.hpp"

namespace tessary::testing {

// The GML backend's sign-in on the fake web API: kTestPassword signs in as
// `player` with the uuid 0a1b2c3d-0000-4000-8000-000000000042 and the game
// access token `token`; any other password is refused (401 with a message).
void serve_gml_sign_in(FakeWebApi& api, std::string_view player, std::string_view token);

// An assembly "Tessary Survival" (version 1.20.1) installed under a game
// directory as the profile sync leaves it, whose game is the sample network's
// Java program: its description, the game jar and a natives jar among the
// libraries, a Java 21 runtime folder whose bin/java hands over to the
// machine's Java (waiting 2 s on "-version" while SLOW_JAVA_PROBE is set),
// and the sample network's agent (which writes the API root it is given to
// the file TESSARY_AGENT_REPORT names) at the agent jar's place.
struct InstalledAssembly {
  explicit InstalledAssembly(std::filesystem::path game_directory);

  static constexpr std::string_view kName = "Tessary Survival";
  static constexpr std::string_view kVersion = "1.20.1";

  std::filesystem::path games;
  std::filesystem::path data;
  std::filesystem::path game_dir;
  std::filesystem::path java;
  std::filesystem::path agent_jar;

  // The argument `request` of launch_minecraft for this assembly.
  std::string request_json(std::string_view session_json, std::string_view login, std::string_view password,
                           bool hide_window) const;
};

}  // namespace tessary::testing
