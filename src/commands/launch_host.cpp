/*
 * Gives a game start its way back into the application: presence updates go to the sender in the
 * services, window calls to the application handle. The launch hears of no failure from either:
 * without a sender the presence calls do nothing, and a window error is only logged, so the game
 * start goes on.
 */
#include "commands/launch_host.hpp"

#include <fmt/core.h>

#include "core/logging.hpp"
#include "presence/discord_presence.hpp"

namespace tessary::commands {

namespace {

class LaunchHost final : public launch::GameHost {
 public:
  LaunchHost(Services& services, AppHandle& app, core::Reporter& reporter)
      : services_(services), app_(app), reporter_(reporter) {}

  core::Reporter& reporter() override { return reporter_; }

  void set_playing_presence(std::string_view player, std::string_view assembly, std::int64_t start) override {
    if (services_.discord_sender) presence::set_playing_presence(*services_.discord_sender, player, assembly, start);
  }
  void set_after_game_presence() override {
    if (services_.discord_sender) presence::set_after_game_presence(*services_.discord_sender);
  }
  void hide_main_window() override {
    if (auto st = app_.hide_main_window(); !st) {
      core::log_line_owned(fmt::format("failed to hide launcher window: {}", st.error().message()));
    }
  }
  void show_main_window() override {
    if (auto st = app_.show_main_window(); !st) {
      core::log_line_owned(fmt::format("failed to show launcher window: {}", st.error().message()));
    }
  }

 private:
  // Not owned: the shared pointer handed out keeps this object alive but not what it refers to, so
  // all three must outlive its last holder.
  Services& services_;
  AppHandle& app_;
  core::Reporter& reporter_;
};

}  // namespace

std::shared_ptr<launch::GameHost> make_launch_host(Services& services, AppHandle& app, core::Reporter& reporter) {
  return std::make_shared<LaunchHost>(services, app, reporter);
}

}  // namespace tessary::commands
