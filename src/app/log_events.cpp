#include "app/log_events.hpp"

#include "model/json_writer.hpp"

namespace tessary::app {

namespace {

class AppLogEvents final : public core::LogEventSink {
 public:
  explicit AppLogEvents(commands::AppHandle& app) : app_(app) {}
  void emit_log(std::string_view line) override {
    std::string payload;
    json::write_escaped_string(payload, line);
    app_.emit_all(kLogEvent, payload);
  }

 private:
  commands::AppHandle& app_;
};

}  // namespace

std::shared_ptr<core::LogEventSink> app_log_events(commands::AppHandle& app) {
  return std::make_shared<AppLogEvents>(app);
}

}  // namespace tessary::app
