#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/random_access_file.hpp"

namespace tessary::launch {

// The bytes of a zip archive held in memory, read like a file; they must
// outlive the result.
std::unique_ptr<platform::RandomAccessFile> zip_source_from_memory(std::string_view bytes);

// One entry of the central directory, as stored.
struct ZipEntry {
  // The stored name, byte for byte (it may hold any byte, NUL included).
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header_offset = 0;
  // The Unix file mode (type and permission bits) when the entry was made on
  // a Unix system and records one.
  std::optional<std::uint32_t> unix_mode;

  // A folder: the name ends with "/" or "\".
  bool is_dir() const;
  // Its Unix mode says symbolic link.
  bool is_symlink() const;
};

// Reads the decompressed bytes of one entry.
class ZipEntryReader {
 public:
  virtual ~ZipEntryReader() = default;
  // Up to `length` bytes; 0 at the end, once the entry's size and CRC-32 have
  // been checked.
  virtual Result<std::size_t> read(char* buffer, std::size_t length) = 0;
};

// A zip archive: the central directory is read when it is opened; entries are
// decompressed on demand (stored, deflate, bzip2, LZMA, Zstandard and XZ).
// Zip64 archives and archives with data in front (self-extracting) are read.
class ZipArchive {
 public:
  static Result<ZipArchive> open(std::unique_ptr<platform::RandomAccessFile> source);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Checks the entry's local header and starts decompressing it. The archive
  // must outlive the reader.
  Result<std::unique_ptr<ZipEntryReader>> open_entry(const ZipEntry& entry) const;

 private:
  ZipArchive(std::unique_ptr<platform::RandomAccessFile> source, std::uint64_t shift, std::vector<ZipEntry> entries);

  std::unique_ptr<platform::RandomAccessFile> source_;
  // How far every stored offset lies behind its real place (data in front).
  std::uint64_t shift_ = 0;
  std::vector<ZipEntry> entries_;
};

}  // namespace tessary::launch
