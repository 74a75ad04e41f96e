#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "launch/archive_reader.hpp"
#include "launch/unpack_limits.hpp"

namespace tessary::launch {

// How the entries of an archive are unpacked into a folder.
struct ArchiveUnpackRules {
  ArchiveFormat format = ArchiveFormat::Zip;
  // The first words of the failure when the file holds no archive of the
  // format: "{format_failure} {archive}".
  std::string format_failure = "failed to open";
  // Drop every entry's first path component (runtime archives).
  bool strip_top = false;
  // Skip entries whose stored name begins with "META-INF/" (native jars).
  bool skip_meta_inf = false;
  // Give files and folders the permission bits the entry stores, as
  // archive_mode keeps them (an entry that stores none reads as 0664 or 0775,
  // so 0644 and 0755); otherwise files are 0644 and folders keep their
  // creation mode.
  bool apply_modes = false;
  // Make the archive's links: a symbolic link only when its target, resolved
  // against the link's own folder, stays inside the folder, a hard link only
  // when its target is an entry path already in place inside it; other kinds
  // of entries (devices, pipes) are skipped. Otherwise every entry that is not
  // a folder becomes a regular file (a symbolic link one holding its target).
  bool make_links = false;
  // A file that cannot be created fails with "failed to create {target}"
  // and the system's error as its cause, instead of the system's error alone.
  bool name_create_failures = false;
  // Skip entries whose stored name begins with one of these.
  std::vector<std::string> exclude_prefixes{};
  // The ceiling on entries and unpacked bytes; none: no ceiling.
  std::optional<UnpackLimits> limits{};
};

// Unpacks every entry, in the archive's order, into `dest` (an existing
// folder). An entry whose name gives no path inside the folder is skipped
// (see confined_relative_path); the reader ends a stored name at a NUL byte.
// Entries of a zip archive whose data lie at one place of the archive are
// unpacked once: the reader keeps only the first of them. The first failure
// ends the unpacking: opening the archive (see open_archive_file), the
// reader's error (a damaged entry, a wrong CRC-32), the limits' error
// ("{archive} holds more than {max} entries", "{archive} unpacks to more than
// {max} bytes"), or the system's error of a file operation.
Status unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& dest,
                      const ArchiveUnpackRules& rules);

}  // namespace tessary::launch
