#pragma once

#include <string_view>

namespace tessary::host {

// Tells the player why the launcher does not start: the text on standard
// error and, when a display can be opened, in a small message window that
// waits to be closed.
void show_startup_refusal(std::string_view message);

}  // namespace tessary::host
