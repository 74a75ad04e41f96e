#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/known_folders.hpp"

namespace tessary::testing {

// Sets or removes environment variables for one test and puts the old values
// back afterwards. Only while the test runs no other thread.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Known folders fixed by a test.
class FixedKnownFolders final : public platform::KnownFolders {
 public:
  FixedKnownFolders(std::optional<std::filesystem::path> profile, std::optional<std::filesystem::path> roaming)
      : profile_(std::move(profile)), roaming_(std::move(roaming)) {}
  std::optional<std::filesystem::path> user_profile() const override { return profile_; }
  std::optional<std::filesystem::path> roaming_app_data() const override { return roaming_; }

 private:
  std::optional<std::filesystem::path> profile_;
  std::optional<std::filesystem::path> roaming_;
};

// Puts fixed known folders in place for one test.
class ScopedKnownFolders {
 public:
  ScopedKnownFolders(std::optional<std::filesystem::path> profile, std::optional<std::filesystem::path> roaming);
  ~ScopedKnownFolders();
  ScopedKnownFolders(const ScopedKnownFolders&) = delete;
  ScopedKnownFolders& operator=(const ScopedKnownFolders&) = delete;

 private:
  std::shared_ptr<const platform::KnownFolders> previous_;
};

}  // namespace tessary::testing
