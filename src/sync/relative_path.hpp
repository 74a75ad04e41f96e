#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::sync {

// The one compared form of a relative path inside an assembly: trimmed,
// backslashes turned into "/", each segment trimmed, empty and "." segments
// dropped, the rest joined with "/". ".." segments stay (validation refuses
// them). The result may be empty. Plan keys, tracked-file keys, the cleanup's
// expected set and every pattern test use it.
std::string normalize_relative_path(std::string_view path);

// The normalized path when it can be joined below an assembly folder without
// leaving it. Fails, naming the normalized path, with "manifest path is not
// relative: {}" (a drive prefix such as "C:", or a NUL anywhere, which the
// system's calls would cut the path at), "manifest path contains '..': {}" or
// "manifest path is empty after normalization: {}". A path is checked before
// it is joined to a folder.
Result<std::string> validate_manifest_path(std::string_view path);

// The first folder on the way from `folder` down to the file `folder / rel`
// (neither the folder itself nor the file) that is a symbolic link, each
// looked at without following any; none when there is none or the way ends
// at a missing folder. Writes and deletions never go through such a link.
std::optional<std::filesystem::path> link_below(const std::filesystem::path& folder, std::string_view rel);

// What link_below finds, and whether the way reached the file's folder: a
// way that ends at a missing folder (or one that cannot be looked at) tells
// nothing of the folders below it.
struct LinksBelow {
  std::optional<std::filesystem::path> link;
  bool reached = false;
};
LinksBelow look_for_links_below(const std::filesystem::path& folder, std::string_view rel);

}  // namespace tessary::sync
