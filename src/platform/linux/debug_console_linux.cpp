#include <unistd.h>

#include <string_view>

#include "platform/debug_console.hpp"
#include "platform/environment.hpp"

namespace tessary::platform {

namespace {

// Whether an executable of this name lies in one of PATH's folders.
bool on_path(std::string_view name) {
  const std::string path = get_env("PATH").value_or("");
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string_view folder = std::string_view(path).substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = std::string(folder) + "/" + std::string(name);
      if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

ProcessCommand debug_console_command(const std::filesystem::path& log_path) {
  // Debian's alternative names the desktop's own terminal; every terminal it
  // may name takes -T for the title and -e with the command and its arguments.
  std::string program = on_path("x-terminal-emulator") ? "x-terminal-emulator" : "xterm";
  return ProcessCommand{std::move(program),
                        {"-T", "Tessary Debug Console", "-e", "tail", "-n", "+1", "-F", "--", log_path.string()}};
}

}  // namespace tessary::platform
