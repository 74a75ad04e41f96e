#include <fmt/core.h>
#include <windows.h>

#include "platform/game_process.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/process_start.hpp"

namespace tessary::platform {

namespace {

class WindowsPipeReader final : public PipeReader {
 public:
  explicit WindowsPipeReader(windows_io::UniqueHandle pipe) : pipe_(std::move(pipe)) {}
  Result<std::size_t> read(char* buffer, std::size_t length) override {
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length, DWORD{1} << 30));
    if (ReadFile(pipe_.get(), buffer, piece, &n, nullptr)) return static_cast<std::size_t>(n);
    // Every write end closed: the end of the stream.
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return std::unexpected(last_os_error());
  }

 private:
  windows_io::UniqueHandle pipe_;
};

class WindowsWaitedProcess final : public WaitedProcess {
 public:
  WindowsWaitedProcess(windows_io::UniqueHandle process, DWORD pid) : process_(std::move(process)), pid_(pid) {}
  int pid() const override { return static_cast<int>(pid_); }
  Result<ExitStatus> wait() override {
    // Once waited for, the handle is let go, as a reaped child is.
    if (!process_.valid()) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
    if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) return std::unexpected(last_os_error());
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return std::unexpected(last_os_error());
    process_.reset();
    return ExitStatus{true, static_cast<int>(code), false};
  }

 private:
  windows_io::UniqueHandle process_;
  DWORD pid_;
};

}  // namespace

// A Windows process always ends with a 32-bit exit code; one that reads as
// negative (an exception's status, such as 0xc0000005) is written in hexadecimal.
std::string exit_status_text(const ExitStatus& status) {
  if (!status.exited) return fmt::format("signal: {}", status.code);
  if (status.code < 0) return fmt::format("exit code: 0x{:x}", static_cast<std::uint32_t>(status.code));
  return fmt::format("exit code: {}", status.code);
}

// The game runs in no job of the launcher's: it goes on when the launcher ends.
Result<PipedProcess> spawn_piped(const ProcessCommand& command, const std::filesystem::path& working_dir) {
  windows_io::UniqueHandle out_read, out_write, err_read, err_write;
  if (const DWORD e = windows_io::open_child_pipe(out_read, out_write); e != 0) {
    return std::unexpected(os_error(static_cast<int>(e)));
  }
  if (const DWORD e = windows_io::open_child_pipe(err_read, err_write); e != 0) {
    return std::unexpected(os_error(static_cast<int>(e)));
  }
  const windows_io::UniqueHandle null_input = windows_io::open_null_input();
  if (!null_input.valid()) return std::unexpected(last_os_error());
  windows_io::StartOptions options;
  options.standard_input = null_input.get();
  options.standard_output = out_write.get();
  options.standard_error = err_write.get();
  options.working_dir = working_dir;
  // A console program (java.exe) would otherwise open a console window.
  options.flags = CREATE_NO_WINDOW;
  auto started = TRY(windows_io::start_process(command, options));
  // Only the child holds the write ends now, so the pipes end when it does.
  out_write.reset();
  err_write.reset();
  return PipedProcess{std::make_unique<WindowsWaitedProcess>(std::move(started.process), started.pid),
                      std::make_unique<WindowsPipeReader>(std::move(out_read)),
                      std::make_unique<WindowsPipeReader>(std::move(err_read))};
}

}  // namespace tessary::platform
