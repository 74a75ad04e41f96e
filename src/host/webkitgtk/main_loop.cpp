/*
 * Runs work on GLib's default main context, at once, after a delay or ahead of ordinary events,
 * and watches child processes from the same loop. Each closure is moved to the heap and handed to
 * GLib with a destroy function.
 */
#include "host/main_loop.hpp"
#include "host/webkitgtk/callback_guard.hpp"

#include <glib.h>
#include <sys/wait.h>

#include <thread>

namespace tessary::host {

namespace {

gboolean run_work(gpointer work) noexcept {
  guarded_void("main loop work", [&] { (*static_cast<std::function<void()>*>(work))(); });
  // One run per source; removing it makes GLib call free_work.
  return G_SOURCE_REMOVE;
}

void free_work(gpointer work) noexcept { delete static_cast<std::function<void()>*>(work); }

// GLib hands over the wait status of the child.
void report_end(GPid, gint status, gpointer ended) noexcept {
  // Exit code 3 is reported as 3; a child ended by a signal has no exit code and gives none.
  guarded_void("child watch", [&] {
    (*static_cast<platform::ChildEnded*>(ended))(WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status))
                                                                   : std::nullopt);
  });
}

void free_ended(gpointer ended) noexcept { delete static_cast<platform::ChildEnded*>(ended); }

class MainLoopChildWatch final : public platform::ChildWatch {
 public:
  // GLib reaps the child before it calls back.
  void watch(int pid, platform::ChildEnded ended) const override {
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, &report_end, new platform::ChildEnded(std::move(ended)),
                           &free_ended);
  }
  void after(std::chrono::milliseconds delay, std::function<void()> task) const override {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &run_work,
                       new std::function<void()>(std::move(task)), &free_work);
  }
};

}  // namespace

void run_on_main_loop(std::function<void()> work) {
  // On the thread that is running the loop, GLib calls the work before this returns.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &run_work, new std::function<void()>(std::move(work)),
                             &free_work);
}

void run_on_main_loop_after(std::chrono::milliseconds delay, std::function<void()> work) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &run_work,
                     new std::function<void()>(std::move(work)), &free_work);
}

void run_on_idle_once(std::function<void()> work) {
  // The high priority (-100) puts this before sources of default priority (0), although it is an
  // idle source.
  g_idle_add_full(G_PRIORITY_HIGH, &run_work, new std::function<void()>(std::move(work)), &free_work);
}

std::shared_ptr<const platform::ChildWatch> main_loop_child_watch() {
  static const auto watch = std::make_shared<const MainLoopChildWatch>();
  return watch;
}

void run_sources_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // The iteration never blocks, so done and the deadline are checked again at least every 10 ms
    // while nothing is pending.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tessary::host
