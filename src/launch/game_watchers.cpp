#include "launch/game_watchers.hpp"

#include <fmt/core.h>

#include <array>

#include "base/running_threads.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_codepoint.hpp"
#include "core/logging.hpp"
#include "core/secret_mask.hpp"

namespace tessary::launch {

namespace {

// The watcher threads of every game started.
base::RunningThreads& watchers() {
  // Never destroyed: its detached threads may still end (and count
  // themselves out) while the process exits.
  static auto* const threads = new base::RunningThreads();
  return *threads;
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

void spawn_pump(std::unique_ptr<platform::PipeReader> pipe, std::string_view tag, std::string secret,
                std::shared_ptr<GameStartWatch> watch) {
  std::shared_ptr<platform::PipeReader> shared(std::move(pipe));
  const bool started = start_watcher([shared, tag, secret = std::move(secret), watch] {
    pump_game_output(*shared, tag, secret, watch.get());
  });
  if (!started && watch) watch->output_ended(tag);
}

}  // namespace

void GameStartWatch::line(std::string_view tag, std::string_view line) {
  if (base::trim_unicode(line).empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = last_lines_.find(tag);
  if (found == last_lines_.end()) {
    last_lines_.emplace(std::string(tag), std::string(line));
  } else {
    found->second.assign(line);
  }
}

void GameStartWatch::output_ended(std::string_view) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++outputs_ended_;
  }
  changed_.notify_all();
}

void GameStartWatch::process_ended(std::optional<platform::ExitStatus> status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = Ended{status};
  }
  changed_.notify_all();
}

std::optional<GameStartWatch::Ended> GameStartWatch::wait_for_end(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return ended_.has_value(); });
  return ended_;
}

void GameStartWatch::wait_for_outputs(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return outputs_ended_ >= 2; });
}

std::string GameStartWatch::last_line(std::string_view tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = last_lines_.find(tag);
  return found != last_lines_.end() ? found->second : std::string();
}

void GameStartWatch::decide(bool started) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    verdict_ = started;
  }
  changed_.notify_all();
}

bool GameStartWatch::wait_for_verdict() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return verdict_.has_value(); });
  return *verdict_;
}

void pump_game_output(platform::PipeReader& pipe, std::string_view tag, std::string_view secret,
                      GameStartWatch* watch) {
  LineSplitter lines;
  // The token is looked for across the lines and pieces of lines, so a line
  // may wait here for the next one before it is logged.
  core::SecretLineMask mask{std::string(secret)};
  const auto log = [tag, watch](std::string_view shown) {
    if (!base::is_valid_utf8(shown)) return;
    core::log_line_owned(fmt::format("[{}] {}", tag, shown));
    if (watch != nullptr) watch->line(tag, shown);
  };
  const auto masked = [&mask, &log](std::string_view line) { mask.line(line, log); };
  std::array<char, kPipeBufferBytes> buffer{};
  while (true) {
    auto n = pipe.read(buffer.data(), buffer.size());
    if (!n) {
      core::log_line_owned(fmt::format("minecraft output pump stopped tag={} error={}", tag, n.error().message()));
      break;
    }
    if (*n == 0) break;
    lines.feed(std::string_view(buffer.data(), *n), masked);
  }
  lines.finish(masked);
  mask.finish(log);
  if (watch != nullptr) watch->output_ended(tag);
}

void spawn_stdout_pump(std::unique_ptr<platform::PipeReader> pipe, std::string secret,
                       std::shared_ptr<GameStartWatch> watch) {
  spawn_pump(std::move(pipe), kStdoutTag, std::move(secret), std::move(watch));
}
void spawn_stderr_pump(std::unique_ptr<platform::PipeReader> pipe, std::string secret,
                       std::shared_ptr<GameStartWatch> watch) {
  spawn_pump(std::move(pipe), kStderrTag, std::move(secret), std::move(watch));
}

void game_wait(platform::WaitedProcess& process, GameHost& host, std::string_view player, bool window_hidden,
               GameStartWatch* watch) {
  auto status = process.wait();
  if (watch != nullptr) watch->process_ended(status ? std::optional(*status) : std::nullopt);
  if (!status) {
    core::log_line_owned(
        fmt::format("minecraft process wait failed username={} error={}", player, status.error().message()));
  } else {
    core::log_line_owned(
        fmt::format("minecraft process finished status={} username={}", platform::exit_status_text(*status), player));
  }
  // A game that failed at start never counted as running.
  if (watch != nullptr && !watch->wait_for_verdict()) return;
  host.reporter().game_state(false);
  if (status) host.set_after_game_presence();
  if (window_hidden) host.show_main_window();
}

bool spawn_game_wait_thread(std::shared_ptr<GameHost> host, std::unique_ptr<platform::WaitedProcess> process,
                            std::string player, bool window_hidden, std::shared_ptr<GameStartWatch> watch) {
  std::shared_ptr<platform::WaitedProcess> owned(std::move(process));
  const bool started = start_watcher([host, owned, player = std::move(player), window_hidden, watch] {
    game_wait(*owned, *host, player, window_hidden, watch.get());
  });
  // Without a waiter nobody would ever clear the flag or bring the window back.
  if (!started && !watch) {
    host->reporter().game_state(false);
    if (window_hidden) host->show_main_window();
  }
  return started;
}

void wait_for_game_watchers() { watchers().wait_until_none(); }

}  // namespace tessary::launch
