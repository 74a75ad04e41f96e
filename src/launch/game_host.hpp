#pragma once

#include <cstdint>
#include <string_view>

#include "core/reporter.hpp"

namespace tessary::launch {

// What a game start and its watchers reach beyond the launch itself: the page
// (progress and the game-running flag), the Discord presence and the main
// window. The commands layer provides it; it lives as long as the game's
// watchers hold it. Every call is safe from any thread and never fails.
class GameHost {
 public:
  virtual ~GameHost() = default;
  virtual core::Reporter& reporter() = 0;
  // The presence while the game runs: the player, the assembly and the start
  // time in seconds since the Unix epoch. Nothing without a presence worker.
  virtual void set_playing_presence(std::string_view player, std::string_view assembly, std::int64_t start) = 0;
  // The presence once the game has ended. Nothing without a presence worker.
  virtual void set_after_game_presence() = 0;
  // Hides the launcher's main window; shows and focuses it again. Nothing
  // when there is no such window.
  virtual void hide_main_window() = 0;
  virtual void show_main_window() = 0;
};

}  // namespace tessary::launch
