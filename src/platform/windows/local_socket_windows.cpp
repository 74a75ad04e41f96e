/*
 * Connects to a named pipe as a client, checks who serves it and wraps it as a socket with time
 * limits. connect_own_local_socket retries while the pipe is busy and gives out a NamedPipe only
 * after the identity check, so nothing is sent to another user's server. From then on send_all and
 * receive both go through transfer, which runs one overlapped operation at a time. They share one
 * event, so two calls must not run at once on the same object.
 */
#include <fmt/core.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "base/path_text.hpp"
#include "platform/local_socket.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/user_identity.hpp"
#include "platform/windows/wide_text.hpp"

// On Windows the local peers (the Discord client among them) listen on named
// pipes, "\\.\pipe\{name}": the path names the pipe. A pipe is ours when the
// process that serves it runs as the user this process runs as.

namespace tessary::platform {

namespace {

constexpr std::wstring_view kPipePrefix = LR"(\\.\pipe\)";

// The bare prefix is refused, since a name has to follow it. Letter case does not matter:
// \\.\PIPE\x passes as well.
bool is_pipe_name(const std::wstring& name) {
  if (name.size() <= kPipePrefix.size()) return false;
  return std::equal(kPipePrefix.begin(), kPipePrefix.end(), name.begin(),
                    [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// Rounded up, so that 0.3 ms left still waits 1 ms instead of none; a deadline already passed
// gives 0. The cap keeps a very long wait from becoming INFINITE (0xffffffff).
DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), 0x7fffffff));
}

class NamedPipe final : public LocalSocket {
 public:
  // A failure to create the event is not seen here; the first transfer reports it.
  NamedPipe(windows_io::UniqueHandle pipe, std::chrono::milliseconds send_limit)
      : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), send_limit_(send_limit) {}

  Status send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // The limit starts anew for each piece of at most 1 MiB, so it bounds how long the peer may
      // stall, not the whole send. 2.5 MiB takes at least three rounds, each with its own
      // deadline.
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 20));
      const auto deadline = std::chrono::steady_clock::now() + send_limit_;
      DWORD n = 0;
      if (auto done = transfer(true, const_cast<char*>(bytes.data()), piece, deadline, n); !done) {
        return std::unexpected(std::move(done.error()));
      }
      // transfer reports a write that timed out as success with 0 bytes. One that was cancelled
      // after moving some bytes goes on with the rest.
      if (n == 0) return fail("timed out sending to the peer");
      bytes.remove_prefix(n);
    }
    return {};
  }

  // May return fewer bytes than asked for; 0 for a non-zero length can mean that the peer closed.
  // A deadline already passed fails before any read, even if bytes are waiting.
  Result<std::size_t> receive(char* buffer, std::size_t length,
                              std::chrono::steady_clock::time_point deadline) override {
    if (std::chrono::steady_clock::now() >= deadline) return fail("timed out waiting for the peer");
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length, DWORD{1} << 20));
    TRY(transfer(false, buffer, piece, deadline, n));
    return static_cast<std::size_t>(n);
  }

 private:
  // One overlapped read or write, waited for until the deadline and
  // cancelled after it. A peer that closed reads as the end (0 bytes).
  Status transfer(bool write, char* buffer, DWORD length, std::chrono::steady_clock::time_point deadline, DWORD& n) {
    if (!event_.valid()) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
    OVERLAPPED io{};
    io.hEvent = event_.get();
    ResetEvent(event_.get());
    const BOOL started = write ? WriteFile(pipe_.get(), buffer, length, nullptr, &io)
                               : ReadFile(pipe_.get(), buffer, length, nullptr, &io);
    // An operation that finished at once takes the same path as a pending one: its event is set,
    // so the wait returns immediately and the count is fetched below.
    if (!started && GetLastError() != ERROR_IO_PENDING) return finished(write, GetLastError(), n);
    if (WaitForSingleObject(event_.get(), milliseconds_until(deadline)) != WAIT_OBJECT_0) {
      // The system may use io and the buffer until the operation has really ended, and io lives on
      // this stack frame. So the result is waited for (TRUE) after the cancel, before returning.
      CancelIoEx(pipe_.get(), &io);
      // Whatever came before the cancel still counts.
      if (!GetOverlappedResult(pipe_.get(), &io, &n, TRUE) || n == 0) {
        n = 0;
        if (write) return {};
        return fail("timed out waiting for the peer");
      }
      return {};
    }
    if (!GetOverlappedResult(pipe_.get(), &io, &n, FALSE)) return finished(write, GetLastError(), n);
    return {};
  }

  // Only a read takes a closed pipe as the end. For a write it stays an error, because the bytes
  // were not delivered.
  static Status finished(bool write, DWORD err, DWORD& n) {
    if (!write && (err == ERROR_BROKEN_PIPE || err == ERROR_PIPE_NOT_CONNECTED)) {
      n = 0;
      return {};
    }
    return std::unexpected(os_error(static_cast<int>(err)));
  }

  windows_io::UniqueHandle pipe_;
  windows_io::UniqueHandle event_;
  std::chrono::milliseconds send_limit_;
};

}  // namespace

Result<std::unique_ptr<LocalSocket>> connect_own_local_socket(const std::filesystem::path& path,
                                                              std::chrono::milliseconds receive_limit) {
  const std::wstring name = windows_io::wide_path(path);
  const std::string text = base::utf8_of(path);
  // CreateFileW stops at a null character, so a name with one inside would open a different pipe
  // from the one named here.
  if (!is_pipe_name(name) || name.find(L'\0') != std::wstring::npos) {
    return fail(fmt::format("not a usable pipe name: {}", text));
  }
  // A limit of zero or less becomes 1 ms. The value bounds connecting and later serves as the send
  // limit; receive gets its deadline from its caller.
  const auto limit = std::max(receive_limit, std::chrono::milliseconds(1));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  windows_io::UniqueHandle pipe;
  for (;;) {
    // The server may learn who connects, never act as this user.
    pipe.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe.valid()) break;
    if (GetLastError() != ERROR_PIPE_BUSY) return std::unexpected(last_os_error());
    // Every instance is taken: wait for one to come free, as long as allowed.
    const DWORD left = milliseconds_until(deadline);
    // Zero is caught first because WaitNamedPipeW takes it as the pipe's default wait. A
    // successful wait reserves nothing: another client may take the instance, so the loop opens
    // again.
    if (left == 0 || !WaitNamedPipeW(name.c_str(), left)) {
      return fail(fmt::format("timed out connecting to {}", text));
    }
  }
  ULONG server = 0;
  // The open handle is asked, not the name, so the answer is about the server of this very
  // connection.
  if (!GetNamedPipeServerProcessId(pipe.get(), &server)) {
    return fail(fmt::format("the process behind {} cannot be asked who it runs as", text), last_os_error());
  }
  const windows_io::Sid user = windows_io::process_user_sid(server);
  if (user.empty()) return fail(fmt::format("the process behind {} cannot be asked who it runs as", text));
  if (!windows_io::same_sid(user, windows_io::current_user_sid())) {
    return fail(fmt::format("the process behind {} runs as another user ({})", text, windows_io::user_number(user)));
  }
  return std::unique_ptr<LocalSocket>(std::make_unique<NamedPipe>(std::move(pipe), limit));
}

}  // namespace tessary::platform
