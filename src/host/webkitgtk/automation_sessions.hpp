#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/semantic_version.hpp"

namespace tessary::host {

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
