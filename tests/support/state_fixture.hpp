#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "app/page_reporter.hpp"
#include "app/state.hpp"
#include "commands/command_table.hpp"
#include "core/config.hpp"
#include "core/config_files.hpp"
#include "core/settings_store.hpp"
#include "support/recording_app.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace tessary::testing {

// A whole application state with HOME and the XDG folders in a temporary
// folder, a recording application handle, a task pool and the dispatcher of
// the real command table.
class StateFixture : public ::testing::Test {
 protected:
  // Dispatches one call through `d`, from `window` when one is given, and
  // waits for its answer.
  RecordingResponder::Answer call(app::Dispatcher& d, std::string_view name, std::string_view args_json = "{}",
                                  std::shared_ptr<commands::Window> window = nullptr);
  RecordingResponder::Answer call(std::string_view name, std::string_view args_json = "{}",
                                  std::shared_ptr<commands::Window> window = nullptr) {
    return call(dispatcher_, name, args_json, std::move(window));
  }

  std::filesystem::path config_dir() const { return home_ / core::kConfigDirName; }
  // The launcher.log of the test's HOME ("" before the first line).
  std::string launcher_log() const;
  // The file's bytes, or none when it is missing.
  std::optional<std::string> config_file(std::string_view name) const;

  TempDir home_;
  ScopedEnv env_;
  bool env_ready_ = (env_.set("HOME", home_.path().string())
                         .set("XDG_DATA_HOME", (home_ / "data").string())
                         .set("XDG_CONFIG_HOME", (home_ / "config").string()),
                     true);
  // The profile folder as the known-folder service gives it, which is where a
  // Windows build looks (HOME is the Linux build's).
  ScopedKnownFolders known_folders_{home_.path(), std::nullopt};
  // Without a presence worker, which would log from its own thread while the
  // test changes the environment; tests that need one put a sender in place.
  std::unique_ptr<app::AppState> state_ =
      app::new_app_state(core::SettingsStore::default_record(), core::api_urls_from_env(), std::nullopt);
  RecordingApp app_;
  app::TaskPool pool_;
  app::PageReporter reporter_{app_, state_->services};
  app::Dispatcher dispatcher_{target(), pool_, commands::command_table()};

  // What the fixture's dispatcher runs against.
  app::DispatchTarget target() { return app::DispatchTarget{state_->services, app_, reporter_}; }
};

}  // namespace tessary::testing
