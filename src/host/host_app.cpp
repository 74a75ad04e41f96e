#include "host/host_app.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <utility>

#include "app/log_events.hpp"
#include "commands/command_table.hpp"
#include "commands/commands.hpp"
#include "core/fatal.hpp"
#include "host/app_origin.hpp"
#include "host/bridge_protocol.hpp"
#include "host/main_loop.hpp"

namespace tessary::host {

namespace {

constexpr std::string_view kMainWindow = "main";
// The state's name as the framework reports a second registration.
constexpr std::string_view kStateTypeName = "tessaryapp_lib::state::AppState";
constexpr std::string_view kHostOperationPrefix = "plugin:";
constexpr std::string_view kProgressEvent = "launcher://progress";
constexpr std::string_view kProgressAliasEvent = "launcher-progress";
constexpr std::string_view kProgramName = "tessary-launcher";
// A child asked to end is killed after 2 s; this leaves time for the kill.
constexpr auto kChildrenEndLimit = std::chrono::seconds(3);
// The events go to the pages at most this often, about once a frame.
constexpr auto kDeliveryInterval = std::chrono::milliseconds(16);
// A page keeps the newest 80 log lines: more are not sent in one delivery.
constexpr std::size_t kQueuedLinesKept = 80;
// The exit code once the pages' web process kept ending.
constexpr int kPageFailedExitCode = 1;

}  // namespace

HostApp::HostApp() : engine_(make_web_engine()) {}

Status HostApp::manage_state(std::unique_ptr<app::AppState> state) {
  if (state_) return fail(fmt::format("state for type '{}' is already being managed", kStateTypeName));
  state_ = std::move(state);
  return {};
}

int HostApp::run(AppContext context, bool automation) {
  // The program's name for the desktop (window class) and for WebKit's
  // remote automation, which reports it as the browser's name.
  if (!engine_->open_display(kProgramName, context.config.product_name)) {
    core::fatal_exit("failed to run the application: no display could be opened for its windows");
  }
  context_ = std::move(context);
  // Children are reaped on the loop, so that no command waits for one.
  platform::replace_child_watch(main_loop_child_watch());
  reporter_.emplace(*this, state_->services);
  dispatcher_.emplace(app::DispatchTarget{state_->services, *this, *reporter_}, pool_, commands::command_table());
  engine_->prepare_pages(PageSetup{context_->config.identifier, &context_->assets, automation,
                                   context_->config.product_name, context_->package.version,
                                   [this] { return main_window(); }, &pool_});
  // The loop is ready once it runs its first source: the main window comes first.
  run_on_idle_once([this] {
    create_windows(true);
    setup();
  });
  engine_->run();
  // The process ends here: a console it started does not outlive it. The
  // loop's sources run on until every child asked to end has ended (each is
  // killed 2 s after it was asked at the latest).
  commands::stop_debug_console(state_->services);
  run_sources_until([] { return platform::children_ending() == 0; }, kChildrenEndLimit);
  return exit_code_;
}

void HostApp::create_windows(bool main_window) {
  for (const WindowDefinition& definition : context_->config.windows) {
    if (!definition.create || (definition.label == kMainWindow) != main_window) continue;
    windows_.push_back(engine_->create_window(definition, context_->default_window_icon, *this));
    if (main_window) main_window_open_ = true;
  }
}

void HostApp::setup() { core::init_logging(app::app_log_events(*this)); }

EngineWindow* HostApp::main_window() const { return window_by_label(kMainWindow).get(); }

std::shared_ptr<EngineWindow> HostApp::window_by_label(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label() == label && window->is_open()) return window;
  }
  return nullptr;
}

void HostApp::on_bridge_message(const std::shared_ptr<EngineWindow>& window, std::string_view text,
                                std::shared_ptr<app::Responder> responder) {
  auto message = parse_bridge_message(text);
  if (!message) {
    responder->reject(message.error().message());
    return;
  }
  const std::string label = window->label();
  if (auto allowed = context_->acl.check(AclRequest{message->cmd, label, label, kAppOrigin, &message->args});
      !allowed) {
    responder->reject(allowed.error().message());
    return;
  }
  if (message->cmd.starts_with(kHostOperationPrefix)) {
    run_host_operation(*window, message->cmd, message->args, responder);
    return;
  }
  dispatcher_->dispatch(
      app::CommandCall{std::move(message->cmd), std::move(message->args), window, std::move(responder)});
}

void HostApp::run_host_operation(EngineWindow& window, std::string_view operation, const json::Value& args,
                                 const std::shared_ptr<app::Responder>& responder) {
  if (operation == "plugin:event|listen") {
    const json::Value* event = args.get("event");
    if (event == nullptr || !event->is_string()) {
      responder->reject(fmt::format("command {} missing required key event", operation));
      return;
    }
    responder->resolve(std::to_string(subscriptions_.listen(window.label(), std::string(*event->string_if()))));
    return;
  }
  if (operation == "plugin:event|unlisten") {
    const json::Value* id = args.get("eventId");
    if (id == nullptr || !id->as_u64()) {
      responder->reject(fmt::format("command {} missing required key eventId", operation));
      return;
    }
    subscriptions_.unlisten(window.label(), *id->as_u64());
    responder->resolve("null");
    return;
  }
  if (operation == "plugin:shell|open") {
    const json::Value* path = args.get("path");
    if (path == nullptr || !path->is_string()) {
      responder->reject(fmt::format("command {} missing required key path", operation));
      return;
    }
    // Answered once the handler has taken the address or failed (on the
    // main loop): a page can then show an address that no browser opened.
    const auto not_opened = [](const Error& error) {
      core::log_line_owned(fmt::format("[launcher.host] link not opened: {}", error.chain()));
    };
    auto opened = services_.open_link(*path->string_if(), [responder, not_opened](Status handled) {
      if (handled) {
        responder->resolve("null");
        return;
      }
      not_opened(handled.error());
      responder->reject(handled.error().message());
    });
    if (!opened) {
      not_opened(opened.error());
      responder->reject(opened.error().message());
    }
    return;
  }
  responder->reject(app::command_not_found_text(operation));
}

void HostApp::on_page_replaced(EngineWindow& window) { subscriptions_.forget_window(window.label()); }

void HostApp::on_page_loaded(EngineWindow& window) {
  if (window.label() != kMainWindow || std::exchange(main_page_loaded_, true)) return;
  // The other windows wait until the main window has painted its first
  // screen, so that their pages do not take the processor from it; a main
  // window closed by then takes the process with it.
  window.after_first_screen([this] {
    core::log_line("[launcher.host] first screen painted label=main");
    if (first_page_shown_) std::exchange(first_page_shown_, {})();
    if (main_window_open_) create_windows(false);
  });
}

void HostApp::on_destroyed(EngineWindow& window) {
  subscriptions_.forget_window(window.label());
  if (window.label() == kMainWindow) {
    main_window_open_ = false;
    engine_->quit();
  }
}

void HostApp::on_page_process_ended(EngineWindow& window, std::string_view reason) {
  // The page's subscriptions went with its process.
  subscriptions_.forget_window(window.label());
  // The pages of one process (the windows made after the main window share
  // its process) hear of its end one after the other, within one turn of the
  // loop: their ends are taken together after it, as one end.
  if (ended_pages_.empty()) run_on_idle_once([this] { take_page_ends(); });
  ended_pages_.push_back(PageEnd{window.label(), std::string(reason)});
}

void HostApp::take_page_ends() {
  std::vector<PageEnd> ends = std::exchange(ended_pages_, {});
  // The main window's end is the one its line tells of.
  std::stable_partition(ends.begin(), ends.end(), [](const PageEnd& end) { return end.label == kMainWindow; });
  if (!page_crashes_.note(PageCrashes::Clock::now())) {
    for (const PageEnd& end : ends) {
      core::log_line_owned(fmt::format("[launcher.host] web process ended label={} reason={}; reloading the page",
                                       end.label, end.reason));
      if (auto window = window_by_label(end.label)) window->reload_page();
    }
    return;
  }
  const PageEnd& end = ends.front();
  core::log_line_owned(
      fmt::format("[launcher.host] web process ended label={} reason={}; {} times within {} s, quitting", end.label,
                  end.reason, PageCrashes::kLimit, PageCrashes::kWindow.count()));
  engine_->show_error(main_window(), context_->config.product_name, "The launcher's page stopped working",
                      "It failed three times within a minute, so the launcher closes now. "
                      "Start it again; if this keeps happening, see launcher.log in its "
                      "configuration folder.");
  // A launcher that gave up ends as failed, whoever started it.
  exit_code_ = kPageFailedExitCode;
  engine_->quit();
}

void HostApp::deliver(std::string_view event, std::vector<EventSubscriptions::Target> targets,
                      std::string_view payload) {
  if (targets.empty()) return;
  const bool latest_only = event == kProgressEvent || event == kProgressAliasEvent;
  const bool newest_lines = event == app::kLogEvent;
  bool schedule = false;
  {
    std::lock_guard lock(queue_mutex_);
    for (auto& target : targets) {
      if (newest_lines) keep_newest_lines(target);
      if (latest_only) {
        // Few subscriptions hear progress, so their queued places are few.
        const auto slot = std::find_if(latest_slots_.begin(), latest_slots_.end(), [&](std::size_t at) {
          return queued_events_[at].target.id == target.id && queued_events_[at].target.window == target.window;
        });
        if (slot != latest_slots_.end()) {
          queued_events_[*slot].payload = std::string(payload);
          continue;
        }
        latest_slots_.push_back(queued_events_.size());
      }
      queued_events_.push_back(QueuedEvent{std::move(target), std::string(payload)});
    }
    schedule = !std::exchange(delivery_scheduled_, true);
  }
  if (!schedule) return;
  // A page evaluates each script in turn: sent on every turn of the loop, a
  // burst of reports would keep it from drawing and from answering.
  const auto due = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_delivery_.load())) +
                   kDeliveryInterval;
  const auto now = std::chrono::steady_clock::now();
  if (due <= now) {
    run_on_main_loop([this] { deliver_queued(); });
  } else {
    run_on_main_loop_after(std::chrono::ceil<std::chrono::milliseconds>(due - now), [this] { deliver_queued(); });
  }
}

void HostApp::keep_newest_lines(const EventSubscriptions::Target& target) {
  auto lines = std::find_if(line_slots_.begin(), line_slots_.end(), [&](const LineSlots& slots) {
    return slots.target.id == target.id && slots.target.window == target.window;
  });
  if (lines == line_slots_.end()) lines = line_slots_.insert(line_slots_.end(), LineSlots{target, {}});
  if (lines->slots.size() == kQueuedLinesKept) {
    QueuedEvent& oldest = queued_events_[lines->slots.front()];
    oldest.dropped = true;
    oldest.payload = std::string();
    lines->slots.pop_front();
  }
  lines->slots.push_back(queued_events_.size());
}

void HostApp::deliver_queued() {
  last_delivery_ = std::chrono::steady_clock::now().time_since_epoch().count();
  std::vector<QueuedEvent> queued;
  {
    std::lock_guard lock(queue_mutex_);
    queued.swap(queued_events_);
    latest_slots_.clear();
    line_slots_.clear();
    delivery_scheduled_ = false;
  }
  // One script per window, its events in the order they came.
  std::map<std::string, std::string, std::less<>> scripts;
  for (const QueuedEvent& event : queued) {
    if (event.dropped) continue;
    scripts[event.target.window] += bridge_event_script(event.target.id, event.payload);
    scripts[event.target.window] += '\n';
  }
  for (const auto& [label, script] : scripts) {
    if (auto window = window_by_label(label)) window->run_script(script);
  }
}

void HostApp::emit_all(std::string_view event, std::string_view payload) {
  deliver(event, subscriptions_.targets(event), payload);
}

bool HostApp::emit_to_main_window(std::string_view event, std::string_view payload) {
  deliver(event, subscriptions_.targets(event, kMainWindow), payload);
  return main_window_open_;
}

Result<std::optional<std::string>> HostApp::pick_folder(const std::optional<std::string>& start_folder) {
  return engine_->pick_folder(start_folder, [this] { return main_window(); });
}

Status HostApp::hide_main_window() {
  run_on_main_loop([this] {
    if (EngineWindow* main = main_window()) main->hide();
  });
  return {};
}

Status HostApp::show_main_window() {
  run_on_main_loop([this] {
    // Shown again and given the focus.
    if (EngineWindow* main = main_window()) main->present();
  });
  return {};
}

}  // namespace tessary::host
