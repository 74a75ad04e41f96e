/*
 * Unpacks the entries of an archive into a folder, in directory order and by the given rules.
 * Entries that share a local header offset are refused before the folder is opened. Each entry is
 * then counted against the optional budget, opened, mapped to a relative path, filtered, and
 * written as a folder or a file. The first failure ends the run.
 */
#include "launch/zip_unpack.hpp"

#include <fmt/format.h>

#include <string>
#include <unordered_map>

#include "launch/archive_paths.hpp"
#include "launch/folder_modes.hpp"
#include "platform/unpack_folder.hpp"

namespace tessary::launch {

namespace {

constexpr std::uint32_t kDefaultFileMode = 0644;
constexpr std::uint32_t kDefaultFolderMode = 0755;
constexpr std::size_t kCopyBuffer = 256 * 1024;

Status copy_entry(ZipEntryReader& reader, platform::UnpackFile& file, UnpackBudget* budget,
                  const ZipUnpackRules& rules) {
  std::string buffer(kCopyBuffer, '\0');
  for (;;) {
    const std::size_t n = TRY(reader.read(buffer.data(), buffer.size()));
    if (n == 0) break;
    // Counts the bytes really decompressed, before they are written, so the limit does not depend
    // on the size the entry states.
    if (budget != nullptr) TRY(budget->take_bytes(rules.archive_name, n));
    TRY(file.write(std::string_view(buffer.data(), n)));
  }
  // Reached after read has returned 0, when size and checksum have been checked.
  return file.close();
}

std::uint32_t file_mode(const ZipEntry& entry, const ZipUnpackRules& rules) {
  // A link entry is written as a plain file with its stored data as content, so the link's mode
  // does not fit it.
  if (!rules.apply_modes || !entry.unix_mode || entry.is_symlink()) return kDefaultFileMode;
  return archive_mode(*entry.unix_mode);
}

bool excluded(const ZipEntry& entry, const ZipUnpackRules& rules) {
  if (rules.skip_meta_inf && entry.name.starts_with("META-INF/")) return true;
  for (const std::string& prefix : rules.exclude_prefixes) {
    // An empty prefix would match every name and exclude the whole archive.
    if (!prefix.empty() && entry.name.starts_with(prefix)) return true;
  }
  return false;
}

// An archive whose entries overlap can unpack far beyond its own size.
Status refuse_shared_data(const ZipArchive& archive, const ZipUnpackRules& rules) {
  std::unordered_map<std::uint64_t, const ZipEntry*> by_offset;
  for (const ZipEntry& entry : archive.entries()) {
    if (!by_offset.emplace(entry.local_header_offset, &entry).second) {
      return fail(fmt::format("{} has entries that share their data: {}", rules.archive_name, entry.name));
    }
  }
  return {};
}

}  // namespace

Status unpack_zip(const ZipArchive& archive, const std::filesystem::path& dest, const ZipUnpackRules& rules) {
  TRY(refuse_shared_data(archive, rules));
  std::optional<UnpackBudget> budget;
  if (rules.limits) budget.emplace(*rules.limits);
  auto folder = TRY(platform::open_unpack_folder(dest));
  FolderModes folder_modes;
  for (const ZipEntry& entry : archive.entries()) {
    if (budget) TRY(budget->take_entry(rules.archive_name));
    auto reader = TRY(archive.open_entry(entry));
    const auto rel = confined_relative_path(entry.name, rules.strip_top);
    if (!rel) continue;
    if (excluded(entry, rules)) continue;
    if (entry.is_dir()) {
      TRY(folder->create_dirs(*rel));
      if (rules.apply_modes) {
        folder_modes.add(*rel, entry.unix_mode ? archive_mode(*entry.unix_mode) : kDefaultFolderMode);
      }
      continue;
    }
    // Archives need not list their folders, or may list them after the files inside.
    if (rel->has_parent_path()) TRY(folder->create_dirs(rel->parent_path()));
    auto file = folder->create_file(*rel, file_mode(entry, rules));
    if (!file) {
      if (!rules.name_create_failures) return std::unexpected(std::move(file.error()));
      return fail(fmt::format("failed to create {}", (dest / *rel).string()), std::move(file.error()));
    }
    TRY(copy_entry(*reader, **file, budget ? &*budget : nullptr, rules));
  }
  // Applied last, because a folder set to 0555 earlier could refuse files still to come.
  return folder_modes.apply(*folder);
}

}  // namespace tessary::launch
