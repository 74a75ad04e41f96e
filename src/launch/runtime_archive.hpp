#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "launch/unpack_limits.hpp"

namespace tessary::launch {

// Unpacking a Java runtime archive into its runtime folder (an existing,
// normally empty folder). Every entry loses its first path component (the
// archive's own top folder), so that the top folder's contents land directly
// in the runtime folder; entries that would land outside it are skipped.
// Files and folders get the permission bits the archive stores, without
// set-id and sticky bits and without write permission for group and others
// (archive_mode; no owner is applied), so that bin/java can run.
//
// The unpacking has the natives' ceilings (UnpackLimits: 1 GiB and 100,000
// entries by default), the holes of sparse files counted at their full size,
// so a small archive can neither fill the disk nor the folder: past one it
// fails with "{archive} unpacks to more than {max} bytes" or "{archive} holds
// more than {max} entries". On any failure the folder is emptied again of
// what the unpacking made in it.

// A zip archive: "failed to open {archive}" or "failed to open zip {archive}"
// with the cause; then the first failure of an entry, unchanged (a wrong
// CRC-32 among them). No entry is made a link: a symbolic link entry becomes a
// file holding its target. Entries without stored permissions get 0644
// (files) and 0755 (folders).
Status extract_runtime_zip(const std::filesystem::path& archive, const std::filesystem::path& dest,
                           UnpackLimits limits = {});

// A gzip-compressed tar archive: "failed to open {archive}" with the cause;
// then the first failure of an entry, unchanged. A symbolic link is made only
// when its target, resolved against the link's own folder, stays inside the
// runtime folder; a hard link only when its target is an entry path that is
// already in place inside it. Other kinds of entries (devices, pipes) are
// skipped.
Status extract_runtime_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& dest,
                              UnpackLimits limits = {});

}  // namespace tessary::launch
