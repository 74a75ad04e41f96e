/*
 * Takes the launcher's lock file by polling until a deadline, and lets a running launcher give the
 * lock up and take it back. HeldLauncherLock guards both steps with one mutex and remembers
 * whether a release is still to be undone.
 */
#include "app/launcher_lock.hpp"

#include <fmt/core.h>

#include <thread>

#include "base/path_text.hpp"
#include "core/config_store.hpp"
#include "core/logging.hpp"

namespace tessary::app {

Result<platform::InstanceLock> take_launcher_lock(std::chrono::milliseconds patience) {
  const std::filesystem::path path = core::config_dir_path() / kLauncherLockFileName;
  // Without the lock nothing keeps a second launcher out: a lock that cannot
  // be had, whatever the reason, refuses the start.
  const auto refused = [&path](const Error& reason) {
    core::log_line_owned(fmt::format("launcher lock not taken path={} reason={}", base::utf8_of(path), reason.chain()));
    return fail(fmt::format("the launcher lock {} cannot be taken: {}", base::utf8_of(path), reason.chain()));
  };
  if (auto folder = core::config_dir(); !folder) return refused(folder.error());
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // An error ends the wait at once; an empty result means the lock is held elsewhere and is
    // retried. The attempt comes before the deadline check, so a patience of zero still tries
    // once.
    auto lock = platform::InstanceLock::try_acquire(path);
    if (!lock) return refused(lock.error());
    if (*lock) return std::move(**lock);
    if (std::chrono::steady_clock::now() >= deadline) return fail(std::string(kAnotherLauncherRunning));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void HeldLauncherLock::release() {
  std::lock_guard guard(mutex_);
  if (!lock_) return;
  lock_.reset();
  released_ = true;
}

void HeldLauncherLock::take_again() {
  std::lock_guard guard(mutex_);
  if (!released_) return;
  // Cleared before the attempt, so a failed one is not repeated by a later call.
  released_ = false;
  auto taken = take_launcher_lock(std::chrono::milliseconds(0));
  if (!taken) {
    core::log_line_owned(fmt::format("launcher lock not taken again reason={}", taken.error().chain()));
    return;
  }
  lock_ = std::move(*taken);
}

}  // namespace tessary::app
