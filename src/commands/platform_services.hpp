#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "update/updater_service.hpp"

namespace tessary::commands {

// The system's folder chooser of the front that runs the commands (the
// desktop host's dialog; the headless driver's is always cancelled).
class FolderDialog {
 public:
  virtual ~FolderDialog() = default;
  // Shows the dialog and waits until the player closes it: the chosen folder,
  // or none when the dialog was cancelled. Called from a task thread, never
  // from the main thread.
  virtual Result<std::optional<std::string>> pick_folder(const std::optional<std::string>& start_folder) = 0;
};

// The platform services that start-up registers with the application, in
// this order: the folder dialog ("dialog"), link opening ("shell", allowed
// for http and https addresses) and the updater ("updater"). Registered once
// before any command runs and only read afterwards, from any thread.
class PlatformServices {
 public:
  void register_folder_dialog(FolderDialog& dialog);
  void register_link_opening();
  void register_updater(std::shared_ptr<const update::UpdaterService> updater);

  // The names of the services in the order they were registered.
  const std::vector<std::string_view>& registered() const { return registered_; }

  // Each fails with "the {name} service is not registered" until it is.
  Result<std::optional<std::string>> pick_folder(const std::optional<std::string>& start_folder) const;
  // `handled` as platform::open_link takes it.
  Status open_link(std::string_view address, std::function<void(Status)> handled = {}) const;
  Result<std::shared_ptr<const update::UpdaterService>> updater() const;

 private:
  FolderDialog* folder_dialog_ = nullptr;
  bool link_opening_ = false;
  std::shared_ptr<const update::UpdaterService> updater_;
  std::vector<std::string_view> registered_;
};

}  // namespace tessary::commands
