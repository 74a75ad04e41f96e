#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/error.hpp"

namespace tessary::platform {

// A file opened for reading at any offset; closed when the object goes.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Its size when it was opened.
  virtual std::uint64_t size() const = 0;
  // Reads up to `length` bytes at `offset`; fewer only at the end of the file.
  virtual Result<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t length) const = 0;
};

// Opens a regular file for reading; the error is the system's.
Result<std::unique_ptr<RandomAccessFile>> open_random_access(const std::filesystem::path& path);

}  // namespace tessary::platform
