/*
 * Takes the cross-process lock of one assembly folder by polling a file lock. The folder is
 * created first because the lock file lives in it; then comes one immediate try, and a timed wait
 * only if that finds another holder.
 */
#include "core/assembly_lock.hpp"

#include <fmt/core.h>

#include <thread>

#include "base/durations.hpp"
#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "core/logging.hpp"

namespace tessary::core {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollEvery{50};

}  // namespace

std::string assembly_display_name(const model::ServerProfile& profile) {
  // Trimming serves the blank test only; a name with outer spaces is returned with them.
  if (profile.server_name && !base::trim_unicode(*profile.server_name).empty()) return *profile.server_name;
  return profile.name;
}

Result<std::optional<platform::FileLock>> wait_for_file_lock(const std::filesystem::path& path,
                                                             std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  while (true) {
    std::optional<platform::FileLock> lock = TRY(platform::FileLock::try_acquire(path));
    // The deadline is checked after the try, so a wait of zero still makes one attempt.
    if (lock || Clock::now() >= deadline) return lock;
    // Sleeps less near the deadline: with 20 ms left it sleeps about 20 ms, not 50, then tries a
    // last time.
    std::this_thread::sleep_for(std::min<Clock::duration>(kPollEvery, deadline - Clock::now()));
  }
}

Result<AssemblyLock> lock_assembly_folder(const model::ServerProfile& profile, const AssemblyFolders& folders,
                                          std::chrono::milliseconds wait) {
  TRY(create_folder(folders.data_dir, "failed to create assembly data directory"));
  const std::filesystem::path path = folders.data_dir / kAssemblyLockFileName;
  const auto locked = [&path](std::chrono::milliseconds within) -> Result<std::optional<platform::FileLock>> {
    auto lock = wait_for_file_lock(path, within);
    if (!lock) return fail(fmt::format("failed to lock {}", base::utf8_of(path)), std::move(lock.error()));
    return lock;
  };
  // This first try does not wait, so a free lock is taken without logging a wait.
  std::optional<platform::FileLock> lock = TRY(locked(std::chrono::milliseconds(0)));
  if (!lock && wait.count() > 0) {
    log_line_owned(fmt::format("assembly folder held by another launcher path={} wait={}s", base::utf8_of(path),
                               base::whole_seconds(wait)));
    lock = TRY(locked(wait));
  }
  if (!lock) return fail(fmt::format("another launcher is installing {}", assembly_display_name(profile)));
  return AssemblyLock(std::move(*lock));
}

}  // namespace tessary::core
