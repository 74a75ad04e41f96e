#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// A file opened for writing by UnpackFolder; closed when the object goes.
class UnpackFile {
 public:
  virtual ~UnpackFile() = default;
  // Writes all of the bytes.
  virtual Status write(std::string_view bytes) = 0;
  // Moves on by that many bytes without writing them: they read as zeros and
  // take no disk space (a hole of a sparse file).
  virtual Status skip(std::uint64_t bytes) = 0;
  // Closes the file (a hole at its end is kept as its length); a failure of
  // the last writes shows here.
  virtual Status close() = 0;
};

// A folder that archives are unpacked into, held open for the unpacking. Every
// path handed to it is relative and made only of plain components (no "",
// ".", ".." or root; anything else fails with "not a plain relative path: {}").
// No symbolic link is ever followed on the way: a component that is a link,
// or is not a folder, fails the call with the system's error ("Too many levels
// of symbolic links (os error 40)", "Not a directory (os error 20)"). So
// nothing a call creates can land outside the folder, whatever links an
// earlier entry left inside it.
class UnpackFolder {
 public:
  virtual ~UnpackFolder() = default;

  // Creates the folder and its missing parents (new ones 0755 before the umask).
  virtual Status create_dirs(const std::filesystem::path& rel) = 0;
  // Creates the file, or truncates an existing regular file, with these
  // permission bits (`mode & 0777`, set exactly whatever the umask; no owner
  // is changed). A link or other non-folder entry of that name is replaced.
  // Its folder must exist.
  virtual Result<std::unique_ptr<UnpackFile>> create_file(const std::filesystem::path& rel, std::uint32_t mode) = 0;
  // Sets the permission bits (`mode & 0777`) of an existing folder.
  virtual Status set_mode(const std::filesystem::path& rel, std::uint32_t mode) = 0;
  // Creates a symbolic link holding `target` as it is, replacing a file or link
  // of that name. The caller decides whether the target may be linked to.
  virtual Status create_symlink(const std::filesystem::path& rel, std::string_view target) = 0;
  // Creates a hard link to the existing entry `existing` (itself not followed
  // when it is a link), replacing a file or link of that name.
  virtual Status create_hardlink(const std::filesystem::path& rel, const std::filesystem::path& existing) = 0;
  // Whether an entry of that name exists (a link counts as itself).
  virtual bool exists(const std::filesystem::path& rel) = 0;
};

// Opens an existing folder for unpacking (the folder itself may be reached
// through links; nothing below it is).
Result<std::unique_ptr<UnpackFolder>> open_unpack_folder(const std::filesystem::path& root);

}  // namespace tessary::platform
