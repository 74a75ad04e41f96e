#pragma once

#include <memory>

#include "app_handle.hpp"
#include "logging.hpp"

namespace tessary {

inline constexpr char kLogEvent[] = "launcher://log";

// The sink that the setup hook hands to init_logging: every log line is
// emitted application-wide as "launcher://log", its payload the line as a
// JSON text. The application handle must outlive the process's logging.
std::shared_ptr<LogEventSink> app_log_events(AppHandle& app);

}  // namespace tessary
