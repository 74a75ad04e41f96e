#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace tessary::platform {

// A file's bytes together with who owns it and who may write it, all taken
// from the one open file, so that the file judged is the file read.
struct OwnedFileText {
  std::string bytes;
  // The owner's user id.
  std::uint32_t owner = 0;
  // Whether users other than the owner may write it (group or world write bit).
  bool writable_by_others = false;
};

// Reads a regular file (a link is followed) of at most `max_bytes`. Fails with
// the system's error, "{path} is not a regular file" or "{path} is larger than
// {max_bytes} bytes".
Result<OwnedFileText> read_file_with_owner(const std::filesystem::path& path, std::size_t max_bytes);

// The id of the system's administrator (root).
inline constexpr std::uint32_t kAdministratorUserId = 0;

// What stands at a path, a link at it not followed: who owns it, how many
// names (hard links) it has, whether users other than its owner may write it
// (a link's own bits say nothing: false), and whether it is a link.
struct EntryOwnership {
  std::uint32_t owner = 0;
  std::uint64_t names = 1;
  bool writable_by_others = false;
  bool is_link = false;
  bool is_folder = false;
};

// Who owns what: the system's own answers, unless a test put others in their
// place (where no second user can be made, a test answers for the files it
// makes stand for another user's).
class FileOwners {
 public:
  virtual ~FileOwners() = default;
  // The user id the process runs as.
  virtual std::uint32_t current_user() const = 0;
  // What stands at the path (none when nothing does), or the system's error
  // when it cannot be looked at.
  virtual Result<std::optional<EntryOwnership>> entry(const std::filesystem::path& path) const = 0;
};

// The process-wide answers: the system's own, unless a test replaced them.
std::shared_ptr<const FileOwners> file_owners();
// Replaces the process-wide answers; returns the previous ones. For tests.
std::shared_ptr<const FileOwners> replace_file_owners(std::shared_ptr<const FileOwners> owners);
// The system's own answers, whatever is in place.
std::shared_ptr<const FileOwners> system_file_owners();

// The user id the process runs as (file_owners()->current_user()).
std::uint32_t current_user_id();

}  // namespace tessary::platform
