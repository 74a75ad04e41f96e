#pragma once

#include <concepts>
#include <filesystem>
#include <string_view>

namespace tessary::testing {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder joined with a UTF-8 name or relative path.
  std::filesystem::path operator/(std::string_view name) const;
  template <class Path>
  requires std::same_as<Path, std::filesystem::path> std::filesystem::path operator/(const Path& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessary::testing
