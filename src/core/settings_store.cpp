#include "core/settings_store.hpp"

#include <fmt/core.h>

#include "base/path_text.hpp"
#include "base/utf8_lossy.hpp"
#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "model/record_io.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace tessary::core {

std::string SettingsStore::default_game_directory() {
  // A folder name that is not valid UTF-8 would make settings.json unreadable.
  if (auto profile = platform::known_folders()->user_profile()) {
    return base::utf8_lossy(base::utf8_of(*profile / model::kGameDirectoryName));
  }
  return std::string(model::kGameDirectoryName);
}

model::LauncherSettings SettingsStore::per_key_defaults() {
  model::LauncherSettings defaults;
  defaults.game_directory = default_game_directory();
  return defaults;
}

model::LauncherSettings SettingsStore::default_record() {
  return model::default_launcher_settings(default_game_directory());
}

namespace {

// settings.json, none when it is missing.
Result<std::optional<model::LauncherSettings>> read_settings_file() {
  auto text = TRY(read_config_text(kSettingsFile, FileForm::Plain));
  if (!text) return std::optional<model::LauncherSettings>();
  return TRY(model::read_text_as<model::LauncherSettings>(*text, SettingsStore::per_key_defaults()));
}

}  // namespace

model::LauncherSettings SettingsStore::read_at_startup() {
  auto stored = read_settings_file();
  if (stored && *stored) return std::move(**stored);
  return default_record();
}

model::LauncherSettings SettingsStore::current() { return *current_.lock(); }

Result<model::LauncherSettings> SettingsStore::load() {
  // Under the lock of the saves, so that a load never puts back a record that
  // a save running beside it has just replaced.
  std::lock_guard lock(file_mutex_);
  auto stored = TRY(read_settings_file());
  model::LauncherSettings settings = stored ? std::move(*stored) : default_record();
  *current_.lock() = settings;
  return settings;
}

Status SettingsStore::save(model::LauncherSettings settings, std::uint64_t call_order) {
  std::lock_guard lock(file_mutex_);
  if (last_saved_ && *last_saved_ > call_order) return {};
  // A file that every later load would refuse is never written.
  const std::string text = json::to_pretty_text(settings);
  if (text.size() > platform::kMaxPrivateFileBytes) {
    return fail(fmt::format("the settings are larger than {} MiB, which could not be read back: nothing was saved",
                            platform::kMaxPrivateFileBytes >> 20));
  }
  TRY(write_config_text(kSettingsFile, text, FileForm::Plain));
  last_saved_ = call_order;
  *current_.lock() = std::move(settings);
  return {};
}

}  // namespace tessary::core
