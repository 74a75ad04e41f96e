#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tessary::devnet {

class SampleGame;

// Where the sample network serves its assemblies' files.
inline constexpr char kFilesPrefix[] = "/files/";
inline constexpr char kAgentPath[] = "/files/agent/authlib-injector-1.2.5-alpha-1.jar";

// The assemblies' files: for each an assembly manifest, the game's version
// description with its client jar and libraries (SHA-1 digests, as the
// game's own descriptions carry), assets and configuration files with
// SHA-256 digests, and for some a game manifest below the build address and
// optional mods. The file contents are made up at start-up, with every
// address on `origin` ("http://127.0.0.1:PORT").
class SampleFiles {
 public:
  // `agent_jar`: the agent jar built at build time, served when it exists.
  // `playable`: when given, every assembly plays it (its descriptions and
  // files take the place of the made-up ones): survival with a current
  // description, creative as a loader child of a vanilla-style parent that
  // upgrades one of its libraries, classic with an old description.
  SampleFiles(const std::string& origin, const std::filesystem::path& agent_jar, const SampleGame* playable = nullptr);

  void install(httplib::Server& server) const;

  // The members of each assembly that the assemblies list adds:
  // "manifestUrl" and, when it has one, "buildUrl", as texts to put after
  // "{origin}".
  struct AssemblyUrls {
    std::string manifest_path;
    std::optional<std::string> build_path;
  };
  static AssemblyUrls urls_of(std::string_view server_name);

  // The environment lines for the launcher: OPTIONAL_MODS_URL and, with the
  // agent jar, AUTHLIB_INJECTOR_URLS and AUTHLIB_INJECTOR_SHA256.
  std::vector<std::pair<std::string, std::string>> launcher_env(const std::string& origin) const;

  bool has_agent() const { return agent_.has_value(); }

 private:
  struct Blob {
    std::string bytes;
    std::string content_type;
  };
  // Served path to content.
  std::map<std::string, Blob> blobs_;
  std::optional<std::string> agent_;
  std::string agent_sha256_;
  std::string optional_mods_;
};

}  // namespace tessary::devnet
