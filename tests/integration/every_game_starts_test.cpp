// Every kind of version description that networks ship, installed and
// launched through build/tessary-harness from its descriptions alone: the
// assembly manifest lists only the descriptions (the chosen one and those it
// inherits from), and the install must fetch what they name: the libraries of
// the whole chain, the natives of this system, the client jar. The game is
// the probe game (tests/probes/game), started under each kind's own main
// class; it loads its natives as LWJGL does and checks its class path, its
// module path and ignore list, and that no placeholder was left.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/game_folders.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"
#include "support/fake_web_api.hpp"
#include "support/file_host.hpp"
#include "support/game_descriptions.hpp"
#include "support/harness_session.hpp"
#include "support/installed_assembly.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::GameDescriptionCase;
using tessary::testing::HarnessSession;
namespace fs = std::filesystem;

namespace {

// The values of the report's lines with that key.
std::vector<std::string> values_of(const std::vector<std::string>& lines, std::string_view key) {
  std::vector<std::string> out;
  const std::string prefix = std::string(key) + "=";
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

std::string joined(const std::vector<std::string>& items, std::string_view between) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += between;
    out += item;
  }
  return out;
}

// A runtime folder whose java tells the game which folder it was started from.
void make_runtime(const fs::path& games, std::string_view folder) {
  const fs::path java = games / "runtime" / folder / "bin" / "java";
  tessary::testing::write_file(java, fmt::format("#!/bin/sh\nTESSARY_PROBE_RUNTIME={}\nexport TESSARY_PROBE_RUNTIME\n"
                                                 "exec '{}' \"$@\"\n",
                                                 folder, TESSARY_JAVA));
  fs::permissions(java, fs::perms::owner_all);
}

class EveryGameStarts : public ::testing::TestWithParam<GameDescriptionCase> {};

TEST_P(EveryGameStarts, FromItsDescriptionsAlone) {
  const GameDescriptionCase& game = GetParam();
  tessary::testing::TempDir home;
  tessary::testing::TempDir runtime_dir;
  tessary::testing::FileHost host;
  tessary::testing::FakeWebApi api;
  api.serve_account(tessary::testing::FakeAccount{});
  tessary::testing::serve_gml_sign_in(api, "Steve", "gml-token-5d1c");
  const tessary::testing::ServedGame served = tessary::testing::serve_game(host, game, TESSARY_PROBE_GAME_DIR);

  const fs::path games = home / "games";
  make_runtime(games, "jdk8");
  make_runtime(games, "jdk21");
  const std::string agent =
      tessary::testing::read_file(tessary::testing::build_dir() / "devnet-agent" / "authlib-injector-1.2.5-alpha-1.jar");
  auto env = api.env();
  env["AUTHLIB_INJECTOR_URLS"] = host.put("/agent.jar", agent);
  env["XDG_RUNTIME_DIR"] = runtime_dir.path().string();
  env["TESSARY_PROBE_REPORT"] = (home / "probe-report.txt").string();
  env["TESSARY_PROBE_NATIVES"] = joined(game.natives, ",");

  const std::string name = "Game " + game.name;
  const std::string profile = json::to_compact(json::Object{{"name", name},
                                                            {"loader", game.loader},
                                                            {"minecraftVersion", game.minecraft_version},
                                                            {"manifestUrl", served.manifest_url}});
  std::string install = R"({"profile":)" + profile + R"(,"gameDirectory":)";
  json::write_escaped_string(install, games.string());
  install += "}";
  std::string launch = R"({"request":{"profile":)" + profile +
                       R"(,"session":{"accessToken":"","refreshToken":null,"expiresAtUnix":0,"login":"player"},)" +
                       R"("login":"player","password":")" + std::string(tessary::testing::kTestPassword) +
                       R"(","settings":{"gameDirectory":)";
  json::write_escaped_string(launch, games.string());
  launch += R"(,"javaPath":"","ramMb":512,"hideLauncherOnGameStart":false}}})";

  {
    HarnessSession harness(home.path(), env);
    const json::Value installed = harness.answer(harness.send("install_assembly", install), std::chrono::seconds(120));
    ASSERT_EQ(tessary::testing::error_text(installed), "<no error>") << harness.stderr_text();
    const json::Value launched = harness.answer(harness.send("launch_minecraft", launch), std::chrono::seconds(120));
    EXPECT_EQ(tessary::testing::error_text(launched), "<no error>")
        << tessary::testing::read_file(home / ".tessary_launcher" / "launcher.log");
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0);
  }

  const std::vector<std::string> report =
      tessary::testing::lines_of(tessary::testing::read_file(home / "probe-report.txt"));
  ASSERT_FALSE(report.empty()) << tessary::testing::read_file(home / ".tessary_launcher" / "launcher.log");
  EXPECT_EQ(values_of(report, "result"), std::vector<std::string>{"ok"}) << joined(values_of(report, "problem"), "\n");
  EXPECT_EQ(values_of(report, "main_class"), std::vector<std::string>{game.main_class});
  EXPECT_EQ(values_of(report, "runtime"), std::vector<std::string>{game.runtime});

  // The class path: every jar the chain names for this system, once, and
  // nothing else; the natives the game loads from the unpacked natives.
  std::vector<std::string> roles = values_of(report, "role");
  std::vector<std::string> expected = served.classpath_markers;
  std::sort(roles.begin(), roles.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(roles, expected);
  EXPECT_EQ(std::count(roles.begin(), roles.end(), "client " + (game.parents.empty() ? game.version_id
                                                                                     : game.parents.back())),
            1);
  if (!game.loader_jar.empty()) {
    EXPECT_NE(std::find(roles.begin(), roles.end(), game.loader_jar), roles.end());
  }
  std::vector<std::string> loaded;
  for (const std::string& native : values_of(report, "native")) loaded.push_back(native.substr(0, native.find(' ')));
  EXPECT_EQ(loaded, game.natives);

  // The module layer: its jars on the module path, and the client jar kept
  // off it by the ignore list.
  const std::vector<std::string> module_path = values_of(report, "module_path");
  const std::vector<std::string> ignored = values_of(report, "ignored_client");
  if (game.module_layer) {
    EXPECT_EQ(module_path.size(), 8u);
    EXPECT_EQ(ignored, std::vector<std::string>{game.version_id + ".jar true"});
  } else {
    EXPECT_TRUE(module_path.empty());
    EXPECT_TRUE(ignored.empty());
  }
  // The game was started with its own version.
  const std::vector<std::string> args = values_of(report, "arg");
  const auto version = std::find(args.begin(), args.end(), "--version");
  ASSERT_TRUE(version != args.end() && version + 1 != args.end());
  EXPECT_EQ(*(version + 1), game.version_id);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryGameStarts, ::testing::ValuesIn(tessary::testing::game_description_cases()),
                         tessary::testing::CaseName());

}  // namespace
