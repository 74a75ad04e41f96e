#include "app/dispatcher.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>

#include "base/text_escape.hpp"

namespace tessary::app {

namespace {

// Guarantees one answer per call, whatever the body does.
class OnceResponder {
 public:
  explicit OnceResponder(std::shared_ptr<Responder> inner) : inner_(std::move(inner)) {}
  void resolve(std::string value) {
    if (!answered_.exchange(true)) inner_->resolve(std::move(value));
  }
  void reject(std::string error) {
    if (!answered_.exchange(true)) inner_->reject(std::move(error));
  }

 private:
  std::shared_ptr<Responder> inner_;
  std::atomic<bool> answered_{false};
};

void run_command(const CommandEntry& entry, CommandCall& call, std::uint64_t order, const DispatchTarget& target) {
  OnceResponder responder(call.responder);
  try {
    commands::CommandContext context{entry.name, call.args,       target.services,   target.app,
                                     target.reporter, call.window.get(), order};
    commands::CommandResult result = entry.body(context);
    if (result) {
      responder.resolve(std::move(*result));
    } else {
      // The page is shown the whole chain, so that the cause (the system's
      // reason above all) is never lost. Its texts may come from a server or
      // the game: control and bidirectional formatting characters are
      // escaped as the log escapes them.
      responder.reject(base::escape_controls(result.error().chain()));
    }
  } catch (const std::exception& e) {
    responder.reject(base::escape_controls(fmt::format("command {} failed: {}", entry.name, e.what())));
  } catch (...) {
    responder.reject(fmt::format("command {} failed", entry.name));
  }
}

}  // namespace

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

Dispatcher::Dispatcher(DispatchTarget target, TaskPool& pool, const std::vector<CommandEntry>& table)
    : target_(target), pool_(pool), table_(table) {}

bool Dispatcher::invoke_handler(CommandCall call) {
  const CommandEntry* entry = nullptr;
  for (const CommandEntry& candidate : table_) {
    if (candidate.name == call.name) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return false;
  const std::uint64_t order = ++calls_;
  if (entry->placement == commands::Placement::MainThread) {
    run_command(*entry, call, order, target_);
    return true;
  }
  std::shared_ptr<Responder> responder = call.responder;
  try {
    const TaskLane lane = entry->placement == commands::Placement::LocalTask ? TaskLane::Local : TaskLane::Waiting;
    pool_.spawn([entry, call = std::move(call), order, this]() mutable { run_command(*entry, call, order, target_); },
                lane);
  } catch (const std::exception& e) {
    responder->reject(fmt::format("command {} could not be started: {}", entry->name, e.what()));
  }
  return true;
}

void Dispatcher::dispatch(CommandCall call) {
  std::shared_ptr<Responder> responder = call.responder;
  std::string name = call.name;
  if (!invoke_handler(std::move(call))) responder->reject(command_not_found_text(name));
}

}  // namespace tessary::app
