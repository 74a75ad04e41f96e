/*
 * Connects a file to libarchive through callbacks and returns a reader positioned before the first
 * entry. A heap-allocated source carries the file, its size and the current position between the
 * callbacks. The library table has to be loaded before the first libarchive call, and the
 * callbacks have to be set before the reader is opened. From then on the source belongs to the
 * reader, whose close callback deletes it.
 */
#include "launch/archive_reader.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "base/path_text.hpp"
#include "launch/archive_library.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::launch {

namespace {

// Every call below is made on a reader, which open_archive_file made once
// the library was had.
const ArchiveLibrary& archive_lib() { return loaded_archive_library(); }

// How many bytes libarchive is handed from the file at a time.
constexpr std::size_t kReadBlock = 1 << 20;

// The open file and the reader's place in it; libarchive reads, skips and
// seeks through these callbacks.
struct FileSource {
  platform::ReadOnlyFile file;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  // Lives as long as the source because libarchive works directly on the block it is handed; the
  // next read overwrites it.
  std::string buffer = std::string(kReadBlock, '\0');
};

// Returning zero bytes tells libarchive that the file has ended. A failed read is recorded on the
// reader first, so that archive_reader_error() can later give the system's reason.
la_ssize_t read_source(archive* a, void* data, const void** block) {
  auto* source = static_cast<FileSource*>(data);
  auto n = source->file.read_at(source->position, std::span<char>(source->buffer.data(), source->buffer.size()));
  if (!n) {
    archive_lib().set_error(a, EIO, "%s", n.error().chain().c_str());
    return ARCHIVE_FATAL;
  }
  source->position += *n;
  *block = source->buffer.data();
  return static_cast<la_ssize_t>(*n);
}

la_int64_t skip_source(archive*, void* data, la_int64_t request) {
  auto* source = static_cast<FileSource*>(data);
  // A seek may have put the position past the end; taking the smaller value keeps the unsigned
  // subtraction from wrapping. With size 100 and position 120, nothing is left to skip.
  const std::uint64_t left = source->size - std::min(source->position, source->size);
  const std::uint64_t skipped = std::min(static_cast<std::uint64_t>(request), left);
  source->position += skipped;
  return static_cast<la_int64_t>(skipped);
}

la_int64_t seek_source(archive* a, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<FileSource*>(data);
  la_int64_t base = 0;
  // SEEK_SET matches neither test and keeps the base at 0. Only a result before the start is
  // refused; one past the end is stored as it is.
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(source->position);
  if (whence == SEEK_END) base = static_cast<la_int64_t>(source->size);
  if (base + offset < 0) {
    archive_lib().set_error(a, EINVAL, "seek before the start of the archive");
    return ARCHIVE_FATAL;
  }
  source->position = static_cast<std::uint64_t>(base + offset);
  return base + offset;
}

// The single place where the source is released; deleting it also destroys the file object.
int close_source(archive*, void* data) {
  delete static_cast<FileSource*>(data);
  return ARCHIVE_OK;
}

// Only the requested format is enabled, so a zip file is not accepted where a tar stream is
// expected.
void support_format(archive* a, ArchiveFormat format) {
  if (format == ArchiveFormat::TarGz) {
    archive_lib().read_support_filter_gzip(a);
    archive_lib().read_support_format_tar(a);
  } else {
    archive_lib().read_support_format_zip_seekable(a);
  }
}

// Hands the file to the reader, which owns it from here on (closed on
// failure too).
int open_reader(archive* a, FileSource* source) {
  archive_lib().read_set_callback_data(a, source);
  archive_lib().read_set_read_callback(a, read_source);
  archive_lib().read_set_skip_callback(a, skip_source);
  archive_lib().read_set_seek_callback(a, seek_source);
  archive_lib().read_set_close_callback(a, close_source);
  return archive_lib().read_open1(a);
}

}  // namespace

// Freeing a reader also closes it, which runs close_source if that has not happened yet.
void ArchiveReaderFree::operator()(archive* a) const { archive_lib().read_free(a); }

Error archive_reader_error(archive* a) {
  const char* text = archive_lib().error_string(a);
  // libarchive gives null when no error text was set, hence the fallback.
  return Error(text != nullptr ? text : "damaged archive");
}

Result<ArchiveReader> open_archive_file(const std::filesystem::path& path, ArchiveFormat format,
                                        std::string_view format_failure) {
  const std::string opening = fmt::format("failed to open {}", base::utf8_of(path));
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return fail(opening, std::move(file.error()));
  auto size = file->size();
  if (!size) return fail(opening, std::move(size.error()));
  // Must come before read_new: archive_lib() dereferences a table that exists only once this has
  // succeeded.
  if (auto library = archive_library(); !library) return fail(opening, std::move(library.error()));
  ArchiveReader reader(archive_lib().read_new());
  if (!reader) return fail(opening, Error("out of memory"));
  support_format(reader.get(), format);
  // Deliberately a raw pointer: the close callback deletes the source, so a second owner here
  // would delete it twice.
  auto* source = new FileSource{.file = std::move(*file), .size = *size};
  if (open_reader(reader.get(), source) != ARCHIVE_OK) {
    // The error text belongs to the reader, so it is copied into the result before the reader is
    // destroyed on return.
    return fail(fmt::format("{} {}", format_failure, base::utf8_of(path)), archive_reader_error(reader.get()));
  }
  return reader;
}

}  // namespace tessary::launch
