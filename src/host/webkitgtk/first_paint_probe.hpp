#pragma once

#include <webkit2/webkit2.h>

namespace tessary::host {

// For the start-up benchmark only: with TESSARY_FIRST_PAINT_PROBE=1 in the
// environment, the first visible window whose page has loaded writes
// "page loaded" to standard error, then "first paint" once the web view has
// painted two frames of it. Without the variable nothing is done.
bool first_paint_probe_requested();

// Reports the first paint of the loaded page in `view`, once per process.
void report_first_paint(WebKitWebView* view);

}  // namespace tessary::host
