#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/semantic_version.hpp"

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

struct AutomationTarget {
  // The application as a session reports it.
  std::string name;
  base::SemanticVersion version;
  // The web view a session drives (the main window's); null when it is gone.
  std::function<WebKitWebView*()> main_view;
};

// Allows automation sessions of the context, each handed the target's view.
// The web views must be created controlled by automation.
void allow_automation(WebKitWebContext* context, AutomationTarget target);

}  // namespace tessary::host
