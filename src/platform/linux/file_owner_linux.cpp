/*
 * Answers who owns a file and whether others may write to it. read_file_with_owner takes content
 * and ownership from one open descriptor, while SystemFileOwners looks at a name without opening
 * it. The free functions reach the current FileOwners through a shared slot, so
 * replace_file_owners changes what later calls to file_owners and current_user_id see.
 */
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_owner.hpp"
#include "platform/linux/fd_io.hpp"
#include "platform/os_error.hpp"
#include "platform/service_slot.hpp"

namespace tessary::platform {

Result<OwnedFileText> read_file_with_owner(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: a FIFO planted under the name must not hang the open.
  linux_io::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(last_os_error());
  struct stat st {};
  // Type, size, owner and mode come from the descriptor, not the name, so they describe the very
  // file that is read even if the name is replaced meanwhile.
  if (fstat(fd.get(), &st) != 0) return std::unexpected(last_os_error());
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("{} is not a regular file", path.string()));
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    return fail(fmt::format("{} is larger than {} bytes", path.string(), max_bytes));
  }
  OwnedFileText out;
  out.owner = st.st_uid;
  out.writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // A file that grew after fstat is caught by the read's own limit.
  const int err = linux_io::read_at_most(fd.get(), max_bytes, out.bytes);
  if (err == -1) return fail(fmt::format("{} is larger than {} bytes", path.string(), max_bytes));
  if (err != 0) return std::unexpected(os_error(err));
  return out;
}

namespace {

class SystemFileOwners final : public FileOwners {
 public:
  std::uint32_t current_user() const override { return geteuid(); }

  Result<std::optional<EntryOwnership>> entry(const std::filesystem::path& path) const override {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      // A missing entry, or a path that runs through something that is no folder, is an answer and
      // not an error.
      if (errno == ENOENT || errno == ENOTDIR) return std::optional<EntryOwnership>();
      return std::unexpected(last_os_error());
    }
    EntryOwnership out;
    out.owner = st.st_uid;
    out.names = static_cast<std::uint64_t>(st.st_nlink);
    out.is_link = S_ISLNK(st.st_mode);
    out.is_folder = S_ISDIR(st.st_mode);
    // Linux reports mode 0777 for symbolic links, which would make each one look writable by
    // others.
    out.writable_by_others = !out.is_link && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return std::optional<EntryOwnership>(out);
  }
};

ServiceSlot<FileOwners>& slot() {
  // Never deleted, so the slot still works for code that runs while the process exits.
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

std::uint32_t current_user_id() { return file_owners()->current_user(); }

}  // namespace tessary::platform
