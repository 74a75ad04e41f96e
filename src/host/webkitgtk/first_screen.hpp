#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace tessary::host {

// Calls `painted` once `view` has painted two frames of the page it has just
// loaded (at once when the page cannot be asked). The start-up benchmark
// reads the same moment: with TESSARY_FIRST_PAINT_PROBE=1 in the environment
// this writes "page loaded" to standard error now and "first paint" then;
// without the variable nothing is written.
void after_first_paint(WebKitWebView* view, std::function<void()> painted);

}  // namespace tessary::host
