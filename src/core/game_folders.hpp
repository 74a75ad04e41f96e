#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"

// The folders of the game directory that the sync fills and the launch
// starts the game from.
namespace tessary::core {

// Creates the folder and every missing parent; fails with `failure` and the
// system's error.
Status create_folder(const std::filesystem::path& folder, std::string failure);

}  // namespace tessary::core
