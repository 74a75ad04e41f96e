#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tessary::devnet {

// The path template of the update feed, as the launcher's built-in one.

// The sample network's signed update, made at build time with a minisign key
// of its own (see tools/CMakeLists.txt): the public key line, the artifact and
// its `.minisig` text.
struct SampleUpdate {
  std::string version;
  std::string public_key_line;
  std::string artifact_name;
  std::string artifact;
  std::string signature;
};

// Reads it from the folder the build made; none when the build made none
// (the minisign tool was missing).
std::optional<SampleUpdate> load_sample_update(const std::filesystem::path& dir, std::string version);

// Serves the flat release document at the feed paths (204 for a launcher at
// the update's version or newer) and the artifact.
void install_update_feed(httplib::Server& server, SampleUpdate update);

// The environment lines that point the launcher's updater at `origin`.
std::vector<std::pair<std::string, std::string>> update_env(const std::string& origin, const SampleUpdate& update);

}  // namespace tessary::devnet
