#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/guarded.hpp"
#include "model/settings_record.hpp"

namespace tessary::core {

// The one keeper of the player's settings: `settings.json` in the
// configuration folder and the record the launcher currently holds. Start-up,
// the settings commands and the launch read settings through it, so that a
// record without `gameDirectory` always gets the same default folder.
class SettingsStore {
 public:
  // The default game directory: ".tessary" in the user profile folder (a
  // folder name that is not UTF-8 made valid text), or ".tessary" alone when
  // the system names no profile folder. Worked out afresh on every call.
  static std::string default_game_directory();
  // The record whose fields a read of a stored or sent record starts from:
  // the record's own per-key defaults with the default game directory.
  static model::LauncherSettings per_key_defaults();
  // The record used when none is stored.
  static model::LauncherSettings default_record();

  // The record start-up begins with: the stored one, or the default record
  // when settings.json is missing, cannot be read or is not a valid record.
  // Nothing is logged and the file is left as it is.
  static model::LauncherSettings read_at_startup();

  explicit SettingsStore(model::LauncherSettings current) : current_(std::move(current)) {}

  // The record held now.
  model::LauncherSettings current();

  // Reads settings.json (the default record when it is missing) and holds
  // the result; a file that cannot be read or parsed fails with the
  // outermost text of its error and leaves the held record.
  Result<model::LauncherSettings> load();

  // Writes the record as settings.json and holds it. Saves are written in
  // the order of their `call_order` (the order in which they were called):
  // a save that a later-called one has already replaced writes nothing and
  // succeeds, so the file and the held record always end as the last call
  // left them. A failed write leaves the held record. A record whose file
  // would be larger than a load reads (16 MiB) is refused before anything is
  // written: "the settings are larger than 16 MiB, which could not be read
  // back: nothing was saved".
  Status save(model::LauncherSettings settings, std::uint64_t call_order);

 private:
  base::Guarded<model::LauncherSettings> current_;
  // Taken for every read and write of settings.json by the commands.
  std::mutex file_mutex_;
  // The call order of the last save written, when there was one.
  std::optional<std::uint64_t> last_saved_;
};

}  // namespace tessary::core
