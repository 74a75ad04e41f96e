#include "app/dispatcher.hpp"

#include <fmt/core.h>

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

// The bytes of text an argument value holds: its texts and member names,
// counted until they pass `limit`.
std::size_t text_bytes(const json::Value& value, std::size_t limit) {
  if (auto text = value.string_if()) return text->size();
  std::size_t bytes = 0;
  if (const auto* array = value.array_if()) {
    for (const json::Value& element : *array) {
      bytes += text_bytes(element, limit);
      if (bytes > limit) break;
    }
  } else if (const auto* object = value.object_if()) {
    for (const auto& [key, member] : *object) {
      bytes += key.size() + text_bytes(member, limit);
      if (bytes > limit) break;
    }
  }
  return bytes;
}

void run_command(const CommandEntry& entry, CommandCall& call, std::uint64_t order, const DispatchTarget& target) {
  OnceResponder responder(call.responder);
  // No command takes arguments that its records could not be read back
  // from: they are refused before any of them is decoded.
  if (text_bytes(call.args, kMaxCommandArgumentBytes) > kMaxCommandArgumentBytes) {
    responder.reject(
        fmt::format("the arguments of {} are larger than {} MiB: refused", entry.name, kMaxCommandArgumentBytes >> 20));
    return;
  }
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
