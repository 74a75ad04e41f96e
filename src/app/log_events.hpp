#pragma once

#include <memory>

#include "commands/app_handle.hpp"
#include "core/logging.hpp"

namespace tessary::app {

inline constexpr char kLogEvent[] = "launcher://log";

// The sink that the setup hook hands to init_logging: every log line is
// emitted application-wide as "launcher://log", its payload the line as a
// JSON text. The application handle must outlive the process's logging.
std::shared_ptr<core::LogEventSink> app_log_events(commands::AppHandle& app);

}  // namespace tessary::app
