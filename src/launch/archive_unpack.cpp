/*
 * Unpacks an archive into a folder, entry by entry in stored order. Each name is filtered,
 * confined to the destination and then handled by kind as a folder, file or link, with one
 * Unpacking object carrying the reader, rules and running counts through all steps. Where limits
 * are set, the budget is charged before the matching bytes are written or skipped. Folder modes
 * are collected on the way and applied after the last entry. The first error ends the run, and
 * what was unpacked until then is not removed here.
 */
#include "launch/archive_unpack.hpp"

#include <fmt/core.h>

#include <string>
#include <string_view>

#include "base/path_text.hpp"
#include "launch/archive_library.hpp"
#include "launch/archive_paths.hpp"
#include "launch/folder_modes.hpp"
#include "platform/unpack_folder.hpp"

namespace tessary::launch {

namespace {

// Every call below is made on a reader, which open_archive_file made once
// the library was had.
const ArchiveLibrary& archive_lib() { return loaded_archive_library(); }

constexpr std::uint32_t kPlainFileMode = 0644;

// One unpacking: the reader, the folder, the rules and the running counts.
struct Unpacking {
  // Borrowed, like the folder and the rules; all three must outlive this object.
  archive* reader;
  platform::UnpackFolder& folder;
  const ArchiveUnpackRules& rules;
  std::string archive_name;
  std::filesystem::path dest;
  // Empty when the rules set no limits, and then nothing is counted.
  std::optional<UnpackBudget> budget{};
  FolderModes folder_modes{};
};

// Follows the offsets libarchive reports, not just the block sizes. If the first block has 512
// bytes at offset 4096, 4096 bytes are skipped and 512 written, which makes 4608; with a stated
// size of 8192, the final hole is 3584.
Status copy_data(Unpacking& u, archive_entry* entry, platform::UnpackFile& file) {
  la_int64_t written = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int rc = archive_lib().read_data_block(u.reader, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return std::unexpected(archive_reader_error(u.reader));
    // The holes of a sparse entry stay holes, and count as what they
    // stand for: a small archive may claim a file of any size.
    if (offset > written) {
      if (u.budget) TRY(u.budget->take_bytes(u.archive_name, static_cast<std::uint64_t>(offset - written)));
      TRY(file.skip(static_cast<std::uint64_t>(offset - written)));
      written = offset;
    }
    if (u.budget) TRY(u.budget->take_bytes(u.archive_name, size));
    TRY(file.write(std::string_view(static_cast<const char*>(block), size)));
    written += static_cast<la_int64_t>(size);
  }
  // A sparse entry may end in a hole.
  if (archive_lib().entry_size_is_set(entry) != 0 && archive_lib().entry_size(entry) > written) {
    const auto hole = static_cast<std::uint64_t>(archive_lib().entry_size(entry) - written);
    if (u.budget) TRY(u.budget->take_bytes(u.archive_name, hole));
    TRY(file.skip(hole));
  }
  // Closing can fail too, so its status becomes the result.
  return file.close();
}

std::uint32_t file_mode(const Unpacking& u, archive_entry* entry) {
  // A symbolic link reaches this point only when it is stored as a plain file, and its own
  // permission bits are not meant for such a file.
  if (!u.rules.apply_modes || archive_lib().entry_filetype(entry) == AE_IFLNK) return kPlainFileMode;
  return archive_mode(static_cast<std::uint32_t>(archive_lib().entry_perm(entry)));
}

const char* link_target(archive_entry* entry) {
  // The target as stored is preferred; the UTF-8 form is asked for only when libarchive cannot
  // give the first.
  const char* target = archive_lib().entry_symlink(entry);
  return target != nullptr ? target : archive_lib().entry_symlink_utf8(entry);
}

Status unpack_file(Unpacking& u, archive_entry* entry, const std::filesystem::path& rel) {
  auto file = u.folder.create_file(rel, file_mode(u, entry));
  if (!file) {
    // The rules decide whether the caller sees the bare system error or one that names the full
    // destination path.
    if (!u.rules.name_create_failures) return std::unexpected(std::move(file.error()));
    return fail(fmt::format("failed to create {}", base::utf8_of(u.dest / rel)), std::move(file.error()));
  }
  // A link that is not made keeps its target as the file's bytes.
  if (archive_lib().entry_filetype(entry) == AE_IFLNK) {
    const char* target = link_target(entry);
    // An entry without a readable target becomes an empty file.
    const std::string_view bytes = target != nullptr ? target : "";
    if (u.budget) TRY(u.budget->take_bytes(u.archive_name, bytes.size()));
    TRY((*file)->write(bytes));
    return (*file)->close();
  }
  return copy_data(u, entry, **file);
}

Status unpack_link(Unpacking& u, archive_entry* entry, const std::filesystem::path& rel) {
  if (const char* hardlink = archive_lib().entry_hardlink(entry); hardlink != nullptr) {
    // A hard link names another entry of the archive, so its target goes through the same
    // stripping and confinement as entry names. It must already be unpacked: a target that is
    // refused or absent drops the link without an error.
    const auto existing = confined_relative_path(hardlink, u.rules.strip_top);
    if (!existing || !u.folder.exists(*existing)) return {};
    return u.folder.create_hardlink(rel, *existing);
  }
  const char* target = link_target(entry);
  // The target is resolved from the link's place in the destination; one that leads outside is
  // dropped and unpacking goes on.
  const auto confined = target != nullptr ? confined_link_target(rel, target) : std::nullopt;
  if (!confined) return {};
  return u.folder.create_symlink(rel, *confined);
}

// One entry, unpacked by its kind.
Status unpack_entry(Unpacking& u, archive_entry* entry, const std::filesystem::path& rel) {
  const auto type = archive_lib().entry_filetype(entry);
  if (type == AE_IFDIR) {
    // The mode is only noted here. Set at once, a mode without write permission could block later
    // entries inside the folder.
    TRY(u.folder.create_dirs(rel));
    if (u.rules.apply_modes)
      u.folder_modes.add(rel, archive_mode(static_cast<std::uint32_t>(archive_lib().entry_perm(entry))));
    return {};
  }
  // Archives may list a file without listing its folders first.
  if (rel.has_parent_path()) TRY(u.folder.create_dirs(rel.parent_path()));
  // With links turned off, every entry that is not a folder is written as a file. Otherwise the
  // hard link test has to precede the regular file test, since a hard link entry can also carry
  // the regular file type.
  if (!u.rules.make_links) return unpack_file(u, entry, rel);
  if (archive_lib().entry_hardlink(entry) != nullptr || type == AE_IFLNK) return unpack_link(u, entry, rel);
  if (type == AE_IFREG) return unpack_file(u, entry, rel);
  // Other kinds, such as devices and pipes, are passed over without an error.
  return {};
}

// Compares the name as stored, before its top component is stripped, so prefixes must include that
// component. An empty prefix is ignored because it would match every name.
bool excluded(const ArchiveUnpackRules& rules, std::string_view name) {
  if (rules.skip_meta_inf && name.starts_with("META-INF/")) return true;
  for (const std::string& prefix : rules.exclude_prefixes) {
    if (!prefix.empty() && name.starts_with(prefix)) return true;
  }
  return false;
}

const char* entry_name(archive_entry* entry) {
  const char* name = archive_lib().entry_pathname(entry);
  return name != nullptr ? name : archive_lib().entry_pathname_utf8(entry);
}

Status unpack_entries(Unpacking& u) {
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_lib().read_next_header(u.reader, &entry);
    if (rc == ARCHIVE_EOF) break;
    // A warning still yields a usable entry; only results below ARCHIVE_WARN, which are failures,
    // stop the unpacking.
    if (rc < ARCHIVE_WARN) return std::unexpected(archive_reader_error(u.reader));
    // Charged before any filtering, so entries that are skipped count towards the limit as well.
    if (u.budget) TRY(u.budget->take_entry(u.archive_name));
    const char* name = entry_name(entry);
    if (name == nullptr || excluded(u.rules, name)) continue;
    const auto rel = confined_relative_path(name, u.rules.strip_top);
    // A name that cannot be confined costs only its own entry, not the whole archive.
    if (!rel) continue;
    TRY(unpack_entry(u, entry, *rel));
  }
  // Reached only at the end of the archive; after an error the collected modes are not applied.
  return u.folder_modes.apply(u.folder);
}

}  // namespace

Status unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& dest,
                      const ArchiveUnpackRules& rules) {
  // Opened before the destination, so a file that is not a readable archive fails before the
  // folder is touched.
  const ArchiveReader reader = TRY(open_archive_file(archive, rules.format, rules.format_failure));
  auto folder = TRY(platform::open_unpack_folder(dest));
  Unpacking u{
      .reader = reader.get(), .folder = *folder, .rules = rules, .archive_name = base::utf8_of(archive), .dest = dest};
  if (rules.limits) u.budget.emplace(*rules.limits);
  return unpack_entries(u);
}

}  // namespace tessary::launch
