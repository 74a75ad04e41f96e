#pragma once

#include <chrono>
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

}  // namespace tessary::app
