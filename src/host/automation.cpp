/*
 * Reads and clears the environment variables that decide whether outside tools may drive or
 * inspect the pages.
 */
#include "host/automation.hpp"

#include "platform/environment.hpp"

namespace tessary::host {

bool automation_requested() { return platform::get_env("TESSARY_AUTOMATION") == "1"; }

void keep_inspector_closed() {
  platform::unset_env("WEBKIT_INSPECTOR_SERVER");
  platform::unset_env("WEBKIT_INSPECTOR_HTTP_SERVER");
}

}  // namespace tessary::host
