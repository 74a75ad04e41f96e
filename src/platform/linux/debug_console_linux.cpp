#include <unistd.h>

#include <array>
#include <span>
#include <string_view>

#include "platform/debug_console.hpp"
#include "platform/environment.hpp"

namespace tessary::platform {

namespace {

constexpr std::string_view kTitle = "Tessary Debug Console";

// A terminal that runs the command in its own process until the window is
// closed. Terminals that hand their window to a server of theirs and exit at
// once (the desktop's x-terminal-emulator may name one) are started with
// their option to stay; without it the launcher would keep a process that
// has already ended and open one more console at every request.
struct Terminal {
  std::string_view program;
  std::string_view stay_option;
  // The title follows this option, after the prefix.
  std::string_view title_option;
  std::string_view title_prefix;
  // The command and its arguments follow this one.
  std::string_view command_option;
  // Options that come first, for how the terminal draws its text.
  std::span<const std::string_view> display_options = {};
};

// xterm's default bitmap font and the locale the launcher runs in may draw
// Cyrillic as blanks: UTF-8 always, and a font that has the letters.
constexpr std::array<std::string_view, 5> kXtermDisplay = {"-u8", "-fa", "DejaVu Sans Mono", "-fs", "11"};

constexpr std::array<Terminal, 4> kTerminals = {{
    {"xterm", {}, "-T", {}, "-e", kXtermDisplay},
    {"gnome-terminal", "--wait", "--title", {}, "--"},
    {"konsole", "--nofork", "-p", "tabtitle=", "-e"},
    {"xfce4-terminal", "--disable-server", "--title", {}, "-x"},
}};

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
  const Terminal* chosen = &kTerminals.front();
  for (const Terminal& terminal : kTerminals) {
    if (on_path(terminal.program)) {
      chosen = &terminal;
      break;
    }
  }
  // The console shows only the launcher's log: it goes when the launcher
  // goes, also when the launcher is killed.
  ProcessCommand command{std::string(chosen->program), {}, true};
  for (std::string_view option : chosen->display_options) command.args.emplace_back(option);
  if (!chosen->stay_option.empty()) command.args.emplace_back(chosen->stay_option);
  command.args.emplace_back(chosen->title_option);
  command.args.push_back(std::string(chosen->title_prefix) + std::string(kTitle));
  command.args.emplace_back(chosen->command_option);
  for (const char* arg : {"tail", "-n", "+1", "-F", "--"}) command.args.emplace_back(arg);
  command.args.push_back(log_path.string());
  return command;
}

}  // namespace tessary::platform
