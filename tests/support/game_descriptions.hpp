#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_host.hpp"

namespace tessary::testing {

// The kinds of version description that networks ship, written in the shape
// of the game's own (vanilla from 1.7.10 to 1.21) and of the loaders'
// installers (Fabric, Quilt, Forge before and after its module layer,
// NeoForge), every library a small real jar whose marker names it, the
// Linux natives jars holding a real shared object, and the main class of
// each kind the probe game's (tests/probes/game).
struct GameDescriptionCase {
  std::string name;
  // The assembly's profile.
  std::string loader;
  std::string minecraft_version;
  // The description that the launch must start, and its ancestors.
  std::string version_id;
  std::vector<std::string> parents;
  std::string main_class;
  // The runtime folder the game must be started from.
  std::string runtime;
  // The native libraries the game loads, as System.loadLibrary names them.
  std::vector<std::string> natives;
  // The marker of the loader's own jar, which the class path must hold
  // (empty for vanilla).
  std::string loader_jar{};
  // Whether the description starts the game on a module layer (-p and an
  // ignore list).
  bool module_layer{false};
};

std::vector<GameDescriptionCase> game_description_cases();

// What serve_game put on the host for one case.
struct ServedGame {
  // The assembly manifest, which lists the descriptions and nothing else.
  std::string manifest_url;
  // The markers of the jars that the class path must hold on Linux: the
  // client jar ("client {id}") and every library whose rules allow Linux
  // and which is no natives-only library, once each.
  std::vector<std::string> classpath_markers;
};

// Serves the case's descriptions and every file they name on `host`, under
// the addresses' own host names as path prefixes (/libraries.minecraft.net/…).
// `probe_dir` is the probe game's build folder (its classes and the shared
// object).
ServedGame serve_game(FileHost& host, const GameDescriptionCase& game, const std::filesystem::path& probe_dir);

}  // namespace tessary::testing
