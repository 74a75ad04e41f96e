#include <string>
#include <string_view>

#include "base/path_text.hpp"
#include "platform/debug_console.hpp"

namespace tessary::platform {

// A PowerShell console of its own that prints the log from its start and then
// every line appended to it, until its window is closed. The path goes in a
// single-quoted PowerShell text, taken as it is (-LiteralPath: no wildcards).
// PowerShell ends such a text at ' and at the typographic single quotes
// U+2018 to U+201B as well; each of them is written twice.
ProcessCommand debug_console_command(const std::filesystem::path& log_path) {
  const std::string path = base::utf8_of(log_path);
  std::string quoted;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // U+2018 to U+201B are E2 80 98 to E2 80 9B in UTF-8.
    const bool typographic = path.compare(i, 2, "\xE2\x80") == 0 && i + 2 < path.size() &&
                             static_cast<unsigned char>(path[i + 2]) >= 0x98 &&
                             static_cast<unsigned char>(path[i + 2]) <= 0x9B;
    const std::size_t length = typographic ? 3 : 1;
    const std::string_view quote(path.data() + i, length);
    quoted += quote;
    if (typographic || path[i] == '\'') quoted += quote;
    i += length - 1;
  }
  return ProcessCommand{"powershell",
                        {"-NoLogo", "-NoExit", "-Command", "Get-Content -LiteralPath '" + quoted + "' -Wait"}};
}

}  // namespace tessary::platform
