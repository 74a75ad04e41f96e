#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "commands/app_handle.hpp"
#include "commands/services.hpp"
#include "core/reporter.hpp"
#include "model/json_value.hpp"

namespace tessary::commands {

// What a command body receives.
struct CommandContext {
  std::string_view name;
  const json::Value& args;
  Services& services;
  AppHandle& app;
  core::Reporter& reporter;
  // The calling window; null in the headless driver.
  Window* window;
  // The place of the call among all calls, counted from 1 in the order in
  // which the dispatcher received them.
  std::uint64_t call_order = 0;
};

// A body's result: compact JSON text (null for a body without a value), or the error.
using CommandResult = Result<std::string>;
using CommandBody = CommandResult (*)(CommandContext&);

enum class Placement {
  MainThread,  // answered before the dispatcher returns
  Task,        // run to its end on a pool thread; may wait long on a peer (the network, the user)
  LocalTask,   // run to its end on a pool thread; only local work, never queued behind Task commands
};

struct CommandEntry {
  std::string_view name;
  Placement placement;
  CommandBody body;
};

}  // namespace tessary::commands
