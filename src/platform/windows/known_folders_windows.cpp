#include <shlobj.h>
#include <windows.h>

#include "platform/environment_generation.hpp"
#include "platform/known_folders.hpp"
#include "platform/service_slot.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

// The folder as the known-folder service gives it (default flags, the
// process's own user), taken whole; none when the service names none.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') folder = windows_io::path_from_wide(path);
  CoTaskMemFree(path);
  return folder;
}

class WindowsKnownFolders final : public KnownFolders {
 public:
  std::optional<std::filesystem::path> user_profile() const override { return known_folder(FOLDERID_Profile); }
  std::optional<std::filesystem::path> roaming_app_data() const override {
    return known_folder(FOLDERID_RoamingAppData);
  }
};

// Never destroyed: threads that log while the process ends still look the
// folders up.
ServiceSlot<KnownFolders>& slot() {
  static auto* folders = new ServiceSlot<KnownFolders>(std::make_shared<WindowsKnownFolders>());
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
