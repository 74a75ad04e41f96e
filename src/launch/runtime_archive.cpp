/*
 * Unpacks zip and gzip-compressed tar archives through unpack_archive, with the two entry points
 * differing only in the rules they hand over. Both pass through one helper that clears the
 * destination after a failure and still returns the unpacking's own status.
 */
#include "launch/runtime_archive.hpp"

#include <system_error>

#include "launch/archive_unpack.hpp"
#include "platform/file_links.hpp"

namespace tessary::launch {

namespace {

// Removes everything that a failed unpacking left in the folder, links
// removed themselves, never followed; the folder stays. Best effort: the
// unpacking's own failure is what the caller reports.
void empty_folder(const std::filesystem::path& dest) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
    // Each removal has its own error code: sharing ec would end the loop at the first entry that
    // cannot be removed.
    std::error_code ignored;
    platform::remove_tree(it->path(), ignored);
  }
}

Status unpack_or_empty(const std::filesystem::path& archive, const std::filesystem::path& dest,
                       const ArchiveUnpackRules& rules) {
  auto st = unpack_archive(archive, dest, rules);
  // This clears all of dest, including entries that stood there before the unpacking, so callers
  // must not pass a folder holding anything they want to keep.
  if (!st) empty_folder(dest);
  return st;
}

}  // namespace

Status extract_runtime_zip(const std::filesystem::path& archive, const std::filesystem::path& dest,
                           UnpackLimits limits) {
  return unpack_or_empty(archive, dest,
                         ArchiveUnpackRules{.format = ArchiveFormat::Zip,
                                            .format_failure = "failed to open zip",
                                            .strip_top = true,
                                            .apply_modes = true,
                                            .limits = limits});
}

Status extract_runtime_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& dest,
                              UnpackLimits limits) {
  // Unlike the zip rules, these set make_links.
  return unpack_or_empty(archive, dest,
                         ArchiveUnpackRules{.format = ArchiveFormat::TarGz,
                                            .format_failure = "failed to open",
                                            .strip_top = true,
                                            .apply_modes = true,
                                            .make_links = true,
                                            .limits = limits});
}

}  // namespace tessary::launch
