#include <fmt/core.h>

#include "commands/commands.hpp"
#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "platform/debug_console.hpp"
#include "platform/files.hpp"

namespace tessary::commands {

namespace {

// The innermost text of an error: the system's own message.
std::string system_text(const Error& error) {
  const Error* inner = &error;
  while (inner->cause() != nullptr) inner = inner->cause();
  return inner->message();
}

// Runs one operation of the calling window.
CommandResult on_window(CommandContext& c, Status (Window::*operation)()) {
  if (c.window == nullptr) return fail(fmt::format("command {} needs a calling window", c.name));
  TRY((c.window->*operation)());
  return unit_result();
}

}  // namespace

void stop_debug_console(Services& services) {
  std::unique_ptr<platform::ChildProcess> console = std::move(*services.debug_console_child->lock());
  // A console that had ended already cannot be terminated; that is ignored.
  if (console) (void)console->terminate();
}

CommandResult close_window(CommandContext& c) {
  stop_debug_console(c.services);
  return on_window(c, &Window::close);
}

CommandResult minimize_window(CommandContext& c) { return on_window(c, &Window::minimize); }

CommandResult start_window_drag(CommandContext& c) { return on_window(c, &Window::start_drag); }

CommandResult open_debug_terminal(CommandContext& c) {
  auto slot = c.services.debug_console_child->lock();
  if (*slot) {
    // A console whose state cannot be asked counts as running.
    const std::optional<bool> ended = (*slot)->has_exited();
    if (!ended || !*ended) return unit_result();
    slot->reset();
  }
  const std::filesystem::path log_path = TRY(core::config_dir()) / core::kLauncherLogFile;
  // The console follows the file from the start, so it must exist already,
  // and be this user's own.
  if (auto own = core::set_aside_foreign_file(log_path); !own) return fail(system_text(own.error()));
  if (auto touched = platform::append_to_file(log_path, ""); !touched) return fail(system_text(touched.error()));
  *slot = TRY(platform::spawn_detached(platform::debug_console_command(log_path)));
  return unit_result();
}

CommandResult close_debug_terminal(CommandContext& c) {
  stop_debug_console(c.services);
  return unit_result();
}

}  // namespace tessary::commands
