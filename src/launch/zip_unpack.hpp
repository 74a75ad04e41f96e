#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "launch/unpack_limits.hpp"
#include "launch/zip_archive.hpp"

namespace tessary::launch {

// How the entries of a zip archive are unpacked into a folder.
struct ZipUnpackRules {
  // Drop every entry's first path component (runtime archives).
  bool strip_top = false;
  // Skip entries whose stored name begins with "META-INF/" (native jars).
  bool skip_meta_inf = false;
  // Give files and folders the permission bits the entry stores, as
  // archive_mode keeps them (0644 for files and 0755 for folders without
  // them); otherwise files are 0644 and folders keep their creation mode.
  bool apply_modes = false;
  // A file that cannot be created fails with "failed to create {target}"
  // and the system's error as its cause, instead of the system's error alone.
  bool name_create_failures = false;
  // Skip entries whose stored name begins with one of these.
  std::vector<std::string> exclude_prefixes{};
  // The ceiling on entries and unpacked bytes, and the archive's name in its
  // messages; none: no ceiling.
  std::optional<UnpackLimits> limits{};
  std::string archive_name{};
};

// Unpacks every entry, in the archive's order, into `dest` (an existing
// folder). An entry whose name gives no path inside the folder is skipped
// (see entry_target); one that records a symbolic link becomes a regular
// file holding its stored bytes, never a link. Two entries whose data lie at
// one place of the archive are refused before anything is written ("{archive}
// has entries that share their data: {name}"). The first failure ends the
// unpacking: the archive reader's error, the limits' error, or the system's
// error of a file operation.
Status unpack_zip(const ZipArchive& archive, const std::filesystem::path& dest, const ZipUnpackRules& rules);

}  // namespace tessary::launch
