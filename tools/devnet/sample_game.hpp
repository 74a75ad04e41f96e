#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/json_value.hpp"

namespace tessary::devnet {

// Where the sample network serves its game's files (among the assemblies' files).
inline constexpr char kGamePrefix[] = "/files/sample-game/";

// The game that one assembly of the sample network plays: a small Java
// program (its client jar), a natives jar and a Java runtime archive for Linux
// whose bin/java hands over to the machine's Java, as the build made them.
class SampleGame {
 public:
  // The build's files in `dir`; none when one of them is missing (a build
  // without a JDK).
  static std::optional<SampleGame> load(const std::filesystem::path& dir);

  struct File {
    std::string bytes;
    std::string content_type;
  };
  // Served path to content, below kGamePrefix.
  const std::map<std::string, File>& files() const { return files_; }

  // The game's version description, its files on `origin` (with SHA-1 and
  // SHA-256 digests): the client jar, the natives jar as a library, the main
  // class, the Java options that carry the classpath and the natives folder,
  // and the game arguments.
  json::Value description(const std::string& origin, std::string_view version_id) const;

  // The environment lines for the launcher: both Java runtimes are the
  // sample runtime archive, with its SHA-256.
  std::vector<std::pair<std::string, std::string>> launcher_env(const std::string& origin) const;

 private:
  std::map<std::string, File> files_;
};

}  // namespace tessary::devnet
