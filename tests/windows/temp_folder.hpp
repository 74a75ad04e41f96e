#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/private_temp_dir.hpp"

namespace tessary::testing {

// A new folder under the user's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() : path_(make()) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::filesystem::path(name); }

 private:
  static std::filesystem::path make() {
    auto dir = platform::create_private_temp_dir("tessary-win-test-");
    return dir ? *dir : std::filesystem::path();
  }
  std::filesystem::path path_;
};

}  // namespace tessary::testing
