#include <string>

#include "base/path_text.hpp"
#include "platform/debug_console.hpp"

namespace tessary::platform {

// A PowerShell console of its own that prints the log from its start and then
// every line appended to it, until its window is closed. The path goes in a
// single-quoted PowerShell text, in which a quote is written twice.
ProcessCommand debug_console_command(const std::filesystem::path& log_path) {
  std::string quoted;
  for (const char c : base::utf8_of(log_path)) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return ProcessCommand{"powershell", {"-NoLogo", "-NoExit", "-Command", "Get-Content -Path '" + quoted + "' -Wait"}};
}

}  // namespace tessary::platform
