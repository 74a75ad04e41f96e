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

  // A file of an assembly's data folder besides its version description.
  struct DataFile {
    std::string path;  // relative to the data folder
    std::string bytes;
    std::string content_type;
  };
  // What an assembly needs to play the game: the version description that
  // its manifest names (its client jar, libraries and log configuration on
  // `origin`, with SHA-1 and SHA-256 digests), and further files its manifest
  // lists.
  struct Installation {
    json::Value description;
    std::vector<DataFile> files;
  };
  // A current description: the Java options carry the classpath and the
  // natives folder, and the game arguments are a list.
  Installation current(const std::string& origin, std::string_view version_id) const;
  // An old one: only "minecraftArguments", no Java options at all, and its
  // natives only as the library's classifiers (Linux and Windows).
  Installation legacy(const std::string& origin, std::string_view version_id) const;
  // A loader's description without a client jar of its own, inheriting from
  // the vanilla-style `parent_id` (listed among the files, with its client jar
  // at versions/<parent>/<parent>.jar and its libraries), whose library
  // net.tessary.devnet:sample-lib it upgrades from 1.0 to 2.0.
  Installation loader_child(const std::string& origin, std::string_view version_id, std::string_view parent_id) const;

  // A mod loader installer's description without the game's version in its
  // id, inheriting from a current description `parent_id` (listed among the
  // files) whose client jar and natives it takes; it starts the game on a
  // module layer whose ignore list names "${version_name}.jar".
  Installation installer_child(const std::string& origin, std::string_view version_id,
                               std::string_view parent_id) const;

  // The environment lines for the launcher: both Java runtimes are the
  // sample runtime archive, with its SHA-256.
  std::vector<std::pair<std::string, std::string>> launcher_env(const std::string& origin) const;

 private:
  std::map<std::string, File> files_;
};

}  // namespace tessary::devnet
