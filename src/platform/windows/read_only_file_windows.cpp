/*
 * Opens regular files for reading and keeps each as a descriptor that one object owns and closes.
 * The ways to open end in open_with, which differs only in what other openers may do meanwhile.
 * read moves on through the file, while read_at puts the position back where it was, so both can
 * be mixed on one object. Stamps and the clock at the end share one time scale.
 */
#include <windows.h>

#include <mutex>
#include <utility>

#include "base/path_text.hpp"
#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"
#include "platform/windows/file_open.hpp"

namespace tessary::platform {

namespace {

// A read at an offset on Windows moves the file's position; it is put back
// under this lock, which every use of the position takes.
std::mutex& position_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  return open_with(path, windows_io::kShareAll);
}

// While this file is open, others may read it but not write, delete or rename it; the open fails
// if someone already has it open for writing.
Result<ReadOnlyFile> ReadOnlyFile::open_held(const std::filesystem::path& path) {
  return open_with(path, FILE_SHARE_READ);
}

Result<ReadOnlyFile> ReadOnlyFile::open_utf8(const std::string& path) { return open(base::path_from_utf8(path)); }

Result<ReadOnlyFile> ReadOnlyFile::open_utf8(const char* path) { return open(base::path_from_utf8(path)); }

Result<ReadOnlyFile> ReadOnlyFile::open_with(const std::filesystem::path& path, unsigned share) {
  windows_io::UniqueHandle file =
      windows_io::open_no_follow(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, static_cast<DWORD>(share));
  if (!file.valid()) return std::unexpected(last_os_error());
  // The kind is asked of the open handle, not of the path, so the file checked is the one that is
  // read even if the path changes meanwhile.
  switch (windows_io::kind_of(file.get())) {
    case windows_io::Found::Regular:
      break;
    case windows_io::Found::Link:
      return std::unexpected(os_error(ERROR_CANT_RESOLVE_FILENAME));
    case windows_io::Found::Folder:
      return std::unexpected(os_error(ERROR_ACCESS_DENIED));
    case windows_io::Found::Other:
      return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
  }
  const int fd = windows_io::descriptor_of(std::move(file));
  if (fd < 0) return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  return ReadOnlyFile(fd);
}

// The source is left with -1, so one object alone closes the descriptor.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), opened_(other.opened_), opened_known_(other.opened_known_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    windows_io::close_descriptor(fd_);
    fd_ = std::exchange(other.fd_, -1);
    opened_ = other.opened_;
    opened_known_ = other.opened_known_;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() { windows_io::close_descriptor(fd_); }

Result<std::size_t> ReadOnlyFile::read(std::span<char> buffer) {
  // Without the lock, a read during another thread's read_at could start from the moved position.
  // The lock is one for all files, so a long read holds up the others.
  const std::lock_guard lock(position_lock());
  DWORD n = 0;
  // ReadFile takes a 32-bit count, so one call reads 1 GiB at most: a 3 GiB buffer needs further
  // calls. At the end of the file the result is 0.
  const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), DWORD{1} << 30));
  if (!ReadFile(windows_io::handle_of(fd_), buffer.data(), piece, &n, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return std::unexpected(last_os_error());
  }
  return static_cast<std::size_t>(n);
}

Result<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  const std::lock_guard lock(position_lock());
  const HANDLE handle = windows_io::handle_of(fd_);
  LARGE_INTEGER position{};
  // A move by nothing from the current place reports the position to put back.
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return std::unexpected(last_os_error());
  std::size_t done = 0;
  DWORD err = 0;
  while (done < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t where = offset + done;
    // The offset goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, DWORD{1} << 30));
    if (!ReadFile(handle, buffer.data() + done, piece, &n, &at)) {
      // The end of the file is no error: the bytes read so far are returned. Another error is
      // kept, not returned at once, as the position must be put back first.
      if (GetLastError() != ERROR_HANDLE_EOF) err = GetLastError();
      break;
    }
    if (n == 0) break;
    done += n;
  }
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  if (err != 0) return std::unexpected(os_error(static_cast<int>(err)));
  return done;
}

Status ReadOnlyFile::rewind() {
  const std::lock_guard lock(position_lock());
  if (!SetFilePointerEx(windows_io::handle_of(fd_), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    return std::unexpected(last_os_error());
  }
  return {};
}

Result<std::uint64_t> ReadOnlyFile::size() const {
  ULONGLONG size = 0;
  if (!windows_io::size_of(windows_io::handle_of(fd_), size)) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(size);
}

namespace {

// FILETIME's 100 ns steps since 1601 as nanoseconds since 1970.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000;
// For example, 116444736010000000 is 10000000 steps past 1970, which makes 1000000000 ns, or one
// second; earlier times come out negative.
std::int64_t nanos_since_1970(std::int64_t file_time) { return (file_time - kFileTimeTo1970) * 100; }

}  // namespace

Result<FileStamp> ReadOnlyFile::stamp() const {
  const HANDLE handle = windows_io::handle_of(fd_);
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
    return std::unexpected(last_os_error());
  }
  // FAT volumes keep no change time: nothing would tell a rewrite apart.
  if (times.ChangeTime.QuadPart == 0) return std::unexpected(os_error(ERROR_NOT_SUPPORTED));
  // Volume and index tell which file it is, size and times its state. The halves are joined: a
  // high part of 1 and a low part of 0 make 4294967296.
  return FileStamp{info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                   (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                   nanos_since_1970(times.LastWriteTime.QuadPart), nanos_since_1970(times.ChangeTime.QuadPart)};
}

// The open looks at the file's kind only: its stamp is asked when wanted.
Result<FileStamp> ReadOnlyFile::opened_stamp() const { return stamp(); }

// Same start and unit as the times in a stamp, so the two can be compared directly.
std::int64_t file_clock_now_ns() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return nanos_since_1970(
      static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
}

}  // namespace tessary::platform
