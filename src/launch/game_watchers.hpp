#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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

// What the launch learns of a game in its first seconds, shared by the launch,
// the pumps and the waiter: the last line of each output, whether each output
// has ended, how the process ended, and the launch's verdict on the start.
class GameStartWatch {
 public:
  void line(std::string_view tag, std::string_view line);
  void output_ended(std::string_view tag);
  // The process ended (none: waiting for it failed).
  void process_ended(std::optional<platform::ExitStatus> status);

  // Waits up to `limit` for the process to end; whether it did, and how.
  struct Ended {
    std::optional<platform::ExitStatus> status;
  };
  std::optional<Ended> wait_for_end(std::chrono::milliseconds limit);
  // Waits up to `limit` for both outputs to end.
  void wait_for_outputs(std::chrono::milliseconds limit);
  // The last line that was not blank of that output; empty when none.
  std::string last_line(std::string_view tag);

  // The launch's verdict: the game started (its end is the waiter's to
  // report) or it failed at start (the launch reports it).
  void decide(bool started);
  bool wait_for_verdict();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string, std::less<>> last_lines_;
  int outputs_ended_ = 0;
  std::optional<Ended> ended_;
  std::optional<bool> verdict_;
};

// Reads the pipe to its end and logs each line that is valid UTF-8 as
// "[{tag}] {line}", every occurrence of `secret` (when not empty) masked,
// also one %-encoded or cut by a line break or a piece's end
// (core::SecretLineMask); other lines are dropped. A read error ends the pump with one log line.
// With a watch, the pump tells it each logged line and the end of the output.
void pump_game_output(platform::PipeReader& pipe, std::string_view tag, std::string_view secret = {},
                      GameStartWatch* watch = nullptr);

// Start a pump thread for the game's standard output and standard error.
void spawn_stdout_pump(std::unique_ptr<platform::PipeReader> pipe, std::string secret = {},
                       std::shared_ptr<GameStartWatch> watch = nullptr);
void spawn_stderr_pump(std::unique_ptr<platform::PipeReader> pipe, std::string secret = {},
                       std::shared_ptr<GameStartWatch> watch = nullptr);

// The waiter's body: waits for the process and then logs how it ended. With
// a watch it tells the watch and waits for the launch's verdict; a game that
// failed at start is the launch's to report, and nothing more is done.
// Otherwise it clears the game-running flag, sets the after-game presence
// (only after a successful wait) and, when the launch hid the window, shows
// it again.
void game_wait(platform::WaitedProcess& process, GameHost& host, std::string_view player, bool window_hidden,
               GameStartWatch* watch = nullptr);

// Starts the waiter thread, which owns the process. False when the system
// refused the thread: nothing will report the game's end.
bool spawn_game_wait_thread(std::shared_ptr<GameHost> host, std::unique_ptr<platform::WaitedProcess> process,
                            std::string player, bool window_hidden, std::shared_ptr<GameStartWatch> watch = nullptr);

// Blocks until every pump and waiter started so far has ended (the headless
// driver waits for the games it started before it exits).
void wait_for_game_watchers();

}  // namespace tessary::launch
