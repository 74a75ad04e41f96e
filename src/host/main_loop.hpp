#pragma once

#include <functional>

namespace tessary::host {

// Runs `work` on the GTK main loop: at once when called on the loop's thread,
// otherwise from the loop soon after. Safe from any thread.
void run_on_main_loop(std::function<void()> work);

// Runs `work` once, when the GTK main loop next runs, before the loop's other
// sources (input, timers, replies).
void run_on_idle_once(std::function<void()> work);

}  // namespace tessary::host
