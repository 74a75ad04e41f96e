#include "model/settings_record.hpp"

#include "model/json_text_reader.hpp"
#include "platform/known_folders.hpp"
#include "base/utf8_lossy.hpp"

namespace tessary::model {

using json::field;
using json::Presence;

std::string default_game_directory() {
  // A folder name that is not valid UTF-8 would make settings.json unreadable.
  if (auto profile = platform::known_folders()->user_profile()) {
    return base::utf8_lossy((*profile / ".tessary").string());
  }
  return ".tessary";
}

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

LauncherSettings default_launcher_settings() {
  LauncherSettings s;
  s.auto_ram = true;
  s.hide_launcher_on_game_start = true;
  return s;
}

}  // namespace tessary::model
