#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "platform/instance_lock.hpp"

namespace tessary::app {

// One launcher per user: the desktop launcher and the headless driver take
// an exclusive lock on "launcher.lock" in the configuration folder at
// start-up and hold it to their end, so that two of them never write one
// assembly's files at once.
inline constexpr std::string_view kLauncherLockFileName = "launcher.lock";
inline constexpr std::string_view kAnotherLauncherRunning = "another launcher is already running";

// Takes the lock, waiting up to `patience` while another process holds it (a
// launcher that handed over to its update is still ending); then fails with
// kAnotherLauncherRunning. A lock that cannot be taken (no configuration
// folder, a folder or a link at the lock file's name) refuses the start too,
// with "the launcher lock {path} cannot be taken: {reason}" (the
// configuration folder's error, or the system's), which is also logged:
// without the lock nothing would keep a second launcher out.
Result<platform::InstanceLock> take_launcher_lock(std::chrono::milliseconds patience = std::chrono::seconds(3));

// The lock a launcher holds to its end, except while its update's hand-over
// lets it go for the new launcher (which takes it at its start) and, should
// this launcher go on after all, takes it again.
class HeldLauncherLock {
 public:
  explicit HeldLauncherLock(std::optional<platform::InstanceLock> lock) : lock_(std::move(lock)) {}

  // Lets the lock go; nothing when none is held.
  void release();
  // Takes the lock again, once and without waiting, after a release; logs
  // when another launcher has taken it meanwhile.
  void take_again();

 private:
  std::mutex mutex_;
  std::optional<platform::InstanceLock> lock_;
  bool released_ = false;
};

}  // namespace tessary::app
