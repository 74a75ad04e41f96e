/*
 * Holds the JSON table of the launcher settings and builds the record for a player who has none
 * stored.
 */
#include "model/settings_record.hpp"

#include <utility>

namespace tessary::model {

using json::field;
using json::Presence;

// Every key is Defaulted, so an input with keys missing is still accepted and is completed from
// the defaults record given to the read.
const json::RecordTable<LauncherSettings>& LauncherSettings::json_table() {
  static const json::RecordTable<LauncherSettings> table{
      "LauncherSettings",
      {
          field<&LauncherSettings::language>("language", Presence::Defaulted),
          field<&LauncherSettings::game_directory>("gameDirectory", Presence::Defaulted),
          field<&LauncherSettings::java_path>("javaPath", Presence::Defaulted),
          field<&LauncherSettings::ram_mb>("ramMb", Presence::Defaulted),
          field<&LauncherSettings::auto_ram>("autoRam", Presence::Defaulted),
          field<&LauncherSettings::theme>("theme", Presence::Defaulted),
          field<&LauncherSettings::hide_launcher_on_game_start>("hideLauncherOnGameStart", Presence::Defaulted),
          field<&LauncherSettings::close_to_tray>("closeToTray", Presence::Defaulted),
          field<&LauncherSettings::debug_console_enabled>("debugConsoleEnabled", Presence::Defaulted),
      }};
  return table;
}

LauncherSettings default_launcher_settings(std::string game_directory) {
  LauncherSettings s;
  s.game_directory = std::move(game_directory);
  // Differs from the member initialiser, which is false: a new record has autoRam on, while a read
  // that starts from the initialisers leaves it off when the key is missing. The next flag works
  // the same way.
  s.auto_ram = true;
  s.hide_launcher_on_game_start = true;
  return s;
}

}  // namespace tessary::model
