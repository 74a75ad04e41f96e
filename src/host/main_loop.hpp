#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/child_process.hpp"

namespace tessary::host {

// Runs `work` on the GTK main loop: at once when called on the loop's thread,
// otherwise from the loop soon after. Safe from any thread.
void run_on_main_loop(std::function<void()> work);

// Runs `work` on the GTK main loop once `delay` has passed. Safe from any thread.
void run_on_main_loop_after(std::chrono::milliseconds delay, std::function<void()> work);

// Runs `work` once, when the GTK main loop next runs, before the loop's other
// sources (input, timers, replies).
void run_on_idle_once(std::function<void()> work);

// The child watch of the main loop: children are reaped and their ends
// reported on the loop, and delayed tasks run there.
std::shared_ptr<const platform::ChildWatch> main_loop_child_watch();

// Runs the main loop's sources until `done` holds or `limit` has passed; for
// the end of the process, once the loop itself has returned.
void run_sources_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace tessary::host
