#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_owner.hpp"
#include "platform/linux/fd_io.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

Result<OwnedFileText> read_file_with_owner(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: a FIFO planted under the name must not hang the open.
  linux_io::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(last_os_error());
  struct stat st {};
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

std::uint32_t current_user_id() { return geteuid(); }

}  // namespace tessary::platform
