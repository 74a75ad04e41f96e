#include "app/log_events.hpp"

#include <mutex>
#include <string>

#include "model/json_writer.hpp"

namespace tessary::app {

namespace {

// Past this the reused payload buffer is let go after its line.
constexpr std::size_t kKeptPayloadBytes = std::size_t{16} << 10;

class AppLogEvents final : public core::LogEventSink {
 public:
  explicit AppLogEvents(commands::AppHandle& app) : app_(app) {}
  void emit_log(std::string_view line) override {
    // Written into the buffer that the lines share (a burst of them comes
    // from one thread, as a rule); a line that finds it in use writes its own.
    std::unique_lock shared(mutex_, std::try_to_lock);
    std::string own;
    std::string& payload = shared ? payload_ : own;
    payload.clear();
    json::write_escaped_string(payload, line);
    app_.emit_all(kLogEvent, payload);
    if (payload.capacity() > kKeptPayloadBytes) payload = std::string();
  }

 private:
  commands::AppHandle& app_;
  std::mutex mutex_;
  std::string payload_;
};

}  // namespace

std::shared_ptr<core::LogEventSink> app_log_events(commands::AppHandle& app) {
  return std::make_shared<AppLogEvents>(app);
}

}  // namespace tessary::app
