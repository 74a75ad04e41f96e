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
#include "platform/read_only_file.hpp"

namespace tessary::launch {

// Where a zip archive's bytes are read from: a file, or memory.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `length` bytes at `offset`; fewer only at the end.
  virtual Result<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t length) const = 0;
};

// The open file, whose size is taken now.
Result<std::unique_ptr<ZipSource>> zip_source_from_file(platform::ReadOnlyFile file);
// The bytes must outlive the source.
std::unique_ptr<ZipSource> zip_source_from_memory(std::string_view bytes);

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
  static Result<ZipArchive> open(std::unique_ptr<ZipSource> source);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Checks the entry's local header and starts decompressing it. The archive
  // must outlive the reader.
  Result<std::unique_ptr<ZipEntryReader>> open_entry(const ZipEntry& entry) const;

 private:
  ZipArchive(std::unique_ptr<ZipSource> source, std::uint64_t shift, std::vector<ZipEntry> entries);

  std::unique_ptr<ZipSource> source_;
  // How far every stored offset lies behind its real place (data in front).
  std::uint64_t shift_ = 0;
  std::vector<ZipEntry> entries_;
};

// Opens the zip archive in a file: "failed to open {path}" when the file cannot
// be opened, "{zip_failure} {path}" when it holds no readable archive, each
// with the reason as its cause.
Result<ZipArchive> open_zip_file(const std::filesystem::path& path, std::string_view zip_failure);

}  // namespace tessary::launch
