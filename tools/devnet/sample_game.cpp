/*
 * Keeps the sample game's archives in memory and builds version descriptions whose sizes and
 * digests are computed from those same bytes. load() fills files_ under served paths, and the
 * description builders look their entries up there with at(), which throws when a key is absent,
 * so they need an object that load() returned. A builder gives back the description together with
 * further data-folder files, and the two child builders put the parent description among those
 * files. The builders are const and leave files_ alone, so they can be called in any order.
 */
#include "sample_game.hpp"

#include <fmt/core.h>

#include "base/file_hash.hpp"
#include "base/sha256.hpp"
#include "model/json_writer.hpp"
#include "platform/files.hpp"

namespace tessary::devnet {

namespace {

// These names are used twice: load() opens them in the build folder, and served() makes the
// download path from them. Renaming one therefore needs the same change in the build that makes
// the file.
constexpr std::string_view kClientJar = "sample-game.jar";
constexpr std::string_view kNativesJar = "sample-natives-linux.jar";
constexpr std::string_view kWindowsNativesJar = "sample-natives-windows.jar";
constexpr std::string_view kRuntime = "sample-jdk-linux-x64.tar.gz";

// The keys of files_ and the download addresses both come from here, which keeps them equal. The
// prefix already ends in a slash, so "sample-game.jar" becomes
// "/files/sample-game/sample-game.jar".
std::string served(std::string_view name) { return std::string(kGamePrefix) + std::string(name); }

// The caller must pass the bytes that files_ holds under the same name, because size and digests
// are taken from the argument and not looked up. The origin must not end in a slash, as the served
// path begins with one.
json::Value artifact(const std::string& origin, std::string_view name, const std::string& bytes,
                     std::optional<std::string> path) {
  json::Object entry{{"url", origin + served(name)},
                     {"sha1", base::digest_hex_lower(base::DigestKind::Sha1, bytes)},
                     {"sha256", base::sha256_hex_lower(bytes)},
                     {"size", static_cast<std::uint64_t>(bytes.size())}};
  // Libraries carry a path relative to the libraries folder. The client jar and the log
  // configuration pass none, and then the member is left out instead of being null.
  if (path) entry.insert_or_assign("path", *path);
  return entry;
}

}  // namespace

namespace {

constexpr std::string_view kLogConfig = "client-1.12.xml";
// The digests are computed from this text when a description is built, so it can be edited without
// changing anything else.
constexpr std::string_view kLogConfigText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration status=\"WARN\">\n"
    "  <Appenders><Console name=\"SysOut\" target=\"SYSTEM_OUT\"/></Appenders>\n</Configuration>\n";
constexpr std::string_view kMainClass = "net.tessary.devnet.SampleGame";

// The version is part of the name so that the two versions get separate keys in files_.
std::string lib_name(std::string_view version) { return fmt::format("sample-lib-{}.jar", version); }

// This is the Maven layout of the coordinate net.tessary.devnet:sample-lib, so "2.0" gives
// net/tessary/devnet/sample-lib/2.0/sample-lib-2.0.jar. The coordinates in the descriptions must
// keep to the same group, name and version.
std::string lib_path(std::string_view version) {
  return fmt::format("net/tessary/devnet/sample-lib/{}/sample-lib-{}.jar", version, version);
}

}  // namespace

// Loading is all or nothing: the first file that cannot be read drops the partly filled game. A
// returned game holds seven entries: four archives, two library versions and the log
// configuration.
std::optional<SampleGame> SampleGame::load(const std::filesystem::path& dir) {
  SampleGame game;
  for (const auto& [name, type] :
       {std::pair{kClientJar, "application/java-archive"}, std::pair{kNativesJar, "application/java-archive"},
        std::pair{kWindowsNativesJar, "application/java-archive"},
        std::pair{kRuntime, "application/gzip"}}) {
    auto bytes = platform::read_file(dir / name);
    if (!bytes) return std::nullopt;
    game.files_[served(name)] = File{std::move(*bytes), type};
  }
  // Two versions of one library, a parent's and the loader's newer one: small
  // real archives, so that Java reads past them to the game's classes.
  const std::string library = game.files_.at(served(kNativesJar)).bytes;
  // Both versions get the bytes of the natives jar, so their digests and sizes are equal. Only the
  // name and path tell which version a launcher chose.
  for (std::string_view version : {"1.0", "2.0"}) {
    game.files_[served(lib_name(version))] = File{library, "application/java-archive"};
  }
  game.files_[served(kLogConfig)] = File{std::string(kLogConfigText), "application/xml"};
  return game;
}

namespace {

// The served name and the path may differ: the natives jar is downloaded as
// sample-natives-linux.jar but stored as sample-natives-1.0-natives-linux.jar.
json::Value library_entry(const std::string& origin, std::string_view name, std::string_view served_name,
                          const std::string& bytes, std::string path) {
  return json::Object{{"name", std::string(name)},
                      {"downloads", json::Object{{"artifact", artifact(origin, served_name, bytes, std::move(path))}}}};
}

json::Value logging(const std::string& origin, const std::string& config) {
  json::Value file = artifact(origin, kLogConfig, config, std::nullopt);
  // The log configuration is identified by an "id" where a library has a path. artifact() builds
  // an object, so object_if() can be dereferenced without a check.
  file.object_if()->insert_or_assign("id", std::string(kLogConfig));
  return json::Object{{"client", json::Object{{"argument", "-Dlog4j.configurationFile=${path}"},
                                              {"type", "log4j2-xml"},
                                              {"file", std::move(file)}}}};
}

// One text for the launcher to split at spaces and fill in. It differs from the list in current()
// by having --userProperties and no --versionType.
const char* const kLegacyArguments =
    "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir "
    "${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} "
    "--userProperties ${user_properties} --userType ${user_type}";

}  // namespace

SampleGame::Installation SampleGame::current(const std::string& origin, std::string_view version_id) const {
  const std::string& client = files_.at(served(kClientJar)).bytes;
  const std::string& natives = files_.at(served(kNativesJar)).bytes;
  // Option and value are separate elements, so a folder with spaces in its path stays one
  // argument.
  const json::Array game_args{"--username",    "${auth_player_name}",  "--version",   "${version_name}",
                              "--gameDir",     "${game_directory}",    "--assetsDir", "${assets_root}",
                              "--assetIndex",  "${assets_index_name}", "--uuid",      "${auth_uuid}",
                              "--accessToken", "${auth_access_token}", "--userType",  "${user_type}",
                              "--versionType", "${version_type}"};
  json::Value description = json::Object{
      {"id", std::string(version_id)},
      {"type", "release"},
      {"mainClass", std::string(kMainClass)},
      {"assets", "sample"},
      {"javaVersion", json::Object{{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
      {"downloads", json::Object{{"client", artifact(origin, kClientJar, client, std::nullopt)}}},
      {"logging", logging(origin, files_.at(served(kLogConfig)).bytes)},
      {"libraries", json::Array{library_entry(origin, "net.tessary.devnet:sample-natives:1.0:natives-linux",
                                              kNativesJar, natives,
                                              "net/tessary/devnet/sample-natives/1.0/"
                                              "sample-natives-1.0-natives-linux.jar")}},
      {"arguments",
       json::Object{{"jvm", json::Array{"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}},
                    {"game", game_args}}}};
  // No further files are needed, since the description holds an address for the client jar, the
  // natives and the log configuration.
  return Installation{std::move(description), {}};
}

// A launcher finds the natives in two steps: the "natives" table turns the system into a
// classifier, and "classifiers" turns that into a download. On Linux, "linux" gives
// "natives-linux", which leads to sample-natives-linux.jar. The "extract" rule leaves META-INF/
// out when the jar is unpacked.
SampleGame::Installation SampleGame::legacy(const std::string& origin, std::string_view version_id) const {
  const std::string& client = files_.at(served(kClientJar)).bytes;
  const std::string& natives = files_.at(served(kNativesJar)).bytes;
  const std::string& windows_natives = files_.at(served(kWindowsNativesJar)).bytes;
  // The natives as the game's older descriptions give them: a jar for each
  // system among the library's classifiers, and no jar of its own.
  const json::Value natives_library = json::Object{
      {"name", "net.tessary.devnet:sample-natives:1.0"},
      {"downloads",
       json::Object{{"classifiers",
                     json::Object{{"natives-linux", artifact(origin, kNativesJar, natives,
                                                             "net/tessary/devnet/sample-natives/1.0/"
                                                             "sample-natives-1.0-natives-linux.jar")},
                                  {"natives-windows", artifact(origin, kWindowsNativesJar, windows_natives,
                                                               "net/tessary/devnet/sample-natives/1.0/"
                                                               "sample-natives-1.0-natives-windows.jar")}}}}},
      {"natives", json::Object{{"linux", "natives-linux"}, {"windows", "natives-windows"}}},
      {"extract", json::Object{{"exclude", json::Array{"META-INF/"}}}}};
  // There is no "javaVersion" here, unlike in current(), so the description itself does not say
  // which Java to use.
  json::Value description = json::Object{
      {"id", std::string(version_id)},
      {"type", "release"},
      {"mainClass", std::string(kMainClass)},
      {"assets", "1.8"},
      {"downloads", json::Object{{"client", artifact(origin, kClientJar, client, std::nullopt)}}},
      {"logging", logging(origin, files_.at(served(kLogConfig)).bytes)},
      {"libraries", json::Array{natives_library}},
      {"minecraftArguments", kLegacyArguments}};
  return Installation{std::move(description), {}};
}

SampleGame::Installation SampleGame::installer_child(const std::string& origin, std::string_view version_id,
                                                     std::string_view parent_id) const {
  // lib_path("2.0") is used for the library's download path and again behind
  // "${library_directory}/" in the -p option. The two must stay equal, or the module path would
  // name a file that was not downloaded.
  const std::string& new_lib = files_.at(served(lib_name("2.0"))).bytes;
  // The same parent_id becomes the parent's id, the child's "inheritsFrom" and the file name
  // below, which is how the child finds its parent.
  Installation parent = current(origin, parent_id);
  // The installer's description names the game's jar "${version_name}.jar"
  // in its ignore list and puts its own library on the module path.
  const json::Value description = json::Object{
      {"id", std::string(version_id)},
      {"inheritsFrom", std::string(parent_id)},
      {"type", "release"},
      {"mainClass", std::string(kMainClass)},
      {"libraries", json::Array{library_entry(origin, "net.tessary.devnet:sample-lib:2.0", lib_name("2.0"), new_lib,
                                              lib_path("2.0"))}},
      {"arguments",
       json::Object{{"jvm", json::Array{"-DignoreList=sample-lib-,${version_name}.jar", "-p",
                                        "${library_directory}/" + lib_path("2.0"), "--add-modules", "ALL-MODULE-PATH"}},
                    {"game", json::Array{"--launchTarget", "forgeclient"}}}}};
  // A parent_id of "1.20.1" gives versions/1.20.1/1.20.1.json.
  const std::string parent_path = fmt::format("versions/{}/{}.json", parent_id, parent_id);
  return Installation{description, {{parent_path, json::to_pretty(parent.description), "application/json"}}};
}

// Unlike in installer_child(), the parent has no "downloads" member, so the client jar reaches the
// launcher only as a listed file beside the parent's description. The natives and the older
// library come both ways, as addresses in the parent and as files.
SampleGame::Installation SampleGame::loader_child(const std::string& origin, std::string_view version_id,
                                                  std::string_view parent_id) const {
  const std::string& natives = files_.at(served(kNativesJar)).bytes;
  const std::string& old_lib = files_.at(served(lib_name("1.0"))).bytes;
  const std::string& new_lib = files_.at(served(lib_name("2.0"))).bytes;
  const std::string parent(parent_id);
  // The vanilla-style parent: the sample game as its client jar, the natives
  // and the older library.
  const json::Value parent_description = json::Object{
      {"id", parent},
      {"type", "release"},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"assets", "1.12"},
      {"logging", logging(origin, files_.at(served(kLogConfig)).bytes)},
      {"libraries",
       json::Array{library_entry(origin, "net.tessary.devnet:sample-natives:1.0:natives-linux", kNativesJar, natives,
                                 "net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-linux.jar"),
                   library_entry(origin, "net.tessary.devnet:sample-lib:1.0", lib_name("1.0"), old_lib,
                                 lib_path("1.0"))}},
      {"minecraftArguments", kLegacyArguments}};
  // In this older form a child's "minecraftArguments" replaces the parent's, so the whole text is
  // repeated before --tweakClass is added. The child's main class likewise takes the place of the
  // parent's.
  json::Value description = json::Object{
      {"id", std::string(version_id)},
      {"inheritsFrom", parent},
      {"type", "release"},
      {"mainClass", std::string(kMainClass)},
      {"libraries", json::Array{library_entry(origin, "net.tessary.devnet:sample-lib:2.0", lib_name("2.0"), new_lib,
                                              lib_path("2.0"))}},
      {"minecraftArguments", std::string(kLegacyArguments) + " --tweakClass net.tessary.devnet.SampleTweaker"}};
  // The paths follow the layout of a game folder, and the library paths are those in the
  // descriptions with "libraries/" in front. Version 2.0 is not listed, so it comes only from the
  // address in the child.
  std::vector<DataFile> files{
      {fmt::format("versions/{}/{}.json", parent, parent), json::to_pretty(parent_description), "application/json"},
      {fmt::format("versions/{}/{}.jar", parent, parent), files_.at(served(kClientJar)).bytes,
       "application/java-archive"},
      {"libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-linux.jar", natives,
       "application/java-archive"},
      {"libraries/" + lib_path("1.0"), old_lib, "application/java-archive"},
      {fmt::format("assets/log_configs/{}", kLogConfig), files_.at(served(kLogConfig)).bytes, "application/xml"},
  };
  return Installation{std::move(description), std::move(files)};
}

std::vector<std::pair<std::string, std::string>> SampleGame::launcher_env(const std::string& origin) const {
  const std::string url = origin + served(kRuntime);
  // Hashed from the bytes in files_, the same ones that files() hands out for serving, so the
  // digest matches the download.
  const std::string digest = base::sha256_hex_lower(files_.at(served(kRuntime)).bytes);
  return {
      {"JDK21_URL_LINUX", url}, {"JDK21_SHA256_LINUX", digest}, {"JDK8_URL_LINUX", url}, {"JDK8_SHA256_LINUX", digest}};
}

}  // namespace tessary::devnet
