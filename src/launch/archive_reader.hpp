#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.hpp"

struct archive;

namespace tessary::launch {

// The archive formats the launch unpacks.
enum class ArchiveFormat {
  // A gzip-compressed tar stream (Java runtimes for Linux and macOS).
  TarGz,
  // A zip archive, read through its central directory (Java runtimes for
  // Windows, native jars): stored, deflate, bzip2, LZMA, Zstandard and XZ
  // entries, Zip64, and data in front of the archive (self-extracting).
  Zip,
};

struct ArchiveReaderFree {
  void operator()(archive* a) const;
};

// A libarchive reader over one open file; the file is closed with it.
using ArchiveReader = std::unique_ptr<archive, ArchiveReaderFree>;

// Opens the file (a link or a non-regular file is refused) and starts reading
// it as that format: "failed to open {path}" with the system's error when the
// file cannot be opened, "{format_failure} {path}" with the reader's reason
// when it holds no archive of that format.
Result<ArchiveReader> open_archive_file(const std::filesystem::path& path, ArchiveFormat format,
                                        std::string_view format_failure);

// The reader's last error, as the reader words it.
Error archive_reader_error(archive* a);

}  // namespace tessary::launch
