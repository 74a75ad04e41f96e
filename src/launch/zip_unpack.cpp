#include "launch/zip_unpack.hpp"

#include <fmt/format.h>

#include <string>

#include "launch/archive_paths.hpp"
#include "launch/folder_modes.hpp"
#include "platform/unpack_folder.hpp"

namespace tessary::launch {

namespace {

constexpr std::uint32_t kDefaultFileMode = 0644;
constexpr std::uint32_t kDefaultFolderMode = 0755;
constexpr std::size_t kCopyBuffer = 256 * 1024;

Status copy_entry(ZipEntryReader& reader, platform::UnpackFile& file) {
  std::string buffer(kCopyBuffer, '\0');
  for (;;) {
    const std::size_t n = TRY(reader.read(buffer.data(), buffer.size()));
    if (n == 0) break;
    TRY(file.write(std::string_view(buffer.data(), n)));
  }
  return file.close();
}

std::uint32_t file_mode(const ZipEntry& entry, const ZipUnpackRules& rules) {
  if (!rules.apply_modes || !entry.unix_mode || entry.is_symlink()) return kDefaultFileMode;
  return *entry.unix_mode & 0777;
}

}  // namespace

Status unpack_zip(const ZipArchive& archive, const std::filesystem::path& dest, const ZipUnpackRules& rules) {
  auto folder = TRY(platform::open_unpack_folder(dest));
  FolderModes folder_modes;
  for (const ZipEntry& entry : archive.entries()) {
    auto reader = TRY(archive.open_entry(entry));
    const auto rel = confined_relative_path(entry.name, rules.strip_top);
    if (!rel) continue;
    if (rules.skip_meta_inf && entry.name.starts_with("META-INF/")) continue;
    if (entry.is_dir()) {
      TRY(folder->create_dirs(*rel));
      if (rules.apply_modes) folder_modes.add(*rel, entry.unix_mode ? *entry.unix_mode & 0777 : kDefaultFolderMode);
      continue;
    }
    if (rel->has_parent_path()) TRY(folder->create_dirs(rel->parent_path()));
    auto file = folder->create_file(*rel, file_mode(entry, rules));
    if (!file) {
      if (!rules.name_create_failures) return std::unexpected(std::move(file.error()));
      return fail(fmt::format("failed to create {}", (dest / *rel).string()), std::move(file.error()));
    }
    TRY(copy_entry(*reader, **file));
  }
  return folder_modes.apply(*folder);
}

}  // namespace tessary::launch
