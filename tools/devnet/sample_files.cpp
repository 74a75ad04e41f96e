/*
 * Builds the downloadable side of the sample network in memory and serves it. The constructor
 * turns the table of assemblies into blobs keyed by request path, together with manifests that
 * hold the address, digest and size of those same bytes. install() then registers handlers that
 * only look up what was built, so requests need no lock. urls_of() gives the paths under which the
 * constructor stores the manifests, and the two have to stay in step.
 */
#include "sample_files.hpp"

#include <fmt/core.h>
#include <httplib.h>

#include "base/file_hash.hpp"
#include "base/sha256.hpp"
#include "core/web_api_paths.hpp"
#include "model/json_value.hpp"
#include "model/json_writer.hpp"
#include "platform/files.hpp"
#include "sample_game.hpp"

namespace tessary::devnet {

namespace {

// How each assembly plays the sample game: a current description, a loader
// child of a vanilla-style parent, an old description, a loader installer's
// child listed with nothing but its parent's description.
enum class GameStyle { Current, LoaderChild, Legacy, InstallerChild };

// Made-up bytes of the given size, different for every name.
std::string sample_bytes(std::string_view name, std::size_t size) {
  // The bytes depend on the name alone, so digests are the same on every run and nothing has to be
  // stored on disk.
  std::string out;
  // The loop adds 65 bytes at a time, 64 hex digits and a newline, and can overshoot by at most
  // 64, so this is enough for one allocation. For 200 bytes it stops at 260 and the resize cuts
  // the rest.
  out.reserve(size + 64);
  std::string block = base::sha256_hex_lower(name);
  while (out.size() < size) {
    out += block;
    out += '\n';
    // Hashing the previous line gives the next one, so the content does not simply repeat.
    block = base::sha256_hex_lower(block);
  }
  out.resize(size);
  return out;
}

// A file of made-up content. The path is its place in the installation, and it is also part of the
// name its bytes and its address are derived from.
struct SampleFile {
  std::string path;
  std::size_t size;
  // Lists the path in the manifest's seed list as well as among its files.
  bool seed = false;
};

// One assembly of the sample network.
struct SampleAssembly {
  std::string slug;            // the server name
  std::string version_id;      // the game's version description id
  // Has an effect only when a playable game is given; the made-up description is the same for all
  // styles.
  GameStyle style = GameStyle::Current;
  std::string parent_id{};     // the loader child's parent
  bool game_manifest = false;  // a game manifest below the build address
  // With this set and game_manifest not, as for creative, the build address is announced but its
  // game manifest answers 404.
  bool build_url = false;      // a build address (whose game manifest may be missing)
  std::vector<SampleFile> data_files;
  // Read only when game_manifest is set.
  std::vector<SampleFile> game_files;
};

// Built on the first call and kept until the program ends, so references into it stay valid. Both
// urls_of() and the constructor read it, which keeps the announced addresses and the served files
// on the same set of assemblies.
const std::vector<SampleAssembly>& assemblies() {
  static const std::vector<SampleAssembly> list = {
      {"survival",
       "fabric-loader-0.15.11-1.20.1",
       GameStyle::Current,
       "",
       true,
       true,
       {{"assets/indexes/5.json", 2048},
        {"assets/objects/0a/0a1b2c", 1 << 20},
        {"assets/objects/1f/1f2e3d", 1 << 20},
        {"assets/objects/2c/2c3d4e", 768 << 10},
        {"assets/objects/3d/3d4e5f", 512 << 10},
        {"config/launcher-options.txt", 200, true}},
       {{"mods/tessary-core.jar", 96 << 10}, {"mods/tessary-quests.jar", 48 << 10}, {"options.txt", 300, true}}},
      {"creative",
       "forge-1.12.2-14.23.5.2860",
       GameStyle::LoaderChild,
       "1.12.2",
       false,
       true,
       {{"assets/indexes/1.12.json", 1024}, {"assets/objects/4e/4e5f60", 256 << 10}},
       {}},
      {"classic", "1.8.9", GameStyle::Legacy, "", false, false, {{"assets/indexes/1.8.json", 1024}}, {}},
      {"frontier",
       "neoforge-21.1.77",
       GameStyle::InstallerChild,
       "1.21.1",
       false,
       false,
       {{"assets/indexes/17.json", 1024}},
       {}},
  };
  return list;
}

// Gives both the key in blobs_ and, with the origin before it, the address in a manifest. For
// "survival" and "game/options.txt" it is kFilesPrefix followed by
// survival/blobs/game/options.txt. The prefix is needed because the handler is registered for
// paths below it.
std::string blob_path(std::string_view slug, std::string_view file) {
  return fmt::format("{}{}/blobs/{}", kFilesPrefix, slug, file);
}

// Pass the very bytes stored in blobs_: the digest and size are taken from them, and a download is
// checked against both.
json::Value file_entry(const std::string& path, const std::string& url, const std::string& bytes) {
  return json::Object{{"path", path},
                      {"url", url},
                      {"sha256", base::sha256_hex_lower(bytes)},
                      {"size", static_cast<std::uint64_t>(bytes.size())}};
}

}  // namespace

// Returns paths without the origin. An unknown server name gives an empty result and no error, and
// build_path stays unset for an assembly without a build address.
SampleFiles::AssemblyUrls SampleFiles::urls_of(std::string_view server_name) {
  for (const SampleAssembly& assembly : assemblies()) {
    if (assembly.slug != server_name) continue;
    AssemblyUrls urls{fmt::format("{}{}/manifest.json", kFilesPrefix, assembly.slug), std::nullopt};
    if (assembly.build_url) urls.build_path = fmt::format("{}{}/build", kFilesPrefix, assembly.slug);
    return urls;
  }
  return {};
}

// Everything is generated here, before the server listens. The origin must already hold the bound
// port, since it is written into the manifests, whose own digests and texts are fixed from then
// on.
SampleFiles::SampleFiles(const std::string& origin, const std::filesystem::path& agent_jar,
                         const SampleGame* playable) {
  if (playable != nullptr) {
    // The game's paths are used as keys as they stand, without blob_path, so they are full request
    // paths.
    for (const auto& [path, file] : playable->files()) blobs_[path] = {file.bytes, file.content_type};
  }
  // A description whose client jar and libraries are made up, served by SHA-1.
  const auto made_up_description = [this, &origin](const SampleAssembly& a) -> json::Value {
    const std::string client = sample_bytes(a.slug + "/client.jar", 160 << 10);
    const std::string client_path = blob_path(a.slug, "client.jar");
    blobs_[client_path] = {client, "application/java-archive"};
    json::Array libraries;
    for (std::string_view coordinate : {"org.tessary:devnet-lib:1.0", "org.lwjgl:lwjgl:3.3.1:natives-linux",
                                        "org.lwjgl:lwjgl:3.3.1:natives-windows"}) {
      // Derived from the coordinate alone, so assemblies share the content of a library although
      // each serves it at its own address.
      const std::string bytes = sample_bytes(coordinate, 24 << 10);
      // Twelve hex digits of the coordinate's hash make a file name without colons and keep the
      // two natives variants apart.
      const std::string name = fmt::format("lib-{}.jar", base::sha256_hex_lower(coordinate).substr(0, 12));
      blobs_[blob_path(a.slug, name)] = {bytes, "application/java-archive"};
      std::string path(coordinate);
      // Only colons change and the dots of the group stay: "org.tessary:devnet-lib:1.0" becomes
      // org.tessary/devnet-lib/1.0, and the hashed jar name follows it.
      for (char& c : path) c = c == ':' ? '/' : c;
      path = fmt::format("{}/{}.jar", path, name);
      libraries.emplace_back(json::Object{
          {"name", std::string(coordinate)},
          {"downloads",
           json::Object{{"artifact", json::Object{{"path", path},
                                                  {"url", origin + blob_path(a.slug, name)},
                                                  {"sha1", base::digest_hex_lower(base::DigestKind::Sha1, bytes)},
                                                  {"size", static_cast<std::uint64_t>(bytes.size())}}}}}});
    }
    return json::Object{
        {"id", a.version_id},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"downloads",
         json::Object{{"client", json::Object{{"url", origin + client_path},
                                              {"sha1", base::digest_hex_lower(base::DigestKind::Sha1, client)},
                                              {"size", static_cast<std::uint64_t>(client.size())}}}}},
        {"libraries", std::move(libraries)}};
  };
  for (const SampleAssembly& a : assemblies()) {
    json::Array data_entries;
    // The game's version description: the playable game's, in the
    // assembly's style, or a made-up one with a client jar and libraries by
    // SHA-1.
    SampleGame::Installation installation{json::Value(), {}};
    // Without a playable game the installation's file list stays empty, so the loop over its files
    // below adds nothing.
    if (playable == nullptr) {
      installation.description = made_up_description(a);
    } else if (a.style == GameStyle::Current) {
      installation = playable->current(origin, a.version_id);
    } else if (a.style == GameStyle::Legacy) {
      installation = playable->legacy(origin, a.version_id);
    } else if (a.style == GameStyle::InstallerChild) {
      installation = playable->installer_child(origin, a.version_id, a.parent_id);
    } else {
      // What remains is LoaderChild. A new style needs a branch of its own above, or it would be
      // handled as one.
      installation = playable->loader_child(origin, a.version_id, a.parent_id);
    }
    // Turned into text once: the served description and the digest in the manifest must come from
    // the same string, whitespace included.
    const std::string description_text = json::to_pretty(installation.description);
    const std::string description_path = fmt::format("{}{}/versions/{}.json", kFilesPrefix, a.slug, a.version_id);
    blobs_[description_path] = {description_text, "application/json"};
    // The id names both the folder and the file, as in /versions/1.8.9/1.8.9.json for classic.
    data_entries.emplace_back(file_entry(fmt::format("/versions/{}/{}.json", a.version_id, a.version_id),
                                         origin + description_path, description_text));
    for (const SampleGame::DataFile& file : installation.files) {
      // The "data/" part keeps the game's files from replacing a made-up file of the same path,
      // which is stored without it.
      const std::string path = blob_path(a.slug, "data/" + file.path);
      blobs_[path] = {file.bytes, file.content_type};
      data_entries.emplace_back(file_entry(file.path, origin + path, file.bytes));
    }

    json::Array seeds;
    for (const SampleFile& file : a.data_files) {
      const std::string bytes = sample_bytes(a.slug + "/" + file.path, file.size);
      const std::string path = blob_path(a.slug, file.path);
      blobs_[path] = {bytes, "application/octet-stream"};
      data_entries.emplace_back(file_entry(file.path, origin + path, bytes));
      // A seed stays in the file entries too, so it can still be downloaded. Survival has one
      // here, config/launcher-options.txt; the other assemblies get an empty list.
      if (file.seed) seeds.emplace_back(file.path);
    }
    const json::Value manifest = json::Object{
        {"version", "1.0.0"},
        {"payload",
         json::Object{{"files", std::move(data_entries)},
                      {"directory_policy", json::Object{{"cleanup", true},
                                                        {"managed", json::Array{"versions", "libraries", "assets"}},
                                                        {"seed", std::move(seeds)}}}}}};
    // The same path that urls_of() announces; change both together.
    blobs_[fmt::format("{}{}/manifest.json", kFilesPrefix, a.slug)] = {json::to_pretty(manifest), "application/json"};

    if (a.game_manifest) {
      json::Array game_entries;
      json::Array game_seeds;
      for (const SampleFile& file : a.game_files) {
        // The "/game/" in the name gives different bytes from a data file with the same path.
        const std::string bytes = sample_bytes(a.slug + "/game/" + file.path, file.size);
        const std::string path = blob_path(a.slug, "game/" + file.path);
        blobs_[path] = {bytes, "application/octet-stream"};
        game_entries.emplace_back(file_entry(file.path, origin + path, bytes));
        if (file.seed) game_seeds.emplace_back(file.path);
      }
      // Only mods is managed here, so options.txt, the seed, lies outside the managed folders.
      const json::Value game =
          json::Object{{"version", "1.0.0"},
                       {"payload", json::Object{{"files", std::move(game_entries)},
                                                {"directory_policy", json::Object{{"cleanup", true},
                                                                                  {"managed", json::Array{"mods"}},
                                                                                  {"seed", std::move(game_seeds)}}}}}};
      // Lies below the build path from urls_of(), with /game/manifest.tsr added. The content is
      // JSON despite the extension.
      blobs_[fmt::format("{}{}/build/game/manifest.tsr", kFilesPrefix, a.slug)] = {json::to_pretty(game),
                                                                                   "application/json"};
    }
  }

  // Optional mods of the survival assembly.
  json::Array mods;
  for (const auto& [id, title, category] :
       {std::tuple{"minimap", "Minimap", "interface"}, std::tuple{"shaders", "Shader support", "graphics"},
        std::tuple{"zoom", "Zoom", "interface"}}) {
    const std::string bytes = sample_bytes(fmt::format("optional/{}", id), 64 << 10);
    // "optional" takes the place of a server name in the path, so an assembly with that slug would
    // share its addresses.
    const std::string path = blob_path("optional", fmt::format("{}.jar", id));
    blobs_[path] = {bytes, "application/java-archive"};
    mods.emplace_back(
        json::Object{{"id", id},
                     {"title", title},
                     {"description", fmt::format("{} for the sample network", title)},
                     {"category", category},
                     {"profiles", json::Array{"survival"}},
                     {"files", json::Array{json::Object{{"url", origin + path},
                                                        {"sha256", base::sha256_hex_lower(bytes)},
                                                        {"size", static_cast<std::uint64_t>(bytes.size())}}}}});
  }
  // Kept as finished text, so a request only copies it.
  optional_mods_ = json::to_compact(json::Value(std::move(mods)));

  if (auto jar = platform::read_file(agent_jar)) {
    // The digest is taken before the move, which leaves the jar's content unspecified. If the file
    // cannot be read, agent_ stays empty and the rest of the network still works.
    agent_sha256_ = base::sha256_hex_lower(*jar);
    agent_ = std::move(*jar);
  }
}

void SampleFiles::install(httplib::Server& server) const {
  // The handlers hold this pointer, so the object must outlive the serving. The path is a regular
  // expression that the server matches against the whole request path.
  server.Get(std::string(kFilesPrefix) + ".*", [this](const httplib::Request& req, httplib::Response& res) {
    // The agent is kept outside blobs_, so it is compared first. Without a jar the request falls
    // through to the lookup below.
    if (agent_ && req.path == kAgentPath) {
      res.set_content(*agent_, "application/java-archive");
      return;
    }
    // An exact match of the path, so the request has to spell it as the manifest does.
    const auto found = blobs_.find(req.path);
    if (found == blobs_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(found->second.bytes, found->second.content_type);
  });
  server.Get(std::string(core::web_api::kOptionalModsPath), [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(optional_mods_, "application/json");
  });
}

// Address and digest are given together or not at all, so the launcher never gets an agent it
// cannot check. The origin should be the one given to the constructor.
std::vector<std::pair<std::string, std::string>> SampleFiles::launcher_env(const std::string& origin) const {
  std::vector<std::pair<std::string, std::string>> env;
  if (agent_) {
    env.emplace_back("AUTHLIB_INJECTOR_URLS", origin + kAgentPath);
    env.emplace_back("AUTHLIB_INJECTOR_SHA256", agent_sha256_);
  }
  return env;
}

}  // namespace tessary::devnet
