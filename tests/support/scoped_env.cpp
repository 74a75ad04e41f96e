#include "support/scoped_env.hpp"

#include <algorithm>

#include "core/logging.hpp"
#include "platform/environment.hpp"

namespace tessary::testing {

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      platform::set_env(it->first, *it->second);
    } else {
      platform::unset_env(it->first);
    }
  }
}

void ScopedEnv::remember(const std::string& name) {
  const bool known = std::any_of(saved_.begin(), saved_.end(), [&](const auto& entry) { return entry.first == name; });
  if (!known) saved_.emplace_back(name, platform::get_env(name));
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  platform::set_env(name, value);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  platform::unset_env(name);
  return *this;
}

ScopedKnownFolders::ScopedKnownFolders(std::optional<std::filesystem::path> profile,
                                       std::optional<std::filesystem::path> roaming)
    : previous_(platform::replace_known_folders(
          std::make_shared<FixedKnownFolders>(std::move(profile), std::move(roaming)))) {}

// The log kept open in the folders that go is let go, so that they can be
// removed (on Windows an open file cannot be).
ScopedKnownFolders::~ScopedKnownFolders() {
  core::close_launcher_log();
  platform::replace_known_folders(previous_);
}

}  // namespace tessary::testing
