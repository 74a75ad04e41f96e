#include "launch/game_watchers.hpp"

#include <fmt/format.h>

#include <array>

#include "base/running_threads.hpp"
#include "base/utf8_codepoint.hpp"
#include "core/logging.hpp"

namespace tessary::launch {

namespace {

// The watcher threads of every game started.
base::RunningThreads& watchers() {
  static base::RunningThreads threads;
  return threads;
}

// Runs the body on a detached watcher thread. False, with nothing run, when
// the system refuses a thread.
bool start_watcher(std::function<void()> body) {
  if (auto refused = watchers().start_detached(std::move(body))) {
    core::log_line_owned(fmt::format("failed to start a game watcher thread: {}", *refused));
    return false;
  }
  return true;
}

void spawn_pump(std::unique_ptr<platform::PipeReader> pipe, std::string_view tag) {
  std::shared_ptr<platform::PipeReader> shared(std::move(pipe));
  start_watcher([shared, tag] { pump_game_output(*shared, tag); });
}

}  // namespace

void pump_game_output(platform::PipeReader& pipe, std::string_view tag) {
  LineSplitter lines;
  const auto log = [tag](std::string_view line) {
    if (base::is_valid_utf8(line)) core::log_line_owned(fmt::format("[{}] {}", tag, line));
  };
  std::array<char, kPipeBufferBytes> buffer{};
  while (true) {
    auto n = pipe.read(buffer.data(), buffer.size());
    if (!n) {
      core::log_line_owned(fmt::format("minecraft output pump stopped tag={} error={}", tag, n.error().message()));
      break;
    }
    if (*n == 0) break;
    lines.feed(std::string_view(buffer.data(), *n), log);
  }
  lines.finish(log);
}

void spawn_stdout_pump(std::unique_ptr<platform::PipeReader> pipe) { spawn_pump(std::move(pipe), kStdoutTag); }
void spawn_stderr_pump(std::unique_ptr<platform::PipeReader> pipe) { spawn_pump(std::move(pipe), kStderrTag); }

void game_wait(platform::WaitedProcess& process, GameHost& host, std::string_view player, bool window_hidden) {
  auto status = process.wait();
  if (!status) {
    core::log_line_owned(
        fmt::format("minecraft process wait failed username={} error={}", player, status.error().message()));
    host.reporter().game_state(false);
  } else {
    core::log_line_owned(
        fmt::format("minecraft process finished status={} username={}", platform::exit_status_text(*status), player));
    host.reporter().game_state(false);
    host.set_after_game_presence();
  }
  if (window_hidden) host.show_main_window();
}

void spawn_game_wait_thread(std::shared_ptr<GameHost> host, std::unique_ptr<platform::WaitedProcess> process,
                            std::string player, bool window_hidden) {
  std::shared_ptr<platform::WaitedProcess> owned(std::move(process));
  const bool started = start_watcher(
      [host, owned, player = std::move(player), window_hidden] { game_wait(*owned, *host, player, window_hidden); });
  // Without a waiter nobody would ever clear the flag or bring the window back.
  if (!started) {
    host->reporter().game_state(false);
    if (window_hidden) host->show_main_window();
  }
}

void wait_for_game_watchers() { watchers().wait_until_none(); }

}  // namespace tessary::launch
