#pragma once

// Pictures of the X display itself, for what WebDriver cannot see: the
// launcher's GTK dialogs and the debug console's terminal.

#include <filesystem>
#include <string>

namespace tessary::testing {

// Saves the top-level X window `xid` (a decimal window id, as xdotool
// prints it) as a PNG, as drawn on the screen; false when it cannot.
bool save_x_window_png(const std::string& xid, const std::filesystem::path& file);

// Saves a picture in the PPM format (as the screen probe writes them) as a
// PNG; false when it cannot.
bool save_ppm_as_png(const std::filesystem::path& ppm, const std::filesystem::path& png);

}  // namespace tessary::testing
