#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessary::platform {

// Which file a name leads to: its device (on Windows its volume) and its
// number there. Two names with one identity are one file, whatever their
// texts: the same file under another case on a file system that does not
// tell case apart, or a second link to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of what stands at the path, a file or a folder; a link at the
// name is looked at itself, never followed. None when nothing stands there
// or it cannot be looked at.
std::optional<FileIdentity> entry_identity(const std::filesystem::path& path);

}  // namespace tessary::platform
