#include "sample_game.hpp"

#include <fmt/format.h>

#include "base/file_hash.hpp"
#include "base/sha256.hpp"
#include "platform/files.hpp"

namespace tessary::devnet {

namespace {

constexpr std::string_view kClientJar = "sample-game.jar";
constexpr std::string_view kNativesJar = "sample-natives-linux.jar";
constexpr std::string_view kRuntime = "sample-jdk-linux-x64.tar.gz";

std::string served(std::string_view name) { return std::string(kGamePrefix) + std::string(name); }

json::Value artifact(const std::string& origin, std::string_view name, const std::string& bytes,
                     std::optional<std::string> path) {
  json::Object entry{{"url", origin + served(name)},
                     {"sha1", base::digest_hex_lower(base::DigestKind::Sha1, bytes)},
                     {"sha256", base::sha256_hex_lower(bytes)},
                     {"size", static_cast<std::uint64_t>(bytes.size())}};
  if (path) entry.insert_or_assign("path", *path);
  return entry;
}

}  // namespace

std::optional<SampleGame> SampleGame::load(const std::filesystem::path& dir) {
  SampleGame game;
  for (const auto& [name, type] :
       {std::pair{kClientJar, "application/java-archive"}, std::pair{kNativesJar, "application/java-archive"},
        std::pair{kRuntime, "application/gzip"}}) {
    auto bytes = platform::read_file(dir / name);
    if (!bytes) return std::nullopt;
    game.files_[served(name)] = File{std::move(*bytes), type};
  }
  return game;
}

json::Value SampleGame::description(const std::string& origin, std::string_view version_id) const {
  const std::string& client = files_.at(served(kClientJar)).bytes;
  const std::string& natives = files_.at(served(kNativesJar)).bytes;
  const json::Array game_args{"--username",    "${auth_player_name}",  "--version",   "${version_name}",
                              "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
                              "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
                              "--accessToken", "${auth_access_token}", "--userType",  "${user_type}",
                              "--versionType", "${version_type}"};
  return json::Object{
      {"id", std::string(version_id)},
      {"type", "release"},
      {"mainClass", "net.tessary.devnet.SampleGame"},
      {"assets", "sample"},
      {"downloads", json::Object{{"client", artifact(origin, kClientJar, client, std::nullopt)}}},
      {"libraries", json::Array{json::Object{
                        {"name", "net.tessary.devnet:sample-natives:1.0:natives-linux"},
                        {"downloads", json::Object{{"artifact", artifact(origin, kNativesJar, natives,
                                                                         "net/tessary/devnet/sample-natives/1.0/"
                                                                         "sample-natives-1.0-natives-linux.jar")}}}}}},
      {"arguments",
       json::Object{{"jvm", json::Array{"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}},
                    {"game", game_args}}}};
}

std::vector<std::pair<std::string, std::string>> SampleGame::launcher_env(const std::string& origin) const {
  const std::string url = origin + served(kRuntime);
  const std::string digest = base::sha256_hex_lower(files_.at(served(kRuntime)).bytes);
  return {
      {"JDK21_URL_LINUX", url}, {"JDK21_SHA256_LINUX", digest}, {"JDK8_URL_LINUX", url}, {"JDK8_SHA256_LINUX", digest}};
}

}  // namespace tessary::devnet
