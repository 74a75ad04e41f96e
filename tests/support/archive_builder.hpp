#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing {

// Archives written byte by byte by the tests, so that any name (NUL, "..",
// absolute, a drive), mode or link can be put into them.

enum class ZipMethod { Stored, Deflate, Bzip2, Lzma, Zstd, Xz };

class ZipBuilder {
 public:
  // A file entry; with a Unix mode the entry is marked as made on Unix and
  // carries the mode (type bits included) in its external attributes.
  ZipBuilder& file(std::string name, std::string content, std::optional<std::uint32_t> unix_mode = std::nullopt,
                   ZipMethod method = ZipMethod::Deflate);
  // A folder entry (the name should end with "/").
  ZipBuilder& dir(std::string name, std::optional<std::uint32_t> unix_mode = std::nullopt);
  // The stored CRC-32 of the last entry is changed, so that reading it fails.
  ZipBuilder& damage_last_crc();
  // One more entry of the central directory, named `name`, whose data are
  // those of the last entry (both point at one local header).
  ZipBuilder& share_last(std::string name);

  std::string bytes() const;

 private:
  struct Entry {
    std::string name;
    std::string data;  // compressed
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> unix_mode;
    // The index of the entry whose local header and data this one uses.
    std::optional<std::size_t> shares{};
  };
  static void put_entry_fields(std::string& out, const Entry& e);
  std::vector<Entry> entries_;
};

class TarBuilder {
 public:
  TarBuilder& file(std::string name, std::string content, std::uint32_t mode = 0644);
  TarBuilder& dir(std::string name, std::uint32_t mode = 0755);
  TarBuilder& symlink(std::string name, std::string target);
  TarBuilder& hardlink(std::string name, std::string target);
  // A file whose path is given only by a pax extended header (any bytes,
  // NUL included); the ustar name field holds `short_name`.
  TarBuilder& pax_file(std::string pax_path, std::string short_name, std::string content);
  // A sparse file in the pax form of GNU tar (format 0.1): `real_size` bytes
  // long, of which only `data`, at `data_offset`, is stored; the rest is holes.
  TarBuilder& sparse_file(std::string name, std::uint64_t real_size, std::uint64_t data_offset, std::string data);

  std::string tar() const;
  std::string tar_gz() const;

 private:
  struct Entry {
    char type = '0';
    std::string name;
    std::string link;
    std::string content;
    std::uint32_t mode = 0644;
    std::optional<std::string> pax_path;
    struct Sparse {
      std::uint64_t real_size = 0;
      std::uint64_t data_offset = 0;
    };
    std::optional<Sparse> sparse{};
  };
  std::vector<Entry> entries_;
};

// Bytes compressed as one gzip member.
std::string gzip_bytes(std::string_view bytes);

}  // namespace tessary::testing
