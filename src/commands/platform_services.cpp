/*
 * Holds the services that start-up registers and hands them to commands later. Each register
 * function stores its service and appends its name to one list; each accessor checks that its
 * service is present and otherwise fails under the same name. No lock guards these fields, so
 * registration must finish before other threads read them.
 */
#include "commands/platform_services.hpp"

#include <fmt/core.h>

#include "platform/link_opener.hpp"

namespace tessary::commands {

namespace {

constexpr std::string_view kFolderDialog = "dialog";
constexpr std::string_view kLinkOpening = "shell";
constexpr std::string_view kUpdater = "updater";

std::unexpected<Error> not_registered(std::string_view name) {
  return fail(fmt::format("the {} service is not registered", name));
}

}  // namespace

void PlatformServices::register_folder_dialog(FolderDialog& dialog) {
  // Only the address is kept, so the dialog must outlive this object.
  folder_dialog_ = &dialog;
  registered_.push_back(kFolderDialog);
}

void PlatformServices::register_link_opening() {
  link_opening_ = true;
  registered_.push_back(kLinkOpening);
}

void PlatformServices::register_updater(std::shared_ptr<const update::UpdaterService> updater) {
  updater_ = std::move(updater);
  registered_.push_back(kUpdater);
}

Result<std::optional<std::string>> PlatformServices::pick_folder(const std::optional<std::string>& start_folder) const {
  if (folder_dialog_ == nullptr) return not_registered(kFolderDialog);
  return folder_dialog_->pick_folder(start_folder);
}

Status PlatformServices::open_link(std::string_view address, std::function<void(Status)> handled) const {
  if (!link_opening_) return not_registered(kLinkOpening);
  return platform::open_link(address, std::move(handled));
}

Result<std::shared_ptr<const update::UpdaterService>> PlatformServices::updater() const {
  if (!updater_) return not_registered(kUpdater);
  return updater_;
}

}  // namespace tessary::commands
