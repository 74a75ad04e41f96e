#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/game_folders.hpp"
#include "model/assembly_records.hpp"
#include "platform/file_lock.hpp"

// Installs, resets and launches of one assembly folder are serialised across
// processes (the launchers of two users, or a copied launcher, on one game
// folder): each holds an OS file lock on a file in the assembly's data folder
// for as long as it works on the assembly's files, which the system lets go
// when the process ends, however it ends. Different assemblies of one game
// folder proceed side by side. Within one process the busy mark
// (busy_set.hpp) refuses a second operation at once, before this lock.
namespace tessary::core {

// The lock file in the assembly's data folder.
inline constexpr std::string_view kAssemblyLockFileName = ".assembly.lock";
// How long an operation waits for another launcher's before it gives up.
inline constexpr std::chrono::milliseconds kAssemblyLockWait = std::chrono::seconds(5);

// The name the player knows the assembly by: its `serverName` when it has one
// that is not blank, else its `name`.
std::string assembly_display_name(const model::ServerProfile& profile);

// Held by one operation on the assembly's folders.
class AssemblyLock {
 public:
  explicit AssemblyLock(platform::FileLock file) : file_(std::move(file)) {}
  // Removes the lock file (the reset, which removes the data folder) and lets go.
  void remove_and_release() noexcept { file_.remove_and_release(); }
  const std::filesystem::path& path() const { return file_.path(); }

 private:
  platform::FileLock file_;
};

// Takes the lock of the assembly's data folder, creating the folder with its
// parents ("failed to create assembly data directory", the system's error as
// its cause). While another launcher holds it, logs "assembly folder held by
// another launcher path={} wait={}s" once and waits up to `wait`; then fails
// with "another launcher is installing {display name}". A lock file that
// cannot be opened fails with "failed to lock {path}" and the system's error.
Result<AssemblyLock> lock_assembly_folder(const model::ServerProfile& profile, const AssemblyFolders& folders,
                                          std::chrono::milliseconds wait = kAssemblyLockWait);

// Tries the file lock until `wait` has passed: the lock, or none when another
// holder kept it all that time. Errors are the system's own.
Result<std::optional<platform::FileLock>> wait_for_file_lock(const std::filesystem::path& path,
                                                             std::chrono::milliseconds wait);

}  // namespace tessary::core
