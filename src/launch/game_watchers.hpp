#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "launch/game_host.hpp"
#include "launch/line_splitter.hpp"
#include "platform/game_process.hpp"

// The threads that watch a started game: two output pumps that copy the
// game's lines into the launcher's log, and one waiter that waits for its end,
// clears the game-running flag, sets the after-game presence and shows the
// launcher's window again. They are detached; nothing joins them.
namespace tessary::launch {

inline constexpr std::string_view kStdoutTag = "minecraft.stdout";
inline constexpr std::string_view kStderrTag = "minecraft.stderr";
// Each pump reads through a buffer of this size.
inline constexpr std::size_t kPipeBufferBytes = 8192;

// Reads the pipe to its end and logs each line that is valid UTF-8 as
// "[{tag}] {line}"; other lines are dropped. A read error ends the pump with
// one log line.
void pump_game_output(platform::PipeReader& pipe, std::string_view tag);

// Start a pump thread for the game's standard output and standard error.
void spawn_stdout_pump(std::unique_ptr<platform::PipeReader> pipe);
void spawn_stderr_pump(std::unique_ptr<platform::PipeReader> pipe);

// The waiter's body: waits for the process and then logs how it ended,
// clears the game-running flag, sets the after-game presence (only after a
// successful wait) and, when the launch hid the window, shows it again.
void game_wait(platform::WaitedProcess& process, GameHost& host, std::string_view player, bool window_hidden);

// Starts the waiter thread, which owns the process.
void spawn_game_wait_thread(std::shared_ptr<GameHost> host, std::unique_ptr<platform::WaitedProcess> process,
                            std::string player, bool window_hidden);

// Blocks until every pump and waiter started so far has ended (the headless
// driver waits for the games it started before it exits).
void wait_for_game_watchers();

}  // namespace tessary::launch
