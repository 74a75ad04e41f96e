#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "base/error.hpp"

namespace tessary::core {

// The size past which `launcher.log` is moved aside and started anew.
inline constexpr std::uint64_t kLauncherLogRotateBytes = std::uint64_t{16} << 20;
// What the moved-aside log's name adds to `launcher.log`.
inline constexpr std::string_view kRotatedLogSuffix = ".1";
// The longest line the log writes, its "\n" not counted: a longer one is cut
// and ends in "… ({n} bytes)", n its whole length.
inline constexpr std::size_t kMaxLogLineBytes = std::size_t{64} << 10;

// The launcher's one logging function. Each line goes to standard error, is
// appended to `launcher.log` in the configuration folder (one write of the
// line and its "\n"; the file is kept open and opened again, made anew, once
// it was deleted, renamed or replaced, or the configuration folder moved;
// before it is opened, a file there that is not this user's own, of one name,
// is moved aside (set_aside_foreign_file, config_store.hpp);
// a line that would take it past kLauncherLogRotateBytes first moves it to
// `launcher.log.1`, replacing an older one (what a file cannot replace, a
// folder, is moved aside itself first), and starts a new file, at the
// first line of the process as later on),
// and, once the host has set its event sink, to that sink. A line that does
// not begin with '[' gets the prefix "[launcher.service] ". Control characters
// in the text are escaped (base/text_escape.hpp), so that no value written
// into a line can end it or forge another one. While a request that carries
// a password or token is handled, that secret's text is masked wherever it
// appears in a line (SecretTextScope, secret_mask.hpp). Then a line longer
// than kMaxLogLineBytes is cut to it, the masking done before the cut.
//
// Logging never fails and never throws: each output is tried on its own and
// its failure ignored. A line (or a batch of lines) is written with one call
// per output, so lines of concurrent callers never mix inside a line in the
// file, and standard error takes each write whole before the next one
// (platform::write_to_stderr), a pipe that fills up included.
// Callers keep secrets out of the text (see secret_mask.hpp).

// Where log lines go as events once the host is up ("launcher://log").
class LogEventSink {
 public:
  virtual ~LogEventSink() = default;
  // Called from any thread that logs; must not log itself.
  virtual void emit_log(std::string_view line) = 0;
};

void log_line(std::string_view text) noexcept;
void log_line_owned(std::string text) noexcept;

namespace detail {
void log_formatted(fmt::string_view format, fmt::format_args args) noexcept;
// Where log_written's line is written: the batch of the thread's scope, or
// `own`; `from` tells where the line begins.
std::string& open_line(std::string& own, std::size_t& from) noexcept;
// The text written there since made into its line and logged (or dropped
// when `written` is false).
void close_line(std::string& out, std::size_t from, bool written) noexcept;
}  // namespace detail

// log_line_owned(fmt::format(format, args...)), the line made in place: in
// the batch of the thread's LogBatchScope when one lives, else in a text of
// its own.
template <typename... Args>
void log_format(fmt::format_string<Args...> format, Args&&... args) noexcept {
  detail::log_formatted(format, fmt::make_format_args(args...));
}

// The line whose text `write(std::string& out)` appends to `out`, logged as
// log_line_owned logs that text: written straight into the batch of the
// thread's LogBatchScope when one lives (the text escaped, prefixed and cut
// where it stands), else into a text of its own. For the lines of a file
// that many files log, written with appends or compiled formats. `write`
// must not log.
template <typename Write>
void log_written(Write&& write) noexcept {
  std::string own;
  std::size_t from = 0;
  std::string& out = detail::open_line(own, from);
  bool written = false;
  try {
    write(out);
    written = true;
  } catch (...) {
    // As every failure of logging: the line is lost.
  }
  detail::close_line(out, from, written);
}

// Lines of one caller written together: each is made as log_line_owned makes
// it and goes as its own event, but standard error and `launcher.log` take
// the gathered lines with one write each, in the order they were added, once
// they pass a size, at flush and when the batch goes. For a run of many lines
// in a row (the cleanup's decisions); lines of other callers may come before
// the batch's in the outputs, never inside one of its lines. The caller
// flushes before a step that the lines so far should be on record for.
class LogBatch {
 public:
  LogBatch() = default;
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;
  ~LogBatch() { flush(); }

  void add(std::string text) noexcept;
  // add(fmt::format(format, args...)), the line made where the batch gathers
  // its lines.
  template <typename... Args>
  void add_format(fmt::format_string<Args...> format, Args&&... args) noexcept {
    add_formatted(format, fmt::make_format_args(args...));
  }
  void add_formatted(fmt::string_view format, fmt::format_args args) noexcept;
  // add(text) for the text that `write(std::string& out)` appends to `out`,
  // written straight into the batch (see log_written).
  template <typename Write>
  void add_written(Write&& write) noexcept {
    const std::size_t from = bytes_.size();
    bool written = false;
    try {
      write(bytes_);
      written = true;
    } catch (...) {
      // As in log_written.
    }
    end_written(from, written);
  }
  void flush() noexcept;

  // For a thread that has another write its lines: the lines gathered and
  // not yet written, taken out (their events went when they were added), and
  // on the other side those lines added behind this batch's own, to be
  // written with them.
  std::string take() noexcept;
  void add_taken(std::string lines) noexcept;

 private:
  friend void deliver_line(std::string_view) noexcept;
  // `line` as make_line made it, its "\n" at the end.
  void add_made(std::string_view line) noexcept;
  friend std::string& detail::open_line(std::string&, std::size_t&) noexcept;
  friend void detail::close_line(std::string&, std::size_t, bool) noexcept;
  // The line made from bytes_ past `from` (what the caller appended there;
  // dropped when not `written`), its event emitted; the batch written once
  // it passes its size.
  void end_written(std::size_t from, bool written) noexcept;

  std::string bytes_;
};

// While it lives, the lines that log_line and log_line_owned log on this
// thread go into `batch` (as LogBatch::add puts them) instead of out one by
// one; other threads' lines are not touched. For a thread that logs a burst
// and can say when it is about to wait (the sync's reports): it flushes the
// batch before it waits, so its lines are on record whenever it is idle.
// Scopes nest: an inner one gives the outer batch back when it ends. The
// batch outlives its scope.
class LogBatchScope {
 public:
  explicit LogBatchScope(LogBatch& batch) noexcept;
  LogBatchScope(const LogBatchScope&) = delete;
  LogBatchScope& operator=(const LogBatchScope&) = delete;
  ~LogBatchScope();

 private:
  LogBatch* previous_;
};

// Appends the line and "\n" to `launcher.log`: the configuration folder's
// error, "failed to open {path}", or the write's error.
Status append_launcher_log(std::string_view line);

// Closes the kept `launcher.log`; the next line opens it again. For code that
// removes the configuration folder it logged to: Windows deletes no file that
// is open without delete sharing.
void close_launcher_log() noexcept;

// Sets the event sink, once for the process (a later call keeps the first
// sink), and makes sure the configuration folder exists. Lines logged before
// are not emitted later.
void init_logging(std::shared_ptr<LogEventSink> sink) noexcept;

}  // namespace tessary::core
