#include "launch/folder_modes.hpp"

#include <algorithm>
#include <iterator>

namespace tessary::launch {

Status FolderModes::apply(platform::UnpackFolder& folder) {
  auto depth = [](const std::filesystem::path& p) { return std::distance(p.begin(), p.end()); };
  std::stable_sort(modes_.begin(), modes_.end(),
                   [&](const auto& a, const auto& b) { return depth(a.first) > depth(b.first); });
  for (const auto& [rel, mode] : modes_) TRY(folder.set_mode(rel, mode));
  return {};
}

}  // namespace tessary::launch
