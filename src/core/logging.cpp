#include "core/logging.hpp"

#include <fmt/core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/text_escape.hpp"
#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "core/secret_mask.hpp"
#include "platform/environment_generation.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "platform/process_io.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::core {

namespace {

constexpr std::string_view kDefaultPrefix = "[launcher.service] ";

// Set once, read without a lock; the sink it points to is never freed.
std::atomic<LogEventSink*> event_sink{nullptr};
// The holder that keeps that sink alive, kept here so that it stays
// reachable (a leak checker then sees it as held, not lost).
std::atomic<std::shared_ptr<LogEventSink>*> event_sink_holder{nullptr};

// The batch of this thread's LogBatchScope, if one lives.
thread_local LogBatch* thread_batch = nullptr;

// `launcher.log`, kept open between lines. Each line costs one write and a
// look at whether the open file is still the one at its name; the folder is
// made and the file opened again only when the configuration folder moved
// (another home) or the file was deleted, renamed or replaced, so a deleted
// log is created anew with the next line. The size is asked from the file
// system only when the file is opened; after that it is counted as written.
// The lock covers only this record: lines are written to the file outside it
// (appends of whole lines do not mix), so that threads logging at once do
// not wait for each other's writes.
struct OpenLog {
  std::mutex mutex;
  // The configuration folder's log path, and the environment it was made
  // from: it is made again only after the environment or the known folders
  // changed (another home).
  std::uint64_t generation = 0;
  bool path_known = false;
  std::filesystem::path path;
  std::shared_ptr<platform::AppendOnlyFile> file;
  std::uint64_t size = 0;
};

OpenLog& open_log() {
  // Never freed, so threads that log while the process ends find it alive.
  static OpenLog* log = new OpenLog();
  return *log;
}

bool passes_limit(std::uint64_t size, std::size_t more) { return size > 0 && size + more > kLauncherLogRotateBytes; }

// The size of the regular file at `path`; 0 when there is none (a link is
// not followed) or it cannot be asked.
std::uint64_t size_at(const std::filesystem::path& path) {
  std::error_code error;
  if (platform::entry_type(path, error) != std::filesystem::file_type::regular) return 0;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Moves the full log aside to `launcher.log.1`, replacing an older one, so
// that the next line starts a new file. What a file cannot replace there (a
// folder) is first moved aside itself, to `launcher.log.1.moved-{unix
// time}-{pid}-{n}`. A failed rename is not tried again before another
// kLauncherLogRotateBytes have been written.
void rotate(const std::filesystem::path& path) {
  std::filesystem::path older = path;
  older += kRotatedLogSuffix;
  std::error_code ec;
  std::filesystem::rename(path, older, ec);
  if (!ec) return;
  std::error_code look;
  const auto type = platform::entry_type(older, look);
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular ||
      type == std::filesystem::file_type::symlink || type == std::filesystem::file_type::none) {
    return;
  }
  static std::atomic<unsigned> counter{0};
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path moved = older;
  moved += fmt::format(".moved-{}-{}-{}", seconds, platform::current_process_id(), counter.fetch_add(1));
  std::filesystem::rename(older, moved, ec);
  if (!ec) std::filesystem::rename(path, older, ec);
}

// Under the log's lock: the path for the environment as it stands; another
// path lets the open file go.
void refresh_path(OpenLog& log) {
  const std::uint64_t generation = platform::environment_generation();
  if (log.path_known && log.generation == generation) return;
  std::filesystem::path path = config_dir_path() / kLauncherLogFile;
  if (!log.path_known || path.native() != log.path.native()) log.file.reset();
  log.path = std::move(path);
  log.generation = generation;
  log.path_known = true;
}

Status append_log_bytes(std::string_view bytes) {
  OpenLog& log = open_log();
  std::shared_ptr<platform::AppendOnlyFile> seen;
  {
    std::lock_guard lock(log.mutex);
    refresh_path(log);
    if (log.file && !passes_limit(log.size, bytes.size())) {
      seen = log.file;
      log.size += bytes.size();
    }
  }
  if (seen && seen->is_where_opened() && seen->append(bytes)) return {};

  // The file seen is gone from its name, could not be written or is full:
  // opened again (unless another thread did so meanwhile), the full one
  // moved aside first.
  std::lock_guard lock(log.mutex);
  refresh_path(log);
  // A full file still at its name is moved aside without measuring it again:
  // lines other threads counted in may not have reached it yet, and its size
  // on disk would let it grow past the limit.
  bool full = false;
  if (log.file && log.file == seen) {
    log.file.reset();
  } else if (log.file && passes_limit(log.size, bytes.size())) {
    full = log.file->is_where_opened();
    log.file.reset();
  }
  if (log.file) {
    TRY(log.file->append(bytes));
    log.size += bytes.size();
    return {};
  }
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  const std::filesystem::path at = *dir / kLauncherLogFile;
  // A log that is not this user's own file of one name is moved aside first:
  // lines appended to it would go where another user reads them.
  TRY(set_aside_foreign_file(at));
  // At the first line of the process as after every reopen: a log that this
  // line would take past the limit is moved aside first. The new file is
  // empty; after a failed rename the old one is counted anew from here.
  std::uint64_t size = full ? 0 : size_at(at);
  if (full || passes_limit(size, bytes.size())) {
    rotate(at);
    size = 0;
  }
  auto file = platform::AppendOnlyFile::open(at);
  if (!file) return std::unexpected(std::move(file.error()));
  log.file = std::make_shared<platform::AppendOnlyFile>(std::move(*file));
  log.size = size;
  TRY(log.file->append(bytes));
  log.size += bytes.size();
  return {};
}

// The gathered lines of a batch past which they are written.
constexpr std::size_t kBatchBytes = std::size_t{64} << 10;

// `line` is one line without its "\n".
void emit_event(std::string_view line) {
  if (auto* sink = event_sink.load(std::memory_order_acquire)) {
    try {
      sink->emit_log(line);
    } catch (...) {
      // A failed emit is ignored like every other output.
    }
  }
}

// `bytes` is one or more lines, each followed by its "\n".
void write_to_files(std::string_view bytes) {
  platform::write_to_stderr(bytes);
  (void)append_log_bytes(bytes);
}

// A line (what `out` holds from `from` on) longer than kMaxLogLineBytes is
// cut, at the start of a character, so that with the mark of the cut it is
// as long as that.
void cap_line(std::string& out, std::size_t from = 0) {
  const std::size_t size = out.size() - from;
  if (size <= kMaxLogLineBytes) return;
  const std::string mark = fmt::format("\u2026 ({} bytes)", size);
  std::size_t cut = kMaxLogLineBytes - mark.size();
  while (cut > 0 && (static_cast<unsigned char>(out[from + cut]) & 0xC0) == 0x80) --cut;
  out.resize(from + cut);
  out += mark;
}

// The line as log_line_owned writes it: the secrets of live scopes masked,
// escaped, prefixed, cut to its cap (after the masking, so that a cut never
// leaves a secret's start unmasked) and ended.
void make_line(std::string& text) {
  mask_scoped_secrets(text);
  if (base::has_control_chars(text)) text = base::escape_controls(text);
  if (!text.starts_with('[')) text.insert(0, kDefaultPrefix);
  cap_line(text);
  text += '\n';
}

// The text that `out` holds from `from` on made into its line there, as
// make_line makes it from a text of its own: a held secret masked, escaped
// (a text without control characters, the common case, is only looked at),
// prefixed, cut to its cap and ended. `prefixed`: the default prefix was
// put in front of the text already (it is never masked).
void finish_line(std::string& out, std::size_t from, bool prefixed = false) {
  if (secret_texts_held()) {
    std::string text = out.substr(from + (prefixed ? kDefaultPrefix.size() : 0));
    out.resize(from);
    make_line(text);
    out += text;
    return;
  }
  const std::string_view text = std::string_view(out).substr(from);
  if (base::has_control_chars(text)) {
    std::string escaped = base::escape_controls(text);
    out.resize(from);
    out += escaped;
  }
  if (out.size() == from || out[from] != '[') out.insert(from, kDefaultPrefix);
  cap_line(out, from);
  out += '\n';
}

// The formatted text appended to `out` and made into its line there. A
// format that begins with plain text tells the prefix before formatting.
void append_line(std::string& out, fmt::string_view format, fmt::format_args args) {
  const std::size_t from = out.size();
  const char first = format.size() > 0 ? format[0] : '{';
  const bool prefixed = first != '[' && first != '{';
  if (prefixed) out += kDefaultPrefix;
  fmt::vformat_to(std::back_inserter(out), format, args);
  finish_line(out, from, prefixed);
}

}  // namespace

// `bytes` is the line followed by its "\n": into this thread's batch while a
// scope holds one, else out to every output.
void deliver_line(std::string_view bytes) noexcept {
  if (thread_batch != nullptr) {
    thread_batch->add_made(bytes);
    return;
  }
  write_to_files(bytes);
  emit_event(bytes.substr(0, bytes.size() - 1));
}

void close_launcher_log() noexcept {
  OpenLog& log = open_log();
  std::lock_guard lock(log.mutex);
  log.file.reset();
}

void log_line(std::string_view text) noexcept {
  try {
    if (secret_texts_held() || text.size() > kMaxLogLineBytes) {
      log_line_owned(std::string(text));
      return;
    }
    std::string bytes;
    if (!text.starts_with('[')) bytes = kDefaultPrefix;
    bytes.reserve(bytes.size() + text.size() + 1);
    base::append_escaping_controls(bytes, text);
    cap_line(bytes);
    bytes += '\n';
    deliver_line(bytes);
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
  }
}

void log_line_owned(std::string text) noexcept {
  try {
    make_line(text);
    deliver_line(text);
  } catch (...) {
    // As in log_line.
  }
}

void detail::log_formatted(fmt::string_view format, fmt::format_args args) noexcept {
  if (thread_batch != nullptr) {
    thread_batch->add_formatted(format, args);
    return;
  }
  try {
    std::string line;
    line.reserve(256);
    append_line(line, format, args);
    deliver_line(line);
  } catch (...) {
    // As in log_line.
  }
}

std::string& detail::open_line(std::string& own, std::size_t& from) noexcept {
  if (thread_batch != nullptr) {
    from = thread_batch->bytes_.size();
    return thread_batch->bytes_;
  }
  from = 0;
  return own;
}

void detail::close_line(std::string& out, std::size_t from, bool written) noexcept {
  if (thread_batch != nullptr && &out == &thread_batch->bytes_) {
    thread_batch->end_written(from, written);
    return;
  }
  if (!written) return;
  try {
    finish_line(out, from);
    deliver_line(out);
  } catch (...) {
    // As in log_line.
  }
}

void LogBatch::add(std::string text) noexcept {
  try {
    make_line(text);
  } catch (...) {
    // As in log_line.
    return;
  }
  add_made(text);
}

void LogBatch::add_formatted(fmt::string_view format, fmt::format_args args) noexcept {
  const std::size_t from = bytes_.size();
  try {
    append_line(bytes_, format, args);
  } catch (...) {
    // As in log_line; what was appended of the line goes.
    bytes_.resize(from);
    return;
  }
  emit_event(std::string_view(bytes_).substr(from, bytes_.size() - from - 1));
  if (bytes_.size() >= kBatchBytes) flush();
}

void LogBatch::end_written(std::size_t from, bool written) noexcept {
  try {
    if (written) {
      finish_line(bytes_, from);
    } else {
      bytes_.resize(from);
    }
  } catch (...) {
    // As in log_line; what was appended of the line goes.
    bytes_.resize(from);
    return;
  }
  if (!written) return;
  emit_event(std::string_view(bytes_).substr(from, bytes_.size() - from - 1));
  if (bytes_.size() >= kBatchBytes) flush();
}

void LogBatch::add_made(std::string_view line) noexcept {
  try {
    // The event goes now, so that the console shows the lines as they come.
    emit_event(line.substr(0, line.size() - 1));
    bytes_ += line;
  } catch (...) {
    // As in log_line.
  }
  if (bytes_.size() >= kBatchBytes) flush();
}

std::string LogBatch::take() noexcept { return std::exchange(bytes_, {}); }

void LogBatch::add_taken(std::string lines) noexcept {
  try {
    if (bytes_.empty()) {
      bytes_ = std::move(lines);
    } else {
      bytes_ += lines;
    }
  } catch (...) {
    // As in log_line.
  }
  if (bytes_.size() >= kBatchBytes) flush();
}

LogBatchScope::LogBatchScope(LogBatch& batch) noexcept : previous_(thread_batch) { thread_batch = &batch; }

LogBatchScope::~LogBatchScope() { thread_batch = previous_; }

void LogBatch::flush() noexcept {
  if (bytes_.empty()) return;
  try {
    write_to_files(bytes_);
  } catch (...) {
    // As in log_line.
  }
  bytes_.clear();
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
      if (event_sink.compare_exchange_strong(none, holder->get(), std::memory_order_acq_rel)) {
        event_sink_holder.store(holder, std::memory_order_release);
      } else {
        delete holder;
      }
    }
    (void)config_dir();
  } catch (...) {
    // Nothing of logging's set-up may fail its caller.
  }
}

}  // namespace tessary::core
