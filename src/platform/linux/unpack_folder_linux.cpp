/*
 * Creates files, folders and links beneath one root folder, each named by a relative path. A call
 * splits its path with plain_components, has walk open the folders one component at a time without
 * following links, and acts on the last component relative to the descriptor it gets. Only
 * create_dirs makes missing folders, so parents must exist before their entries. walk keeps a
 * single folder's descriptor, which the next walk may replace. File content goes through write and
 * skip, and close settles the length after a trailing skip.
 */
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/fd_io.hpp"
#include "platform/os_error.hpp"
#include "platform/unpack_folder.hpp"

namespace tessary::platform {

namespace {

constexpr mode_t kNewFolderMode = 0755;

Status fail_errno(int code) { return std::unexpected(os_error(code)); }

// The components of a plain relative path, or none.
std::optional<std::vector<std::string>> plain_components(const std::filesystem::path& rel) {
  // A result holds at least one component, so callers may use size() - 1 and back(). "a/../b" is
  // refused, and so is "a/", whose last component is empty.
  if (rel.empty() || rel.has_root_path()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : rel) {
    const std::string& text = part.native();
    if (text.empty() || text == "." || text == "..") return std::nullopt;
    parts.push_back(text);
  }
  return parts;
}

class LinuxUnpackFile final : public UnpackFile {
 public:
  explicit LinuxUnpackFile(linux_io::UniqueFd fd) : fd_(std::move(fd)) {}
  Status write(std::string_view bytes) override {
    if (fd_.get() < 0) return fail_errno(EBADF);
    if (const int err = linux_io::write_all(fd_.get(), bytes); err != 0) return fail_errno(err);
    // An empty write does not lengthen the file, so a skip before it still has to be covered by
    // close.
    if (!bytes.empty()) skipped_to_end_ = false;
    return {};
  }
  // Only moves the position: the gap reads as zeros once something is written after it or close
  // extends the file.
  Status skip(std::uint64_t bytes) override {
    if (fd_.get() < 0) return fail_errno(EBADF);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        lseek(fd_.get(), static_cast<off_t>(bytes), SEEK_CUR) < 0) {
      return std::unexpected(last_os_error());
    }
    skipped_to_end_ = bytes > 0;
    return {};
  }
  Status close() override {
    int err = 0;
    // After 100 bytes written and 4096 skipped the file is still 100 bytes long; the position,
    // 4196, becomes its length.
    if (skipped_to_end_) {
      const off_t end = lseek(fd_.get(), 0, SEEK_CUR);
      if (end < 0 || ftruncate(fd_.get(), end) != 0) err = errno;
    }
    // Ownership ends before the close, so the destructor cannot close the number again; a second
    // close() finds -1 and succeeds.
    const int fd = fd_.release();
    if (fd < 0) return {};
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return fail_errno(err);
    return {};
  }

 private:
  linux_io::UniqueFd fd_;
  // The last move was a skip: the file must be extended to cover it.
  bool skipped_to_end_ = false;
};

class LinuxUnpackFolder final : public UnpackFolder {
 public:
  explicit LinuxUnpackFolder(linux_io::UniqueFd root) : root_(std::move(root)) {}

  Status create_dirs(const std::filesystem::path& rel) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    auto dir = walk(*parts, parts->size(), true);
    if (!dir) return std::unexpected(std::move(dir.error()));
    return {};
  }

  Result<std::unique_ptr<UnpackFile>> create_file(const std::filesystem::path& rel, std::uint32_t mode) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    auto dir = walk(*parts, parts->size() - 1, false);
    if (!dir) return std::unexpected(std::move(dir.error()));
    const char* leaf = parts->back().c_str();
    // O_NONBLOCK keeps a pipe without a reader from blocking the open: it fails with ENXIO, which
    // counts as replaceable. A pipe that has a reader does open, and is_regular turns it away.
    int fd = openat(*dir, leaf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0 && !is_regular(fd)) {
      ::close(fd);
      fd = -1;
      // Set after the close, which may change errno itself; EEXIST leads into the replacement
      // below.
      errno = EEXIST;
    }
    if (fd < 0 && replaceable(errno)) {
      // A link, a special file, or a read-only file of an earlier entry: the
      // entry takes its place.
      if (unlinkat(*dir, leaf, 0) != 0) return std::unexpected(last_os_error());
      fd = openat(*dir, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) return std::unexpected(last_os_error());
    linux_io::UniqueFd file(fd);
    // The mode given to openat is cut by the umask and ignored for a file that existed, so the
    // permissions are set here. 0777 drops the set-id and sticky bits. A read-only mode does not
    // stop later writes, since the descriptor is already open for writing.
    if (fchmod(file.get(), static_cast<mode_t>(mode & 0777)) != 0) return std::unexpected(last_os_error());
    return std::unique_ptr<UnpackFile>(std::make_unique<LinuxUnpackFile>(std::move(file)));
  }

  Status set_mode(const std::filesystem::path& rel, std::uint32_t mode) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    auto dir = walk(*parts, parts->size() - 1, false);
    if (!dir) return std::unexpected(std::move(dir.error()));
    // Without O_DIRECTORY this opens files and folders alike; a link as the last component fails
    // instead of passing the mode to its target.
    linux_io::UniqueFd entry(openat(*dir, parts->back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (entry.get() < 0) return std::unexpected(last_os_error());
    if (fchmod(entry.get(), static_cast<mode_t>(mode & 0777)) != 0) return std::unexpected(last_os_error());
    return {};
  }

  Status create_symlink(const std::filesystem::path& rel, std::string_view target) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    auto dir = walk(*parts, parts->size() - 1, false);
    if (!dir) return std::unexpected(std::move(dir.error()));
    // symlinkat needs a terminating zero, which a string_view does not promise.
    const std::string target_text(target);
    const char* leaf = parts->back().c_str();
    if (symlinkat(target_text.c_str(), *dir, leaf) == 0) return {};
    // The old entry is removed only when the name is taken. Flag 0 makes unlinkat refuse a folder,
    // and errno then holds the error of whichever call failed last.
    if (errno != EEXIST || unlinkat(*dir, leaf, 0) != 0) return std::unexpected(last_os_error());
    if (symlinkat(target_text.c_str(), *dir, leaf) != 0) return std::unexpected(last_os_error());
    return {};
  }

  Status create_hardlink(const std::filesystem::path& rel, const std::filesystem::path& existing) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    auto from_parts = plain_components(existing);
    if (!from_parts) return not_plain(existing);
    auto from_dir = walk(*from_parts, from_parts->size() - 1, false);
    if (!from_dir) return std::unexpected(std::move(from_dir.error()));
    // walk lends the cached descriptor, and the second walk may replace it; the duplicate keeps
    // the source folder open until linkat.
    linux_io::UniqueFd from(dup(*from_dir));
    if (from.get() < 0) return std::unexpected(last_os_error());
    auto dir = walk(*parts, parts->size() - 1, false);
    if (!dir) return std::unexpected(std::move(dir.error()));
    const char* leaf = parts->back().c_str();
    const char* from_leaf = from_parts->back().c_str();
    if (linkat(from.get(), from_leaf, *dir, leaf, 0) == 0) return {};
    if (errno != EEXIST || unlinkat(*dir, leaf, 0) != 0) return std::unexpected(last_os_error());
    if (linkat(from.get(), from_leaf, *dir, leaf, 0) != 0) return std::unexpected(last_os_error());
    return {};
  }

  bool exists(const std::filesystem::path& rel) override {
    auto parts = plain_components(rel);
    if (!parts) return false;
    auto dir = walk(*parts, parts->size() - 1, false);
    if (!dir) return false;
    struct stat st {};
    // A link counts as existing even when its target is missing.
    return fstatat(*dir, parts->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  static std::unexpected<Error> not_plain(const std::filesystem::path& rel) {
    return std::unexpected(Error(fmt::format("not a plain relative path: {}", rel.string())));
  }

  static bool is_regular(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }

  // Codes for which removing the name can help. A folder gives EISDIR, which is not among them, so
  // it is never replaced by a file.
  static bool replaceable(int code) {
    return code == ELOOP || code == EEXIST || code == ENXIO || code == EACCES || code == ETXTBSY;
  }

  // The descriptor of the folder made of the first `count` components,
  // walked from the root without following links, created when `create` is
  // set. The descriptor stays owned by this object (the last folder walked is
  // kept, so entries of one folder do not walk again).
  Result<int> walk(const std::vector<std::string>& parts, std::size_t count, bool create) {
    std::filesystem::path wanted;
    for (std::size_t i = 0; i < count; ++i) wanted /= parts[i];
    if (count == 0) return root_.get();
    // One folder is remembered: after "a/b/x", the entry "a/b/y" reuses the descriptor of "a/b",
    // while "a/c/z" walks from the root again.
    if (cached_.get() >= 0 && cached_path_ == wanted) return cached_.get();
    linux_io::UniqueFd current;
    int at = root_.get();
    for (std::size_t i = 0; i < count; ++i) {
      const char* name = parts[i].c_str();
      int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means that another process made the name in between; the second open decides
        // whether it is a folder.
        if (mkdirat(at, name, kNewFolderMode) != 0 && errno != EEXIST) return std::unexpected(last_os_error());
        fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd < 0) return std::unexpected(last_os_error());
      // The parent's descriptor is let go only now, after the child was opened relative to it.
      current = linux_io::UniqueFd(fd);
      at = current.get();
    }
    // The cache changes only after a full walk, so a failed one leaves the former folder and its
    // path matching.
    cached_ = std::move(current);
    cached_path_ = std::move(wanted);
    return cached_.get();
  }

  linux_io::UniqueFd root_;
  linux_io::UniqueFd cached_;
  std::filesystem::path cached_path_;
};

}  // namespace

Result<std::unique_ptr<UnpackFolder>> open_unpack_folder(const std::filesystem::path& root) {
  // The root must exist already. O_NOFOLLOW is absent here, so the root itself may be reached
  // through a link.
  linux_io::UniqueFd fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_os_error());
  return std::unique_ptr<UnpackFolder>(std::make_unique<LinuxUnpackFolder>(std::move(fd)));
}

}  // namespace tessary::platform
