#include "core/logging.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "base/text_escape.hpp"
#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "platform/files.hpp"
#include "platform/process_io.hpp"

namespace tessary::core {

namespace {

constexpr std::string_view kDefaultPrefix = "[launcher.service] ";

// Set once, read without a lock; the sink it points to is never freed.
std::atomic<LogEventSink*> event_sink{nullptr};

// `launcher.log`, kept open between lines. Each line costs one write and a
// look at whether the open file is still the one at its name; the folder is
// made and the file opened again only when the configuration folder moved
// (another home) or the file was deleted, renamed or replaced, so a deleted
// log is created anew with the next line.
struct OpenLog {
  std::mutex mutex;
  std::filesystem::path path;
  std::optional<platform::AppendOnlyFile> file;
};

OpenLog& open_log() {
  // Never freed, so threads that log while the process ends find it alive.
  static OpenLog* log = new OpenLog();
  return *log;
}

Status append_log_bytes(std::string_view bytes) {
  OpenLog& log = open_log();
  const std::filesystem::path path = config_dir_path() / kLauncherLogFile;
  std::lock_guard lock(log.mutex);
  if (log.file && log.path == path && log.file->is_at(path) && log.file->append(bytes)) return {};
  log.file.reset();
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto file = platform::AppendOnlyFile::open(*dir / kLauncherLogFile);
  if (!file) return std::unexpected(std::move(file.error()));
  log.path = path;
  log.file = std::move(*file);
  return log.file->append(bytes);
}

// `bytes` is the line followed by its "\n".
void write_everywhere(std::string_view bytes) {
  platform::write_to_stderr(bytes);
  (void)append_log_bytes(bytes);
  if (auto* sink = event_sink.load(std::memory_order_acquire)) {
    try {
      sink->emit_log(bytes.substr(0, bytes.size() - 1));
    } catch (...) {
      // A failed emit is ignored like every other output.
    }
  }
}

}  // namespace

void log_line(std::string_view text) noexcept {
  try {
    std::string bytes;
    if (!text.starts_with('[')) bytes = kDefaultPrefix;
    bytes.reserve(bytes.size() + text.size() + 1);
    base::append_escaping_controls(bytes, text);
    bytes += '\n';
    write_everywhere(bytes);
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
  }
}

void log_line_owned(std::string text) noexcept {
  try {
    if (base::has_control_chars(text)) text = base::escape_controls(text);
    if (!text.starts_with('[')) text.insert(0, kDefaultPrefix);
    text += '\n';
    write_everywhere(text);
  } catch (...) {
    // As in log_line.
  }
}

Status append_launcher_log(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  return append_log_bytes(bytes);
}

void init_logging(std::shared_ptr<LogEventSink> sink) noexcept {
  try {
    if (sink) {
      // The holder is never freed, so threads that still log while the
      // process ends always find a live sink.
      auto* holder = new std::shared_ptr<LogEventSink>(std::move(sink));
      LogEventSink* none = nullptr;
      if (!event_sink.compare_exchange_strong(none, holder->get(), std::memory_order_acq_rel)) delete holder;
    }
    (void)config_dir();
  } catch (...) {
    // Nothing of logging's set-up may fail its caller.
  }
}

}  // namespace tessary::core
