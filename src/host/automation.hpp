#pragma once

namespace tessary::host {

// Whether the process was started for automation: TESSARY_AUTOMATION=1 in the
// environment it was started with. Asked before the `.env` files are loaded,
// which can therefore not turn it on. Only then may a WebDriver session drive
// the web views.
bool automation_requested();

// Without automation WebKit opens no inspector server, through which a local
// peer could run scripts in the page: WEBKIT_INSPECTOR_SERVER and
// WEBKIT_INSPECTOR_HTTP_SERVER are removed from the environment. Called while
// no other thread runs, before the web context exists.
void keep_inspector_closed();

}  // namespace tessary::host
