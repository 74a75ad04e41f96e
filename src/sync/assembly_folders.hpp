#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "model/assembly_records.hpp"

namespace tessary::sync {

// The folder name of an assembly: its name trimmed, every character other than
// ASCII letters, digits, "-", "." and "_" replaced by one "_", runs of "_"
// collapsed; "default" when the name is blank or made only of dots.
std::string sanitize_profile_dir_name(std::string_view name);

// <game directory>/game_data/assembly/<folder name>: the launcher's own files
// of the assembly (versions, libraries, natives, assets, sync state).
std::filesystem::path assembly_data_dir(std::string_view game_directory, const model::ServerProfile& profile);

// <game directory>/game/assembly/<folder name>: the game's working folder.
std::filesystem::path assembly_game_dir(std::string_view game_directory, const model::ServerProfile& profile);

}  // namespace tessary::sync
