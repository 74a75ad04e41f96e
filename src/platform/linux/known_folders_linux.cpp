#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/environment_generation.hpp"
#include "platform/known_folders.hpp"
#include "platform/service_slot.hpp"

namespace tessary::platform {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

// $HOME when it is an absolute path, else the account's home folder;
// $XDG_CONFIG_HOME when absolute, else ~/.config.
class LinuxKnownFolders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> user_profile() const override {
    if (auto home = absolute_env("HOME")) return home;
    return account_home();
  }
  std::optional<std::filesystem::path> roaming_app_data() const override {
    if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
    if (auto home = user_profile()) return *home / ".config";
    return std::nullopt;
  }
};

// Never destroyed: threads that log while the process ends (the detached
// presence worker) still look the folders up.
ServiceSlot<KnownFolders>& slot() {
  static auto* folders = new ServiceSlot<KnownFolders>(std::make_shared<LinuxKnownFolders>());
  return *folders;
}

}  // namespace

std::shared_ptr<const KnownFolders> known_folders() { return slot().get(); }

std::shared_ptr<const KnownFolders> replace_known_folders(std::shared_ptr<const KnownFolders> folders) {
  auto previous = slot().replace(std::move(folders));
  note_environment_change();
  return previous;
}

}  // namespace tessary::platform
