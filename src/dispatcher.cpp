/*
 * Routes a named command call to its body and returns the outcome through the call's responder.
 * dispatch hands the call to invoke_handler, which looks the name up in the table and, by the
 * entry's placement, either runs run_command on the calling thread or queues it on the pool.
 * run_command turns the body's result or exception into one answer. A queued task holds pointers
 * to its table entry and to the dispatcher, so these, like the state and the app handle, must
 * outlive the tasks.
 */
#include "dispatcher.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>

#include "commands/commands.hpp"

namespace tessary {

namespace {

// Guarantees one answer per call, whatever the body does.
class OnceResponder {
 public:
  explicit OnceResponder(std::shared_ptr<Responder> inner) : inner_(std::move(inner)) {}
  void resolve(std::string value) {
    // exchange returns the previous value, so only the first answer gets through, even from two
    // threads at once; later ones are dropped. The flag is set before the inner call, so an
    // exception thrown by that call does not make run_command reject on top of it.
    if (!answered_.exchange(true)) inner_->resolve(std::move(value));
  }
  void reject(std::string error) {
    if (!answered_.exchange(true)) inner_->reject(std::move(error));
  }

 private:
  std::shared_ptr<Responder> inner_;
  std::atomic<bool> answered_{false};
};

void run_command(const CommandEntry& entry, CommandCall& call, AppState& state, AppHandle& app) {
  OnceResponder responder(call.responder);
  try {
    // The context only borrows from `call`: its arguments are a reference and its window a raw
    // pointer. A body must not keep either for work that goes on after it returns.
    CommandContext context{entry.name, call.args, state, app, call.window.get()};
    CommandResult result = entry.body(context);
    if (result) {
      responder.resolve(std::move(*result));
    } else {
      responder.reject(result.error().message());
    }
  } catch (const std::exception& e) {
    responder.reject(fmt::format("command {} failed: {}", entry.name, e.what()));
  } catch (...) {
    responder.reject(fmt::format("command {} failed", entry.name));
  }
}

}  // namespace

const std::vector<CommandEntry>& command_table() {
  using P = Placement;
  // Built on the first call and never changed, so references to the table and pointers to its
  // entries stay valid for tasks that run later.
  static const std::vector<CommandEntry> table = {
      {"login", P::Task, commands::login},
      {"register", P::Task, commands::register_account},
      {"restore_session", P::Task, commands::restore_session},
      {"logout", P::Task, commands::logout},
      {"fetch_news", P::Task, commands::fetch_news},
      {"fetch_assemblies", P::Task, commands::fetch_assemblies},
      {"load_settings", P::Task, commands::load_settings},
      {"save_settings", P::Task, commands::save_settings},
      {"get_system_memory_mb", P::Task, commands::get_system_memory_mb},
      {"pick_game_directory", P::Task, commands::pick_game_directory},
      {"get_optional_mods", P::Task, commands::get_optional_mods},
      {"save_optional_mods", P::Task, commands::save_optional_mods},
      {"install_assembly", P::Task, commands::install_assembly},
      {"launch_minecraft", P::Task, commands::launch_minecraft},
      {"check_launcher_update", P::Task, commands::check_launcher_update},
      {"download_and_install_launcher_update", P::Task, commands::download_and_install_launcher_update},
      {"get_app_version", P::MainThread, commands::get_app_version},
      {"close_window", P::MainThread, commands::close_window},
      {"minimize_window", P::MainThread, commands::minimize_window},
      {"start_window_drag", P::MainThread, commands::start_window_drag},
      {"open_debug_terminal", P::MainThread, commands::open_debug_terminal},
      {"close_debug_terminal", P::MainThread, commands::close_debug_terminal},
      {"reset_assembly_files", P::MainThread, commands::reset_assembly_files},
      {"get_launcher_progress", P::MainThread, commands::get_launcher_progress},
      {"clear_launcher_progress", P::MainThread, commands::clear_launcher_progress},
      {"update_discord_activity", P::MainThread, commands::update_discord_activity},
      {"clear_discord_activity", P::MainThread, commands::clear_discord_activity},
  };
  return table;
}

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

Dispatcher::Dispatcher(AppState& state, AppHandle& app, TaskPool& pool, const std::vector<CommandEntry>& table)
    : state_(state), app_(app), pool_(pool), table_(table) {}

bool Dispatcher::invoke_handler(CommandCall call) {
  const CommandEntry* entry = nullptr;
  for (const CommandEntry& candidate : table_) {
    if (candidate.name == call.name) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return false;
  if (entry->placement == Placement::MainThread) {
    run_command(*entry, call, state_, app_);
    return true;
  }
  // Kept aside because the lambda moves `call` away, and the catch block still needs a responder
  // when spawn throws.
  std::shared_ptr<Responder> responder = call.responder;
  try {
    pool_.spawn([entry, call = std::move(call), this]() mutable { run_command(*entry, call, state_, app_); });
  } catch (const std::exception& e) {
    responder->reject(fmt::format("command {} could not be started: {}", entry->name, e.what()));
  }
  // Also true after a failed start: the call has been rejected by then, and false would make
  // dispatch reject it a second time.
  return true;
}

void Dispatcher::dispatch(CommandCall call) {
  std::shared_ptr<Responder> responder = call.responder;
  std::string name = call.name;
  if (!invoke_handler(std::move(call))) responder->reject(command_not_found_text(name));
}

}  // namespace tessary
