#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/path_text.hpp"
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

// The folder that ctest names in the environment variable for a test that
// needs something made on the host first; none when it is not set.
inline std::optional<std::filesystem::path> folder_from_env(const char* name) {
  const char* dir = std::getenv(name);
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  return base::path_from_utf8(dir);
}

// A file's bytes, whole; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the file's whole content, its folder made first.
inline void put(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessary::testing
