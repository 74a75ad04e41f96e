#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// File operations for the user's private files (configuration, sign-in, log).
// Every error is the system's own (see os_error.hpp). Each call opens what it
// needs and closes it before it returns.

// The most that read_private_file reads.
inline constexpr std::size_t kMaxPrivateFileBytes = std::size_t{16} << 20;

// Creates the folder and every missing parent. The folders it creates are
// private to the user (0700, whatever the umask); existing parents stay as
// they are, and the folder itself, found open to the group or others, is made
// private (0700) again.
Status create_private_dirs(const std::filesystem::path& dir);

// Reads a whole file as bytes.
Result<std::string> read_file(const std::filesystem::path& path);

// Whether something stands at the path, links followed: its metadata can be
// read (a file, a folder or anything else of that name).
bool path_present(const std::filesystem::path& path);

// The size of the regular file at the path, a link not followed; none when
// the name holds anything else, nothing, or cannot be looked at. One look.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path);

// Reads one of the user's own files whole. A link at its name is not followed
// ("{path} is a symbolic link, which is not followed"), anything but a regular
// file is refused ("{path} is not a regular file"; a folder gives the system's
// "Is a directory"), and more than kMaxPrivateFileBytes is not read ("{path} is
// larger than 16 MiB"). A file found open to the group or others is made
// private (0600) again.
Result<std::string> read_private_file(const std::filesystem::path& path);

// Replaces the file with `bytes` atomically: the bytes go to a new private
// file (0600) in the same folder, which is flushed to disk and then renamed
// over the target. A failure at any point leaves the target as it was.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Where a writer hands its bytes, piece by piece.
using ByteSink = std::function<Status(std::string_view)>;

// The same replacement with the bytes that `produce` hands to its sink as it
// makes them, so that they are never held whole. When `produce` or a write
// fails, the new file is removed, the target stays as it was and the failure
// comes back as it is (a write failure with the system's error).
Status write_file_atomically_streamed(const std::filesystem::path& path,
                                      const std::function<Status(const ByteSink&)>& produce);

// Creates the file with `bytes` unless a file of that name exists, which is
// never replaced: true when this call created it, false when one was there.
// The file appears complete or not at all, private (0600).
Result<bool> create_private_file(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` with one write to the file, which is created private (0600)
// when missing. Concurrent appends, also from other processes, never mix
// inside one call's bytes. The file is opened as read_private_file opens it:
// no link followed, a regular file only, made private again when found open
// to others. An open failure reads "failed to open {path}" with the reason as
// its cause.
Status append_to_file(const std::filesystem::path& path, std::string_view bytes);

// A file kept open for many appends (the log): opened as append_to_file
// opens it, each append one write. Closed when the object goes. Where the
// system can tell of changes to the file and its folder, the object listens
// for them, so that is_at asks the file system again only after one.
class AppendOnlyFile {
 public:
  static Result<AppendOnlyFile> open(const std::filesystem::path& path);

  AppendOnlyFile(AppendOnlyFile&& other) noexcept;
  AppendOnlyFile& operator=(AppendOnlyFile&& other) noexcept;
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;
  ~AppendOnlyFile();

  Status append(std::string_view bytes);
  // Whether the open file is the one at `path` (not followed if a link):
  // false once it was deleted, renamed or replaced there, or its folder was
  // deleted or renamed, or it cannot be asked. One look at the name, against
  // what the file was when it was opened.
  bool is_at(const std::filesystem::path& path) const;
  // is_at for the path it was opened at. Both may be asked from several
  // threads at once, as append may.
  bool is_where_opened() const { return is_at(path_); }

 private:
  AppendOnlyFile(int fd, std::filesystem::path path);
  void close_all() noexcept;
  int fd_ = -1;
  std::filesystem::path path_;
  // The open file's device and number, where the system told them at the open.
  bool identity_known_ = false;
  std::uint64_t device_ = 0;
  std::uint64_t number_ = 0;
};

// Deletes a file (not a folder).
Status remove_file(const std::filesystem::path& path);

}  // namespace tessary::platform
