#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/task_pool.hpp"
#include "commands/command.hpp"
#include "model/json_value.hpp"
#include "platform/files.hpp"

namespace tessary::app {

using commands::AppHandle;
using commands::CommandEntry;
using commands::Window;

// How one command call is answered: resolved with a compact JSON value or
// rejected with one error text, whose control and bidirectional formatting
// characters the dispatcher escapes (base/text_escape.hpp), since it may
// carry a server's or the game's text. The dispatcher answers every call
// exactly once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string value_json) = 0;
  virtual void reject(std::string error) = 0;
};

// One command call as the framework delivers it.
struct CommandCall {
  std::string name;
  // The argument object; keys are the camelCase argument names.
  json::Value args;
  // The calling window; null in the headless driver.
  std::shared_ptr<Window> window;
  std::shared_ptr<Responder> responder;
};

// The most text (texts and member names) a command's arguments may hold:
// what the launcher reads of a stored file at most. A call whose arguments
// hold more is rejected, before any of them is decoded, with "the arguments
// of {command} are larger than 16 MiB: refused".
inline constexpr std::size_t kMaxCommandArgumentBytes = platform::kMaxPrivateFileBytes;

// The framework's rejection of a name that is none of the commands.
std::string command_not_found_text(std::string_view name);

// What a dispatcher runs its commands against.
struct DispatchTarget {
  commands::Services& services;
  AppHandle& app;
  core::Reporter& reporter;
};

class Dispatcher {
 public:
  Dispatcher(DispatchTarget target, TaskPool& pool, const std::vector<CommandEntry>& table);

  // Runs a command inline or starts it as a task. Returns false, having
  // answered nothing, for a name that is none of the table's (compared
  // exactly, case-sensitive).
  bool invoke_handler(CommandCall call);

  // As the framework does: the handler, or the "Command {} not found" rejection.
  void dispatch(CommandCall call);

 private:
  DispatchTarget target_;
  TaskPool& pool_;
  const std::vector<CommandEntry>& table_;
  std::atomic<std::uint64_t> calls_{0};
};

}  // namespace tessary::app
