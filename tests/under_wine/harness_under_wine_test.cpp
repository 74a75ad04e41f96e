// The Windows build's tessary-harness.exe under wine against the sample
// network running natively on loopback: sign-in, the install of Tessary
// Survival into a Windows-style game folder, the session kept in a file
// sealed for the user and read back by a second run, the presence on a
// Discord stand-in serving the named pipe, and the launch of a game whose
// natives come as Windows classifiers. scripts/test-windows runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "core/game_folders.hpp"
#include "model/json_writer.hpp"
#include "support/child_process.hpp"
#include "support/devnet_process.hpp"
#include "support/harness_session.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::DevnetProcess;
using tessary::testing::error_text;
using tessary::testing::HarnessSession;
using tessary::testing::PipedChild;
using tessary::testing::value_text;

namespace {

constexpr auto kWineLimit = std::chrono::seconds(120);

std::filesystem::path windows_build_dir() {
  const char* dir = std::getenv("TESSARY_WINDOWS_BUILD_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path(TESSARY_WINDOWS_BUILD_DIR);
}

std::string wine() {
  const char* program = std::getenv("TESSARY_WINE");
  return program != nullptr && *program != '\0' ? program : "/usr/lib/wine/wine64";
}

// The environment of every program started in the test's own wine prefix.
std::map<std::string, std::string> wine_env(const std::filesystem::path& prefix) {
  return {{"WINEPREFIX", prefix.string()}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

json::Value value_of(const json::Value& answer) {
  EXPECT_EQ(error_text(answer), "<no error>");
  const json::Value* value = answer.get("value");
  return value != nullptr ? *value : json::Value();
}

// The one user folder of the prefix (C:\users\<name>).
std::filesystem::path wine_user_folder(const std::filesystem::path& prefix) {
  for (const auto& entry : std::filesystem::directory_iterator(prefix / "drive_c/users")) {
    if (entry.is_directory() && entry.path().filename() != "Public") return entry.path();
  }
  return {};
}

bool wait_for_text(const std::filesystem::path& file, std::string_view text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (tessary::testing::read_file(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(HarnessUnderWine, SignsInInstallsKeepsItsSealedSessionAndTalksToTheNamedPipe) {
  const auto harness_exe = windows_build_dir() / "tessary-harness.exe";
  const auto peer_exe = windows_build_dir() / "tessary-discord-pipe-peer.exe";
  ASSERT_TRUE(std::filesystem::exists(harness_exe)) << harness_exe << " is not built (scripts/build-windows)";
  ASSERT_TRUE(std::filesystem::exists(peer_exe)) << peer_exe;

  tessary::testing::TempDir home;
  const auto prefix = home / "wine-prefix";
  DevnetProcess devnet(home / "devnet-stderr.txt");
  ASSERT_FALSE(devnet.env().empty());
  auto env = devnet.env();
  for (const auto& [key, value] : wine_env(prefix)) env[key] = value;
  // The presence of the Discord stand-in below.
  env["DISCORD_CLIENT_ID"] = "1290000000000000000";

  // The prefix is made by the first program started in it.
  {
    tessary::testing::PipedChild boot(wine(), {"wineboot", "--init"}, wine_env(prefix), home / "wineboot.txt");
    const auto exit = boot.wait(kWineLimit);
    ASSERT_TRUE(exit) << "wineboot did not end";
  }
  const auto user = wine_user_folder(prefix);
  ASSERT_FALSE(user.empty());

  const auto frames = home / "discord-frames.txt";
  PipedChild peer(wine(), {peer_exe.string(), "Z:" + frames.string(), "120"}, wine_env(prefix),
                  home / "peer-stderr.txt");
  ASSERT_TRUE(wait_for_text(frames, "listening", std::chrono::seconds(60))) << "the pipe peer did not start";

  std::string signed_in;
  std::string install_args;
  {
    HarnessSession harness(home.path(), env, {harness_exe.string()}, wine());
    const json::Value answer =
        value_of(harness.call("login", R"({"payload":{"login":"demo","password":"demo-password","remember":true}})"));
    ASSERT_NE(answer.get("profile"), nullptr) << json::to_compact(answer);
    EXPECT_EQ(*answer.get("profile")->get("nickname")->string_if(), "demo");
    signed_in = value_text(harness.call("restore_session"));

    const json::Value assemblies = value_of(harness.call("fetch_assemblies"));
    ASSERT_TRUE(assemblies.is_array());
    ASSERT_FALSE(assemblies.array_if()->empty());
    const json::Value& survival = (*assemblies.array_if())[0];
    EXPECT_EQ(*survival.get("serverName")->string_if(), "survival");
    install_args = R"({"profile":)" + json::to_compact(survival) + R"(,"gameDirectory":)";
    json::write_escaped_string(install_args, "C:\\Games\\Tessary");
    install_args += "}";
    const json::Value report =
        value_of(harness.answer(harness.send("install_assembly", install_args), std::chrono::seconds(180)));
    EXPECT_EQ(*report.get("stage")->string_if(), "ready") << json::to_compact(report);
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0) << harness.stderr_text();
  }

  // The game folder is on the prefix's drive C:, in Windows' form.
  const auto games = prefix / "drive_c/Games/Tessary";
  const auto survival = games / "game/assembly" / core::sanitize_profile_dir_name("Tessary Survival");
  EXPECT_TRUE(std::filesystem::exists(survival / "mods/tessary-core.jar")) << survival;
  EXPECT_TRUE(std::filesystem::exists(games / "javaagent/authlib-injector-1.2.5-alpha-1.jar"));

  // The session file is sealed for the user: none of the sign-in's tokens in it.
  const auto session_file = user / ".tessary_launcher/session.json";
  ASSERT_TRUE(std::filesystem::exists(session_file)) << session_file;
  const std::string sealed = tessary::testing::read_file(session_file);
  EXPECT_EQ(sealed.find("accessToken"), std::string::npos);
  EXPECT_EQ(sealed.find("demo"), std::string::npos);

  // A second run reads it back.
  {
    HarnessSession harness(home.path(), env, {harness_exe.string()}, wine());
    EXPECT_EQ(value_text(harness.call("restore_session")), signed_in);
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0) << harness.stderr_text();
  }

  // A folder link planted in the game folder (wine shows a Unix link to a
  // folder as a reparse point) is neither written through nor emptied.
  const auto outside = prefix / "drive_c/Outside";
  std::filesystem::create_directories(outside);
  tessary::testing::write_file(outside / "precious.txt", "keep");
  std::filesystem::remove_all(survival / "mods");
  std::filesystem::create_directory_symlink(outside, survival / "mods");
  {
    HarnessSession harness(home.path(), env, {harness_exe.string()}, wine());
    const std::string refused =
        error_text(harness.answer(harness.send("install_assembly", install_args), std::chrono::seconds(180)));
    EXPECT_NE(refused.find("is a symbolic link, which is not followed"), std::string::npos) << refused;
    EXPECT_FALSE(std::filesystem::exists(outside / "tessary-core.jar"));
    // Wine cannot remove such a link, which a real Windows removes as a
    // folder; either way what it points to stays.
    const json::Value reset = harness.call("reset_assembly_files", install_args);
    if (error_text(reset) != "<no error>") {
      EXPECT_TRUE(error_text(reset).starts_with("failed to remove C:\\Games\\Tessary\\game\\assembly\\"))
          << error_text(reset);
    }
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0) << harness.stderr_text();
  }
  EXPECT_EQ(tessary::testing::read_file(outside / "precious.txt"), "keep");

  // The presence shook hands on the pipe and set an activity.
  EXPECT_TRUE(wait_for_text(frames, R"(0 {"v":1,"client_id":"1290000000000000000"})", std::chrono::seconds(10)) ||
              wait_for_text(frames, R"(0 {"client_id":"1290000000000000000","v":1})", std::chrono::seconds(1)))
      << tessary::testing::read_file(frames);
  EXPECT_TRUE(wait_for_text(frames, "SET_ACTIVITY", std::chrono::seconds(10))) << tessary::testing::read_file(frames);
}

// A game of the old kind (Classic), whose natives come only as its library's
// classifiers, installed and launched for a player whose profile folder has
// Cyrillic letters: the Windows natives jar is fetched and unpacked (not the
// Linux one), and javaw.exe of the Java 8 runtime (the tests' child program
// in its place, printing its working folder and its arguments) is started in
// the game folder with the natives folder, the classpath and the player.
TEST(HarnessUnderWine, LaunchesAnOldGameWithItsWindowsNativesForACyrillicProfile) {
  const auto harness_exe = windows_build_dir() / "tessary-harness.exe";
  const auto child_exe = windows_build_dir() / "child-helper.exe";
  ASSERT_TRUE(std::filesystem::exists(harness_exe)) << harness_exe << " is not built (scripts/build-windows)";
  ASSERT_TRUE(std::filesystem::exists(child_exe)) << child_exe;

  tessary::testing::TempDir home;
  const auto prefix = home / "wine-prefix";
  DevnetProcess devnet(home / "devnet-stderr.txt");
  ASSERT_FALSE(devnet.env().empty());
  auto env = devnet.env();
  for (const auto& [key, value] : wine_env(prefix)) env[key] = value;
  {
    tessary::testing::PipedChild boot(wine(), {"wineboot", "--init"}, wine_env(prefix), home / "wineboot.txt");
    ASSERT_TRUE(boot.wait(kWineLimit)) << "wineboot did not end";
  }
  const auto user = wine_user_folder(prefix);
  ASSERT_FALSE(user.empty());

  const std::string games_text = "C:\\users\\Игрок\\Tessary";
  const auto games = prefix / "drive_c/users/Игрок/Tessary";
  const auto javaw = games / "runtime/jdk8/bin/javaw.exe";
  std::filesystem::create_directories(javaw.parent_path());
  std::filesystem::copy_file(child_exe, javaw);
  tessary::testing::write_file(games / "runtime/jdk8/bin/javaw.ops", "cwd\ngiven-args\n");

  std::string answer_text;
  {
    HarnessSession harness(home.path(), env, {harness_exe.string()}, wine());
    const json::Value signed_in =
        value_of(harness.call("login", R"({"payload":{"login":"demo","password":"demo-password","remember":true}})"));
    ASSERT_NE(signed_in.get("session"), nullptr) << json::to_compact(signed_in);
    const json::Value assemblies = value_of(harness.call("fetch_assemblies"));
    ASSERT_TRUE(assemblies.is_array());
    const json::Value* classic = nullptr;
    for (const json::Value& assembly : *assemblies.array_if()) {
      if (*assembly.get("serverName")->string_if() == "classic") classic = &assembly;
    }
    ASSERT_NE(classic, nullptr);
    const std::string profile = json::to_compact(*classic);
    std::string games_json;
    json::write_escaped_string(games_json, games_text);
    const json::Value report = value_of(harness.answer(
        harness.send("install_assembly", R"({"profile":)" + profile + R"(,"gameDirectory":)" + games_json + "}"),
        std::chrono::seconds(180)));
    EXPECT_EQ(*report.get("stage")->string_if(), "ready") << json::to_compact(report);
    const std::string request = R"({"request":{"profile":)" + profile + R"(,"session":)" +
                                json::to_compact(*signed_in.get("session")) +
                                R"(,"login":"demo","password":"","settings":{"gameDirectory":)" + games_json +
                                R"(,"javaPath":"","ramMb":2048,"hideLauncherOnGameStart":false}}})";
    answer_text = value_text(harness.answer(harness.send("launch_minecraft", request), std::chrono::seconds(180)));
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0) << harness.stderr_text();
  }
  const std::string log = tessary::testing::read_file(user / ".tessary_launcher/launcher.log");
  EXPECT_EQ(answer_text, "null") << log;

  const std::string folder = core::sanitize_profile_dir_name("Tessary Classic");
  const auto data = games / "game_data/assembly" / folder;
  const std::string natives_jars = "libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-";
  EXPECT_TRUE(std::filesystem::exists(data / (natives_jars + "windows.jar")));
  EXPECT_FALSE(std::filesystem::exists(data / (natives_jars + "linux.jar")));
  EXPECT_TRUE(std::filesystem::exists(data / "natives/tessary-sample64.dll"));
  EXPECT_FALSE(std::filesystem::exists(data / "natives/libtessary-sample.so"));

  const std::string data_text = games_text + "\\game_data\\assembly\\" + folder;
  for (const std::string& line : {
           "[minecraft.stdout] " + games_text + "\\game\\assembly\\" + folder + "\n",
           "[minecraft.stdout] -Djava.library.path=" + data_text + "\\natives\n",
           "[minecraft.stdout] " + data_text + "\\versions\\1.8.9\\client.jar\n",
           std::string("[minecraft.stdout] net.tessary.devnet.SampleGame\n"),
           std::string("[minecraft.stdout] demo\n"),
           std::string("minecraft process finished status=exit code: 0 username=demo\n"),
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
