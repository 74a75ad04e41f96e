#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_handle.hpp"
#include "error.hpp"
#include "model/json_value.hpp"
#include "state.hpp"
#include "task_pool.hpp"

namespace tessary {

// How one command call is answered: resolved with a compact JSON value or
// rejected with one error text. The dispatcher answers every call exactly once.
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

// What a command body receives.
struct CommandContext {
  std::string_view name;
  const json::Value& args;
  AppState& state;
  AppHandle& app;
  Window* window;
};

// A body's result: compact JSON text (null for a body without a value), or the error.
using CommandResult = Result<std::string>;
using CommandBody = CommandResult (*)(CommandContext&);

enum class Placement {
  MainThread,  // answered before the dispatcher returns
  Task,        // run to its end on a pool thread
};

struct CommandEntry {
  std::string_view name;
  Placement placement;
  CommandBody body;
};

// The 27 commands of the page.
const std::vector<CommandEntry>& command_table();

// The framework's rejection of a name that is none of the commands.
std::string command_not_found_text(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(AppState& state, AppHandle& app, TaskPool& pool, const std::vector<CommandEntry>& table = command_table());

  // Runs a command inline or starts it as a task. Returns false, having
  // answered nothing, for a name that is none of the table's (compared
  // exactly, case-sensitive).
  bool invoke_handler(CommandCall call);

  // As the framework does: the handler, or the "Command {} not found" rejection.
  void dispatch(CommandCall call);

 private:
  AppState& state_;
  AppHandle& app_;
  TaskPool& pool_;
  const std::vector<CommandEntry>& table_;
};

}  // namespace tessary
