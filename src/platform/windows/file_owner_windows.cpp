/*
 * Reports who owns a file and whether others may change it, either along with the file's text or
 * for an entry by itself. Both ways open one handle and take the owner and the access list from
 * it, so the answers concern the same file even if the name changes meanwhile. The entry lookup
 * sits behind a replaceable service, which the current user's number is also asked of; reading a
 * file with its owner goes to the system directly.
 */
#include <aclapi.h>
#include <fmt/core.h>
#include <windows.h>

#include "base/path_text.hpp"
#include "platform/file_owner.hpp"
#include "platform/os_error.hpp"
#include "platform/service_slot.hpp"
#include "platform/windows/file_open.hpp"
#include "platform/windows/user_identity.hpp"
#include "platform/windows/wide_text.hpp"

// Windows names users by security identifiers, not by numbers: the owner is
// given as the platform's user number (user_identity.hpp), and "writable by
// others" reads the file's access list.

namespace tessary::platform {

namespace {

// The rights to change the access list or the owner count as writing, since their holder can grant
// itself the rest.
constexpr ACCESS_MASK kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether the access list lets anyone but the owner, the current user, the
// system and the administrators change the file. No list at all lets everyone.
bool others_may_write(HANDLE file, const windows_io::Sid& owner) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // When the list cannot be read, the file is reported as writable by others, the stricter answer.
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor) !=
      ERROR_SUCCESS) {
    return true;
  }
  bool writable = dacl == nullptr;
  // Stops at the first entry that gives somebody else a write right. A list that is present but
  // empty allows nobody, so the result stays false, unlike a missing list.
  for (DWORD i = 0; !writable && dacl != nullptr && i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    // Entries that deny are passed over, so a right granted here counts even if a deny entry takes
    // it back. Inherit-only entries apply to what is created below a folder, not to the object
    // itself.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & kWriteRights) == 0) continue;
    // The identifier has a variable length and begins in this field, so its real size comes from
    // GetLengthSid.
    auto* sid_start = const_cast<DWORD*>(&allowed->SidStart);
    const windows_io::Sid sid(reinterpret_cast<BYTE*>(sid_start),
                              reinterpret_cast<BYTE*>(sid_start) + GetLengthSid(sid_start));
    if (windows_io::same_sid(sid, owner) || windows_io::same_sid(sid, windows_io::current_user_sid()) ||
        windows_io::is_administration_sid(sid) || IsWellKnownSid(sid_start, WinCreatorOwnerSid)) {
      continue;
    }
    writable = true;
  }
  // The list points into the descriptor, so this may be freed only after the loop.
  LocalFree(descriptor);
  return writable;
}

}  // namespace

Result<OwnedFileText> read_file_with_owner(const std::filesystem::path& path, std::size_t max_bytes) {
  // A link at the name is followed here, unlike in the entry lookup below. Backup semantics let a
  // folder open as well, so that it gets the "not a regular file" message instead of an access
  // error.
  windows_io::UniqueHandle file(CreateFileW(windows_io::long_path(path).c_str(), GENERIC_READ | READ_CONTROL,
                                            windows_io::kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::unexpected(last_os_error());
  if (windows_io::kind_of(file.get()) != windows_io::Found::Regular) {
    return fail(fmt::format("{} is not a regular file", base::utf8_of(path)));
  }
  ULONGLONG size = 0;
  if (!windows_io::size_of(file.get(), size)) return std::unexpected(last_os_error());
  // Turns away a large file before any of it is read. The read below applies the limit again, as
  // the file may grow after its size was taken.
  if (size > max_bytes) return fail(fmt::format("{} is larger than {} bytes", base::utf8_of(path), max_bytes));
  OwnedFileText out;
  const windows_io::Sid owner = windows_io::owner_of(file.get(), SE_FILE_OBJECT);
  out.owner = windows_io::user_number(owner);
  out.writable_by_others = others_may_write(file.get(), owner);
  const DWORD err = windows_io::read_at_most(file.get(), max_bytes, out.bytes);
  if (err == windows_io::kMoreThanLimit)
    return fail(fmt::format("{} is larger than {} bytes", base::utf8_of(path), max_bytes));
  if (err != 0) return std::unexpected(os_error(static_cast<int>(err)));
  return out;
}

namespace {

class SystemFileOwners final : public FileOwners {
 public:
  std::uint32_t current_user() const override { return windows_io::user_number(windows_io::current_user_sid()); }

  Result<std::optional<EntryOwnership>> entry(const std::filesystem::path& path) const override {
    // The entry itself: a reparse point (a link, a junction) is not followed.
    windows_io::UniqueHandle file(CreateFileW(windows_io::long_path(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                              windows_io::kShareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
      const DWORD err = GetLastError();
      // A missing entry is an ordinary answer, an empty optional; other failures to open are
      // errors.
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return std::optional<EntryOwnership>();
      return std::unexpected(os_error(static_cast<int>(err)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::unexpected(last_os_error());
    EntryOwnership out;
    const windows_io::Sid owner = windows_io::owner_of(file.get(), SE_FILE_OBJECT);
    out.owner = windows_io::user_number(owner);
    // The number of hard links, so a value above 1 means the same file can be reached by another
    // name.
    out.names = info.nNumberOfLinks;
    out.is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    out.is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // For a link the access list is not looked at, and the answer is false.
    out.writable_by_others = !out.is_link && others_may_write(file.get(), owner);
    return std::optional<EntryOwnership>(out);
  }
};

ServiceSlot<FileOwners>& slot() {
  // Allocated once and never deleted, so code that runs while the program's static objects are
  // destroyed can still use it.
  static auto* owners = new ServiceSlot<FileOwners>(system_file_owners());
  return *owners;
}

}  // namespace

std::shared_ptr<const FileOwners> system_file_owners() {
  static const auto owners = std::make_shared<const SystemFileOwners>();
  return owners;
}

std::shared_ptr<const FileOwners> file_owners() { return slot().get(); }

std::shared_ptr<const FileOwners> replace_file_owners(std::shared_ptr<const FileOwners> owners) {
  return slot().replace(std::move(owners));
}

// Goes through the slot, so a replaced service also decides who the current user is.
std::uint32_t current_user_id() { return file_owners()->current_user(); }

}  // namespace tessary::platform
