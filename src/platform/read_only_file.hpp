#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// An open file as it stands: which file it is (its device and number), its
// size, and when its content was last written and when the file last changed
// in any way, as the system's file times (nanoseconds since 1970, UTC). No
// program sets the change time, and every write moves it on, so two equal
// stamps whose change time lies well before the first of them was taken tell
// that the content did not change in between.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  std::int64_t written_ns = 0;
  std::int64_t changed_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The system's file clock now, in the unit of FileStamp's times.
std::int64_t file_clock_now_ns();

// A regular file opened once for reading; every read and rewind works on the
// same open file, so what was read first is read again from the same file even
// if its name is taken over meanwhile.
class ReadOnlyFile {
 public:
  // Opens without following a link in the last component; a link, a folder or
  // any other non-regular file is refused. Errors are the system's own.
  static Result<ReadOnlyFile> open(const std::filesystem::path& path);
  // The same, and while it is open no other open may write, rename or delete
  // the file (on Windows: shared for reading only; a file that another
  // process holds open for writing or deleting is not opened, with the
  // system's sharing violation). Linux has no such lock: there the open is
  // `open`'s.
  static Result<ReadOnlyFile> open_held(const std::filesystem::path& path);
  // open for a path held as UTF-8 text (base/path_text.hpp): on Linux the
  // text is the path, and no path object is made.
  static Result<ReadOnlyFile> open_utf8(const std::string& path);
  // The same for a text that ends with a zero byte.
  static Result<ReadOnlyFile> open_utf8(const char* path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // Reads up to `buffer.size()` bytes at the current position; 0 at the end.
  Result<std::size_t> read(std::span<char> buffer);
  // Reads up to `buffer.size()` bytes at `offset`, without moving the current
  // position; fewer only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const;
  // Goes back to the first byte.
  Status rewind();
  // The file's size now.
  Result<std::uint64_t> size() const;
  // The file's stamp now; fails with the system's error, and where the file
  // system keeps no change time.
  Result<FileStamp> stamp() const;
  // The file's stamp as it was opened, where the open looked at the file
  // (Linux: the look that refused anything but a regular file), else its
  // stamp now. A file that changed since has another stamp now.
  Result<FileStamp> opened_stamp() const;
  // The size the file had when it was opened, where the open looked (Linux);
  // none elsewhere.
  std::optional<std::uint64_t> size_at_open() const {
    return opened_known_ ? std::optional<std::uint64_t>(opened_.size) : std::nullopt;
  }

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  ReadOnlyFile(int fd, const FileStamp& opened) : fd_(fd), opened_(opened), opened_known_(true) {}
  // The open with the system's sharing flags (Windows).
  static Result<ReadOnlyFile> open_with(const std::filesystem::path& path, unsigned share);
  int fd_ = -1;
  FileStamp opened_{};
  bool opened_known_ = false;
};

// Reads the file from where it stands to its end in pieces of at most 64 KiB,
// handing each to `take`; the first failure of `take` ends it with that
// error, a failed read with "failed to read the open file" and the system's error.
Status read_chunks(ReadOnlyFile& file, const std::function<Status(std::string_view piece)>& take);

}  // namespace tessary::platform
