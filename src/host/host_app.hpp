#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/page_reporter.hpp"
#include "app/state.hpp"
#include "app/task_pool.hpp"
#include "commands/app_handle.hpp"
#include "host/app_context.hpp"
#include "host/event_subscriptions.hpp"
#include "host/page_crashes.hpp"
#include "host/web_engine.hpp"

namespace tessary::host {

// The desktop application: the windows of the context with their pages (made
// by the web-view engine, on its main loop), the page bridge behind the access
// control, the events to the pages, and the application handle that the
// commands use.
class HostApp final : public commands::AppHandle, public commands::FolderDialog, private WindowEvents {
 public:
  HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // Where start-up registers the platform services.
  commands::PlatformServices& service_registry() { return services_; }

  // Registers the one managed state; a second one fails with "state for type
  // '…' is already being managed".
  Status manage_state(std::unique_ptr<app::AppState> state);
  // Called once, on the main loop, when the main window has painted its
  // first page: the launcher's start is done.
  void after_first_page(std::function<void()> started) { first_page_shown_ = std::move(started); }

  // Runs the application from the context: the display and the web context
  // are set up (allowing automation when asked), the loop starts, and once it
  // is ready the window "main" is created and the setup hook runs; the other
  // windows follow once the main window has painted its first screen, so
  // that their web views do not slow it down. Returns the exit code
  // once the window "main" is closed: 0, or 1 when the launcher gave up on
  // pages whose web process kept ending. A display that cannot be opened
  // ends the process (exit code 101).
  int run(AppContext context, bool automation);

  void emit_all(std::string_view event, std::string_view payload) override;
  bool emit_to_main_window(std::string_view event, std::string_view payload) override;
  std::string app_version() const override { return context_->config.version; }
  const commands::PlatformServices& platform_services() const override { return services_; }
  Result<std::optional<std::string>> pick_folder(const std::optional<std::string>& start_folder) override;
  Status hide_main_window() override;
  Status show_main_window() override;

 private:
  void on_bridge_message(const std::shared_ptr<EngineWindow>& window, std::string_view text,
                         std::shared_ptr<app::Responder> responder) override;
  void on_page_replaced(EngineWindow& window) override;
  void on_page_loaded(EngineWindow& window) override;
  void on_destroyed(EngineWindow& window) override;
  void on_page_process_ended(EngineWindow& window, std::string_view reason) override;

  // Creates the windows of the context that are to be created: the main
  // window alone, or every other one.
  void create_windows(bool main_window);
  void setup();
  // A host operation that the access control let through.
  void run_host_operation(EngineWindow& window, std::string_view operation, const json::Value& args,
                          const std::shared_ptr<app::Responder>& responder);
  // Queues the event for its subscriptions; the queue goes to the pages in
  // one script per window once the main loop runs, at most once in 16 ms. A
  // progress report replaces one still queued for the same subscription (the
  // page shows only the latest), and of the log lines queued for one
  // subscription the newest 80 go (the page keeps no more).
  void deliver(std::string_view event, std::vector<EventSubscriptions::Target> targets, std::string_view payload);
  void deliver_queued();
  // Counts the ends heard in the last turn of the loop as one, and reloads
  // their pages or gives up.
  void take_page_ends();
  // Makes room for one more queued log line of the target; the queue's lock is held.
  void keep_newest_lines(const EventSubscriptions::Target& target);
  std::shared_ptr<EngineWindow> window_by_label(std::string_view label) const;
  // The main window, or null while it does not exist.
  EngineWindow* main_window() const;

  std::unique_ptr<WebEngine> engine_;
  commands::PlatformServices services_;
  std::unique_ptr<app::AppState> state_;
  std::optional<AppContext> context_;
  app::TaskPool pool_;
  std::optional<app::PageReporter> reporter_;
  std::optional<app::Dispatcher> dispatcher_;
  // Made on the main loop; read there only.
  std::vector<std::shared_ptr<EngineWindow>> windows_;
  // Whether the main window's first page load has been seen.
  bool main_page_loaded_ = false;
  std::function<void()> first_page_shown_;
  // Read from any thread by emit_to_main_window.
  std::atomic<bool> main_window_open_{false};
  EventSubscriptions subscriptions_;
  struct QueuedEvent {
    EventSubscriptions::Target target;
    std::string payload;
    // Left out of the delivery: a newer log line took its place.
    bool dropped = false;
  };
  // Where a subscription's queued log lines stand in the queue, oldest first.
  struct LineSlots {
    EventSubscriptions::Target target;
    std::deque<std::size_t> slots;
  };
  std::mutex queue_mutex_;
  std::vector<QueuedEvent> queued_events_;
  // Where the queued progress reports stand in the queue.
  std::vector<std::size_t> latest_slots_;
  std::vector<LineSlots> line_slots_;
  bool delivery_scheduled_ = false;
  // When the queue last went to the pages, as the steady clock's count.
  std::atomic<std::chrono::steady_clock::rep> last_delivery_{0};
  // The ends of the pages' web processes, on the main loop.
  PageCrashes page_crashes_;
  struct PageEnd {
    std::string label;
    std::string reason;
  };
  // The pages whose process ended in this turn of the loop.
  std::vector<PageEnd> ended_pages_;
  int exit_code_ = 0;
};

}  // namespace tessary::host
