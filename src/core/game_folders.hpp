#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/busy_set.hpp"
#include "model/assembly_records.hpp"

// Where an assembly's files lie under the game directory G, for an assembly
// whose name gives the folder name N:
//   G/game_data/assembly/N  the data folder: profile-state.json, versions,
//                           libraries, natives, assets
//   G/game/assembly/N       the game folder: the game's working folder, mods
// The game directory is used as the caller passes it (an empty one gives
// paths relative to the current folder). Also the library paths of the
// data folder, the folder creation and removal, and the busy mark that the
// sync, the launch and the reset share.
namespace tessary::core {

// The name trimmed, every character but ASCII letters, digits, "-", "." and
// "_" replaced by one "_", runs of "_" collapsed; "default" when that is
// empty or only dots. When that changed the trimmed name, "-" and the first 8
// hex digits of the SHA-256 of the trimmed name follow, so that two names
// never share a folder ("Мир" gives "_-" and its digest); a name that needs
// no change keeps it as it is, and a blank one is "default".
std::string sanitize_profile_dir_name(std::string_view name);

// Refuses a game directory that the system would cut short (one holding a
// NUL character) with "game directory is not a valid path", before any folder
// is made from it.
Status check_game_directory(std::string_view game_directory);

// The folders of one assembly under one game directory: what a command
// works on, computed once from the profile's name when it begins and handed
// on to the busy mark, the lock and everything that reads or writes them.
struct AssemblyFolders {
  // The game directory as the caller gave it.
  std::filesystem::path game_directory;
  // The folder name N that the profile's name gives (sanitize_profile_dir_name).
  std::string folder_name;
  // G/game_data/assembly/N
  std::filesystem::path data_dir;
  // G/game/assembly/N
  std::filesystem::path game_dir;
};

AssemblyFolders assembly_folders(std::string_view game_directory, const model::ServerProfile& profile);

// The selection key of the profile: its `serverName` when present (even when
// blank), else its `name`, trimmed and lower-cased, every character but ASCII
// letters and digits replaced by one "_" (runs kept).
std::string optional_mods_selection_key(const model::ServerProfile& profile);

// The bare name of the optional-mods selection file in the configuration
// folder: "optional_mods_{key}.json".
std::string optional_mods_selection_path(const model::ServerProfile& profile);

// Removes the folder with everything below it when the path exists
// (following links); an absent path is a success. Fails with "failed to
// remove {}" and the system's error, also for a path that is a file.
Status remove_dir_if_exists(const std::filesystem::path& path);

// Marks the assembly busy in the process-wide set (busy_set.hpp), keyed
// by the game directory and the assembly's folder name, for as long as the
// mark is held; "assembly is busy: {folder name}" while another operation
// holds it. The reset, the install and the game start take it.
Result<AssemblyBusyMark> mark_assembly_busy(const AssemblyFolders& folders);

// A library coordinate "group:artifact:version[:classifier[:extension]]" as a
// relative jar path: org.lwjgl:lwjgl:3.3.3:natives-linux gives
// org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar. None with fewer than
// three pieces.
std::optional<std::string> maven_path(std::string_view coordinate);

// The coordinate split at every ":" (empty pieces kept).
std::vector<std::string_view> split_maven_coordinate(std::string_view coordinate);

// Creates the folder and every missing parent; fails with `failure` and the
// system's error.
Status create_folder(const std::filesystem::path& folder, std::string failure);

}  // namespace tessary::core
