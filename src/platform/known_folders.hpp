#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace tessary::platform {

// The system's known folders. Each lookup is made afresh on every call.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The user profile (home) folder, when the system names one.
  virtual std::optional<std::filesystem::path> user_profile() const = 0;
  // The roaming application-data folder, when the system names one.
  virtual std::optional<std::filesystem::path> roaming_app_data() const = 0;
};

// The process-wide service: the system's own, unless a test replaced it.
std::shared_ptr<const KnownFolders> known_folders();
// Replaces the process-wide service; returns the previous one. For tests.
std::shared_ptr<const KnownFolders> replace_known_folders(std::shared_ptr<const KnownFolders> folders);

}  // namespace tessary::platform
