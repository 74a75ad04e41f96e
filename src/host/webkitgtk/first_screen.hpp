#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace tessary::host {

// Calls `shown` once `view` has painted the first screen of the page it has
// just loaded: the page's promise window.__TESSARY_FIRST_SCREEN__ has settled
// (the page settles it two frames after its first screen showed; at most
// 10 s are waited for it) and two more frames have been drawn. A page
// without that promise is taken as shown two frames after its load; one that
// cannot be asked at once.
void after_first_screen(WebKitWebView* view, std::function<void()> shown);

}  // namespace tessary::host
