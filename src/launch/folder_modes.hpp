#pragma once

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "platform/unpack_folder.hpp"

namespace tessary::launch {

// The permission bits of the folders an archive stores, applied once every
// entry is in place and deepest first, so that a folder without write
// permission is closed only after everything inside it has been written.
class FolderModes {
 public:
  void add(std::filesystem::path rel, std::uint32_t mode) { modes_.emplace_back(std::move(rel), mode); }
  Status apply(platform::UnpackFolder& folder);

 private:
  std::vector<std::pair<std::filesystem::path, std::uint32_t>> modes_;
};

}  // namespace tessary::launch
