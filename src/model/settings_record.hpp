#pragma once

#include <cstdint>
#include <string>

#include "model/json_record.hpp"

namespace tessary::model {

inline constexpr std::uint32_t DEFAULT_RAM_MB = 4096;

// The default game directory: the user profile folder joined with ".tessary",
// or ".tessary" alone when the system names no profile folder. Worked out
// afresh on every call.
std::string default_game_directory();

// The player's launcher settings. The member initialisers are the per-key
// defaults that complete a record read from JSON with keys missing.
struct LauncherSettings {
  std::string language = "ru";
  std::string game_directory = default_game_directory();
  std::string java_path = "javaw.exe";
  std::uint32_t ram_mb = DEFAULT_RAM_MB;
  bool auto_ram = false;
  std::string theme = "tessary-dark";
  bool hide_launcher_on_game_start = false;
  bool close_to_tray = false;
  bool debug_console_enabled = false;

  bool operator==(const LauncherSettings&) const = default;
  static const json::RecordTable<LauncherSettings>& json_table();
  static constexpr unsigned json_ops = json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty;
};

// The record used when there is no stored one: both `autoRam` and
// `hideLauncherOnGameStart` on.
LauncherSettings default_launcher_settings();

}  // namespace tessary::model
