/*
 * Hands each log line to the application as a kLogEvent event whose payload is the line written as
 * a quoted, escaped JSON string. The sink keeps a reference to the handle and owns nothing.
 */
#include "log_events.hpp"

#include "model/json_writer.hpp"

namespace tessary {

namespace {

class AppLogEvents final : public LogEventSink {
 public:
  explicit AppLogEvents(AppHandle& app) : app_(app) {}
  void emit_log(std::string_view line) override {
    std::string payload;
    json::write_escaped_string(payload, line);
    app_.emit_all(kLogEvent, payload);
  }

 private:
  AppHandle& app_;
};

}  // namespace

std::shared_ptr<LogEventSink> app_log_events(AppHandle& app) { return std::make_shared<AppLogEvents>(app); }

}  // namespace tessary
