#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tessary::testing {

// The user profile folder in a temporary folder for one test, so that the
// configuration folder and its `launcher.log` are the test's own.
class LogCapture {
 public:
  LogCapture() : folders_(home_.path(), std::nullopt) {}

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path config_dir() const { return home_ / core::kConfigDirName; }
  // The lines of `launcher.log` so far.
  std::vector<std::string> lines() const;
  // The lines that contain `part`.
  std::vector<std::string> lines_with(std::string_view part) const;

 private:
  TempDir home_;
  ScopedKnownFolders folders_;
};

}  // namespace tessary::testing
