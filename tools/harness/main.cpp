// tessary-harness: the launcher's command dispatcher without a display.
//
// Input, one JSON object per line:   {"id": N, "cmd": "name", "args": {...}}
// Output, one JSON object per line:  {"id": N, "ok": true, "value": ...}
//                                    {"id": N, "ok": false, "error": "text"}
//                                    {"event": "name", "payload": ...}
// Calls are dispatched exactly as the desktop host does: main-thread commands
// are answered before the next line is read, task commands from pool threads,
// in any order. At the end of the input every pending call is answered, every
// game it started has ended (its output read) and the program exits 0. Start-up is the launcher's, up to its windows.
//
// Two arguments, for tests: --updater-ca-file PATH, the PEM certificates that
// the update requests trust in place of the system's (a local HTTPS peer),
// and --update-start-wait-ms N, how long an update's hand-over waits for the
// new launcher to confirm its start (30 s otherwise).
//
// An AppImage-marked harness confirms its own start to the launcher that
// handed over to it once it is ready to read its input: a hand-over starts
// the new launcher with its standard input on the null device, so a first
// line never comes, and being ready is what the window's first painted page
// is to the desktop launcher (start-up done, the dispatcher in place).
// Built for tests, it also takes the stand-ins of test_hooks.hpp.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "app/log_events.hpp"
#include "app/page_reporter.hpp"
#include "app/startup.hpp"
#include "app/task_pool.hpp"
#include "commands/command_table.hpp"
#include "launch/game_watchers.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "net/http_client.hpp"
#include "output_lines.hpp"
#ifdef TESSARY_TEST_HOOKS
#include "test_hooks.hpp"
#endif
#include "platform/process_exit.hpp"
#include "platform/process_io.hpp"
#include "presence/discord_presence.hpp"

namespace {

using namespace tessary;

using harness::OutputLines;

// The output of the one run, written out when the process is ended early (an
// update's hand-over ends it at once).
OutputLines* run_output = nullptr;
void flush_run_output() noexcept {
  if (run_output != nullptr) run_output->flush();
}

class HeadlessApp final : public commands::AppHandle, public commands::FolderDialog {
 public:
  explicit HeadlessApp(OutputLines& out) : out_(out) {}

  void emit_all(std::string_view event, std::string_view payload) override {
    // The launcher's event names need no escape; another name is escaped.
    const bool plain = std::all_of(event.begin(), event.end(),
                                   [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      out_.write_parts({"{\"event\":\"", event, "\",\"payload\":", payload, "}"});
      return;
    }
    std::string escaped;
    json::write_escaped_string(escaped, event);
    out_.write_parts({"{\"event\":", escaped, ",\"payload\":", payload, "}"});
  }
  // Without a display there are no windows.
  bool emit_to_main_window(std::string_view, std::string_view) override { return false; }
  std::string app_version() const override { return TESSARY_VERSION; }
  const commands::PlatformServices& platform_services() const override { return services_; }
  commands::PlatformServices& service_registry() { return services_; }
  // Without a display there is no window to hide or show.
  Status hide_main_window() override { return {}; }
  Status show_main_window() override { return {}; }
  // Without a display the folder dialog is always cancelled.
  Result<std::optional<std::string>> pick_folder(const std::optional<std::string>&) override {
    return std::optional<std::string>();
  }

 private:
  OutputLines& out_;
  commands::PlatformServices services_;
};

class LineResponder final : public app::Responder {
 public:
  LineResponder(OutputLines& out, std::string id_json) : out_(out), id_(std::move(id_json)) {}
  void resolve(std::string value_json) override {
    out_.write("{\"id\":" + id_ + ",\"ok\":true,\"value\":" + value_json + "}");
  }
  void reject(std::string error) override {
    std::string line = "{\"id\":" + id_ + ",\"ok\":false,\"error\":";
    json::write_escaped_string(line, error);
    line += "}";
    out_.write(std::move(line));
  }

 private:
  OutputLines& out_;
  std::string id_;
};

// A count of milliseconds written in decimal digits alone.
std::optional<long> whole_number(std::string_view text) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepare_process_io();
#ifdef TESSARY_TEST_HOOKS
  harness::apply_test_hooks();
#endif
  app::UpdaterMarks updater{TESSARY_BUNDLE_TYPE, std::nullopt};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--updater-ca-file" && i + 1 < argc) {
      updater.ca_file = std::filesystem::path(argv[++i]);
    } else if (const auto wait =
                   arg == "--update-start-wait-ms" && i + 1 < argc ? whole_number(argv[i + 1]) : std::nullopt) {
      updater.start_wait = std::chrono::milliseconds(*wait);
      ++i;
    } else {
      std::fprintf(stderr,
                   "tessary-harness: unknown argument `%s` (usage: tessary-harness [--updater-ca-file PATH] "
                   "[--update-start-wait-ms N])\n",
                   argv[i]);
      return 2;
    }
  }
  // Never destroyed: pool threads may still write while the process ends.
  OutputLines& out = *new OutputLines();
  run_output = &out;
  platform::set_exit_flush(flush_run_output);
  HeadlessApp app(out);
  app::StartupState startup = app::start_up(app.service_registry(), app, {}, std::move(updater));
  if (startup.refused) {
    std::fprintf(stderr, "%s\n", startup.refused->message().c_str());
    return 1;
  }
  // After start-up, whose look-ups (user names) may load libraries of their
  // own and would wait for the loader while libcurl loads. The program ends
  // with _Exit, which a thread still loading does not trouble.
  net::start_setting_up_http();
  // Log lines reach the output as "launcher://log" events once start-up is done.
  core::init_logging(app::app_log_events(app));

  app::TaskPool pool;
  app::PageReporter reporter(app, startup.state->services);
  app::Dispatcher dispatcher(app::DispatchTarget{startup.state->services, app, reporter}, pool,
                             commands::command_table());

  startup.confirm_start();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = json::parse(line);
    const json::Value* id = request ? request->get("id") : nullptr;
    auto responder = std::make_shared<LineResponder>(out, id != nullptr ? json::to_compact(*id) : "null");
    if (!request || !request->is_object()) {
      responder->reject("invalid request line: " +
                        (request ? std::string("not a JSON object") : request.error().text()));
      continue;
    }
    const json::Value* cmd = request->get("cmd");
    if (cmd == nullptr || !cmd->is_string()) {
      responder->reject("invalid request line: `cmd` must be a string");
      continue;
    }
    const json::Value* args = request->get("args");
    dispatcher.dispatch(app::CommandCall{std::string(*cmd->string_if()),
                                         args != nullptr ? *args : json::Value(json::Object{}), nullptr, responder});
  }
  pool.wait_idle();
  // The games it started run to their end, so that their output and how they
  // ended are seen.
  launch::wait_for_game_watchers();
  // The presence messages sent so far reach Discord: without its sender the
  // worker serves what is left and ends. A Discord client slow to answer
  // holds the exit 2 s at most.
  startup.state->services.discord_sender.reset();
  presence::wait_for_discord_workers(std::chrono::seconds(2));
  out.flush();
  std::fflush(stdout);
  // Detached task threads may still wait; nothing is left to flush.
  std::_Exit(0);
}
