#include "launch/runtime_archive.hpp"

#include "launch/archive_unpack.hpp"

namespace tessary::launch {

Status extract_runtime_zip(const std::filesystem::path& archive, const std::filesystem::path& dest) {
  return unpack_archive(archive, dest,
                        ArchiveUnpackRules{.format = ArchiveFormat::Zip,
                                           .format_failure = "failed to open zip",
                                           .strip_top = true,
                                           .apply_modes = true});
}

Status extract_runtime_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& dest) {
  return unpack_archive(archive, dest,
                        ArchiveUnpackRules{.format = ArchiveFormat::TarGz,
                                           .format_failure = "failed to open",
                                           .strip_top = true,
                                           .apply_modes = true,
                                           .make_links = true});
}

}  // namespace tessary::launch
