#include "launch/runtime_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>
#include <utility>

#include "launch/archive_paths.hpp"
#include "launch/folder_modes.hpp"
#include "launch/unpack_limits.hpp"
#include "launch/zip_archive.hpp"
#include "launch/zip_unpack.hpp"
#include "platform/unpack_folder.hpp"

namespace tessary::launch {

namespace {

// How many bytes libarchive reads from the file at a time.
constexpr std::size_t kTarReadBlock = 1 << 20;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

Error archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return Error(text != nullptr ? text : "damaged tar archive");
}

Status copy_tar_data(archive* a, archive_entry* entry, platform::UnpackFile& file) {
  la_int64_t written = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return std::unexpected(archive_error(a));
    // The holes of a sparse entry stay holes.
    if (offset > written) {
      TRY(file.skip(static_cast<std::uint64_t>(offset - written)));
      written = offset;
    }
    TRY(file.write(std::string_view(static_cast<const char*>(block), size)));
    written += static_cast<la_int64_t>(size);
  }
  // A sparse entry may end in a hole.
  if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > written) {
    TRY(file.skip(static_cast<std::uint64_t>(archive_entry_size(entry) - written)));
  }
  return file.close();
}

// One entry of the tar stream, unpacked by its kind.
Status unpack_tar_entry(archive* a, archive_entry* entry, const std::filesystem::path& rel,
                        platform::UnpackFolder& folder, FolderModes& folder_modes) {
  const auto mode = archive_mode(static_cast<std::uint32_t>(archive_entry_perm(entry)));
  if (rel.has_parent_path()) TRY(folder.create_dirs(rel.parent_path()));
  if (const char* hardlink = archive_entry_hardlink(entry); hardlink != nullptr) {
    const auto existing = confined_relative_path(hardlink, true);
    if (!existing || !folder.exists(*existing)) return {};
    return folder.create_hardlink(rel, *existing);
  }
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      TRY(folder.create_dirs(rel));
      folder_modes.add(rel, mode);
      return {};
    case AE_IFREG: {
      auto file = TRY(folder.create_file(rel, mode));
      return copy_tar_data(a, entry, *file);
    }
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr) target = archive_entry_symlink_utf8(entry);
      const auto confined = target != nullptr ? confined_link_target(rel, target) : std::nullopt;
      if (!confined) return {};
      return folder.create_symlink(rel, *confined);
    }
    default:
      return {};
  }
}

}  // namespace

Status extract_runtime_zip(const std::filesystem::path& archive_path, const std::filesystem::path& dest) {
  const ZipArchive zip = TRY(open_zip_file(archive_path, "failed to open zip"));
  return unpack_zip(zip, dest,
                    ZipUnpackRules{.strip_top = true, .apply_modes = true, .archive_name = archive_path.string()});
}

Status extract_runtime_tar_gz(const std::filesystem::path& archive_path, const std::filesystem::path& dest) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail(fmt::format("failed to open {}", archive_path.string()), Error("out of memory"));
  archive* a = reader.get();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_filename(a, archive_path.c_str(), kTarReadBlock) != ARCHIVE_OK) {
    return fail(fmt::format("failed to open {}", archive_path.string()), archive_error(a));
  }
  auto folder = TRY(platform::open_unpack_folder(dest));
  FolderModes folder_modes;
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return std::unexpected(archive_error(a));
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    const auto rel = name != nullptr ? confined_relative_path(name, true) : std::nullopt;
    if (!rel) continue;
    TRY(unpack_tar_entry(a, entry, *rel, *folder, folder_modes));
  }
  return folder_modes.apply(*folder);
}

}  // namespace tessary::launch
