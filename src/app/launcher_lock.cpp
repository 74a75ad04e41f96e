#include "app/launcher_lock.hpp"

#include <fmt/format.h>

#include <thread>

#include "base/path_text.hpp"
#include "core/config_store.hpp"
#include "core/logging.hpp"

namespace tessary::app {

Result<std::optional<platform::InstanceLock>> take_launcher_lock(std::chrono::milliseconds patience) {
  auto folder = core::config_dir();
  if (!folder) {
    core::log_line_owned(fmt::format("launcher lock not taken reason={}", folder.error().chain()));
    return std::optional<platform::InstanceLock>();
  }
  const std::filesystem::path path = *folder / kLauncherLockFileName;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto lock = platform::InstanceLock::try_acquire(path);
    if (!lock) {
      core::log_line_owned(
          fmt::format("launcher lock not taken path={} reason={}", base::utf8_of(path), lock.error().chain()));
      return std::optional<platform::InstanceLock>();
    }
    if (*lock) return std::move(*lock);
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
  released_ = false;
  auto taken = take_launcher_lock(std::chrono::milliseconds(0));
  if (!taken) {
    core::log_line_owned(fmt::format("launcher lock not taken again reason={}", taken.error().chain()));
    return;
  }
  lock_ = std::move(*taken);
}

}  // namespace tessary::app
