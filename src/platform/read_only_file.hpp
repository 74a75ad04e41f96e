#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// A regular file opened once for reading; every read and rewind works on the
// same open file, so what was read first is read again from the same file even
// if its name is taken over meanwhile.
class ReadOnlyFile {
 public:
  // Opens without following a link in the last component; a link, a folder or
  // any other non-regular file is refused. Errors are the system's own.
  static Result<ReadOnlyFile> open(const std::filesystem::path& path);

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

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Reads the file from where it stands to its end in pieces of at most 64 KiB,
// handing each to `take`; the first failure of `take` ends it with that
// error, a failed read with "failed to read the open file" and the system's error.
Status read_chunks(ReadOnlyFile& file, const std::function<Status(std::string_view piece)>& take);

}  // namespace tessary::platform
