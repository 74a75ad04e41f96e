#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "base/error.hpp"

namespace tessary::launch {

// The libarchive functions the unpacking calls, each named as in libarchive
// without its "archive_" prefix.
#define TESSARY_ARCHIVE_FUNCTIONS(X)                                                                               \
  X(read_new) X(read_free) X(read_support_filter_gzip) X(read_support_format_tar)                                  \
  X(read_support_format_zip_seekable) X(read_set_callback_data) X(read_set_read_callback)                          \
  X(read_set_skip_callback) X(read_set_seek_callback) X(read_set_close_callback) X(read_open1)                     \
  X(read_next_header) X(read_data_block) X(error_string) X(set_error)                                              \
  X(entry_filetype) X(entry_perm) X(entry_size) X(entry_size_is_set) X(entry_pathname) X(entry_pathname_utf8)      \
  X(entry_symlink) X(entry_symlink_utf8) X(entry_hardlink)

struct ArchiveLibrary {
#define TESSARY_ARCHIVE_MEMBER(name) decltype(&::archive_##name) name = nullptr;
  TESSARY_ARCHIVE_FUNCTIONS(TESSARY_ARCHIVE_MEMBER)
#undef TESSARY_ARCHIVE_MEMBER
};

// libarchive, from the first call of any thread on; later calls return the
// same table or the same error. Where the build does not link it into the
// program (Linux), the first call opens the library: only a Java runtime or
// a native jar to unpack needs it, so a start does not load it and the
// codec libraries it brings.
Result<const ArchiveLibrary*> archive_library();

// The table once archive_library() has succeeded: for code that holds a
// reader libarchive made, which proves it.
const ArchiveLibrary& loaded_archive_library();

}  // namespace tessary::launch
