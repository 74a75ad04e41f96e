#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/json_record.hpp"

namespace tessary::model {

inline constexpr std::uint32_t kDefaultRamMb = 4096;
// The name of the default game directory. On its own it is the folder inside
// the current one; the settings store puts it in the user profile folder.
inline constexpr std::string_view kGameDirectoryName = ".tessary";

// The player's launcher settings. The member initialisers are the per-key
// defaults that complete a record read from JSON with keys missing, except
// for `gameDirectory`, whose default the settings store gives (see
// core/settings_store.hpp): reads of a stored or sent record start from it.
struct LauncherSettings {
  std::string language = "ru";
  std::string game_directory = std::string(kGameDirectoryName);
  std::string java_path = "javaw.exe";
  std::uint32_t ram_mb = kDefaultRamMb;
  bool auto_ram = false;
  std::string theme = "tessary-dark";
  bool hide_launcher_on_game_start = false;
  bool close_to_tray = false;
  bool debug_console_enabled = false;

  bool operator==(const LauncherSettings&) const = default;
  static const json::RecordTable<LauncherSettings>& json_table();
  static constexpr unsigned json_ops = json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty;
};

// The record used when there is no stored one: the per-key defaults with the
// given game directory and both `autoRam` and `hideLauncherOnGameStart` on.
LauncherSettings default_launcher_settings(std::string game_directory);

}  // namespace tessary::model
