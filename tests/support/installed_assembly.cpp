/*
 * Builds a game folder that looks already installed, with a version description, its library jars,
 * a Java launcher script and an agent jar, and supplies the launch request and sign-in reply that
 * go with it. The constructor derives the paths from one root and fills them, and request_json
 * then names that same root as the game directory. The sign-in handler is separate and needs only
 * the fake web API.
 */
#include "support/installed_assembly.hpp"

#include <fmt/format.h>

#include "core/game_folders.hpp"
#include "model/json_text_reader.hpp"
#include "support/archive_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

namespace {

namespace fs = std::filesystem;

// The id and both library paths must match the files that the constructor writes under versions
// and libraries. The ${...} parts are literal text here, left for the launch to fill in.
constexpr std::string_view kDescription = R"({
  "id": "1.20.1",
  "mainClass": "net.tessary.devnet.SampleGame",
  "assetIndex": {"id": "5"},
  "libraries": [
    {"name": "net.tessary:sample-game:1.0",
     "downloads": {"artifact": {"path": "net/tessary/sample-game/1.0/sample-game-1.0.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux",
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"}}}
  ],
  "arguments": {
    "jvm": ["-Djava.library.path=${natives_directory}", "-Xmx64M", "-cp", "${classpath}"],
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--userType", "${user_type}",
             "--versionType", "${version_type}"]
  }
})";

// copy_file creates no folders, so the parent comes first; overwriting allows a second set-up in
// the same place.
void copy_into(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

void serve_gml_sign_in(FakeWebApi& api, std::string_view player, std::string_view token) {
  // The handler keeps its own strings, because it runs after this function returns, when the views
  // may no longer be valid.
  api.on("POST", std::string(core::web_api::kGmlSignInPath),
         [player = std::string(player), token = std::string(token)](const RecordedRequest& r) {
           auto body = json::parse(r.body);
           // A body that doesn't parse, or a password that is missing or no string, gets the same
           // 401 as a wrong one. The login isn't looked at.
           const json::Value* password = body ? body->get("password") : nullptr;
           if (password == nullptr || !password->string_if() || *password->string_if() != kTestPassword) {
             return ScriptedReply::json(R"({"message":"Неверный логин или пароль"})", 401);
           }
           return ScriptedReply::json(fmt::format(
               R"({{"data":{{"name":"{}","uuid":"0a1b2c3d-0000-4000-8000-000000000042","accessToken":"{}"}}}})", player,
               token));
         });
}

InstalledAssembly::InstalledAssembly(fs::path game_directory)
    : games(std::move(game_directory)),
      data(games / "game_data" / "assembly" / core::sanitize_profile_dir_name(kName)),
      game_dir(games / "game" / "assembly" / core::sanitize_profile_dir_name(kName)),
      java(games / "runtime" / "jdk21" / "bin" / "java"),
      agent_jar(games / "javaagent" / "authlib-injector-1.2.5-alpha-1.jar") {
  write_file(data / "versions" / "1.20.1" / "1.20.1.json", kDescription);
  copy_into(build_dir() / "devnet-game" / "sample-game.jar",
            data / "libraries/net/tessary/sample-game/1.0/sample-game-1.0.jar");
  write_file(data / "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
             ZipBuilder()
                 .file("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
                 .file("liblwjgl.so", "not really a library")
                 .bytes());
  // Puts a file in the natives folder that neither library jar holds, so the folder isn't empty
  // before the first launch.
  write_file(data / "natives" / "stale.so", "from the last launch");
  // The script sleeps two seconds only when its first argument is -version and SLOW_JAVA_PROBE is
  // non-empty. It then execs the real Java with the arguments unchanged, so the process id and
  // exit code are Java's own.
  write_file(java, fmt::format("#!/bin/sh\n[ \"$1\" = -version ] && [ -n \"$SLOW_JAVA_PROBE\" ] && sleep 2\n"
                               "exec '{}' \"$@\"\n",
                               TESSARY_JAVA));
  // Sets mode 0750; without the execute bit the script could not be started.
  fs::permissions(java, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  copy_into(build_dir() / "devnet-agent" / "authlib-injector-1.2.5-alpha-1.jar", agent_jar);
}

std::string InstalledAssembly::request_json(std::string_view session_json, std::string_view login,
                                            std::string_view password, bool hide_window) const {
  // Doubled braces are fmt's escape for single ones. `session_json` goes in as raw JSON, while the
  // login, password and folder are put between quotes unescaped, so they must hold no quote or
  // backslash.
  return fmt::format(R"({{"request":{{"profile":{{"name":"{}","minecraftVersion":"{}"}},"session":{},)"
                     R"("login":"{}","password":"{}","settings":{{"gameDirectory":"{}","javaPath":"","ramMb":512,)"
                     R"("hideLauncherOnGameStart":{}}}}}}})",
                     kName, kVersion, session_json, login, password, games.string(), hide_window ? "true" : "false");
}

}  // namespace tessary::testing
