/*
 * Swaps the process-wide known-folder service for one with fixed answers and puts the earlier one
 * back at the end of the scope. Overrides may nest as long as they end in reverse order, since
 * each restores what it found.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "platform/known_folders.hpp"

namespace tessary::testing {

// A known-folder service that names a fixed profile folder, or none.
class FixedKnownFolders final : public platform::KnownFolders {
 public:
  explicit FixedKnownFolders(std::optional<std::filesystem::path> profile) : profile_(std::move(profile)) {}
  std::optional<std::filesystem::path> user_profile() const override { return profile_; }
  // The roaming folder is absent even when a profile is given.
  std::optional<std::filesystem::path> roaming_app_data() const override { return std::nullopt; }

 private:
  std::optional<std::filesystem::path> profile_;
};

// Replaces the process-wide known-folder service for one scope.
class KnownFoldersOverride {
 public:
  explicit KnownFoldersOverride(std::optional<std::filesystem::path> profile)
      : previous_(platform::replace_known_folders(std::make_shared<FixedKnownFolders>(std::move(profile)))) {}
  ~KnownFoldersOverride() { platform::replace_known_folders(previous_); }
  KnownFoldersOverride(const KnownFoldersOverride&) = delete;
  KnownFoldersOverride& operator=(const KnownFoldersOverride&) = delete;

 private:
  // Shared ownership keeps the replaced service alive until the destructor puts it back.
  std::shared_ptr<const platform::KnownFolders> previous_;
};

}  // namespace tessary::testing
