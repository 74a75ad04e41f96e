#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace tessary::host {

// Shows the system's folder chooser on the GTK main loop, over the window that
// `owner` gives there (none: a dialog of its own), and waits until the player
// closes it: the chosen folder, or none when the dialog was cancelled. Called
// from a task thread, never from the main loop's own thread.
std::optional<std::string> pick_folder_on_main_loop(const std::optional<std::string>& start_folder,
                                                    std::function<GtkWindow*()> owner);

}  // namespace tessary::host
