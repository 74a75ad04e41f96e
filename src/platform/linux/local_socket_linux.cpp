/*
 * Connects to a Unix stream socket and hands it back behind the `LocalSocket` interface, but only
 * if both the socket file and the peer process carry the caller's effective uid. The file is
 * checked before connecting and the peer's credentials after it. Sending blocks under the limit
 * set on the descriptor, while receiving follows a deadline given with each call.
 */
#include <fmt/core.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/local_socket.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

namespace {

class UnixSocket final : public LocalSocket {
 public:
  explicit UnixSocket(int fd) : fd_(fd) {}
  ~UnixSocket() override { close(fd_); }
  UnixSocket(const UnixSocket&) = delete;
  UnixSocket& operator=(const UnixSocket&) = delete;

  Status send_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE here; with it the call fails
      // with EPIPE, which is returned as an error. A send may take only part of the bytes, hence
      // the loop.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_os_error());
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Returns after the first successful receive, which may hold fewer than `length` bytes; for a
  // non-zero `length`, 0 means the peer has closed its side.
  Result<std::size_t> receive(char* buffer, std::size_t length,
                              std::chrono::steady_clock::time_point deadline) override {
    while (true) {
      // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as timed out.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail("timed out waiting for the peer");
      pollfd readable{fd_, POLLIN, 0};
      // poll takes an int, so a far deadline is waited for in slices: 150 s becomes 60, 60 and 30
      // s.
      const int ready = poll(&readable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
      if (ready < 0 && errno != EINTR) return std::unexpected(last_os_error());
      if (ready <= 0) continue;
      // Never blocks, even if the data poll reported is gone by now; the loop then waits again
      // under the deadline.
      const ssize_t n = ::recv(fd_, buffer, length, MSG_DONTWAIT);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(last_os_error());
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<LocalSocket>> connect_own_local_socket(const std::filesystem::path& path,
                                                              std::chrono::milliseconds receive_limit) {
  const std::string& text = path.native();
  sockaddr_un address{};
  // The path must leave room for the terminating zero that the zeroed `address` supplies: with the
  // 108 bytes of `sun_path` on Linux, 107 is the longest.
  if (text.empty() || text.size() >= sizeof(address.sun_path) || text.find('\0') != std::string::npos) {
    return fail(fmt::format("not a usable socket path: {}", text));
  }
  struct stat info {};
  if (lstat(text.c_str(), &info) != 0) return std::unexpected(last_os_error());
  if (!S_ISSOCK(info.st_mode)) return fail(fmt::format("{} is not a socket", text));
  const uid_t me = geteuid();
  if (info.st_uid != me) return fail(fmt::format("{} belongs to another user (uid {})", text, info.st_uid));

  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_os_error());
  // Owns the descriptor from here on, so each early return below closes it.
  auto socket_object = std::make_unique<UnixSocket>(fd);
  // The limits are set before connecting: a listener whose queue is full
  // would otherwise keep connect() waiting for good.
  const auto ms = receive_limit.count() < 1 ? 1 : receive_limit.count();
  // 1500 ms becomes 1 s and 500000 us. A zero timeval would mean no limit at all, which is why
  // `ms` is at least 1.
  timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0) return std::unexpected(last_os_error());
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) return std::unexpected(last_os_error());
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.data(), text.size());
  while (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(fmt::format("timed out connecting to {}", text));
    return std::unexpected(last_os_error());
  }
  ucred peer{};
  socklen_t peer_size = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0) return std::unexpected(last_os_error());
  if (peer.uid != me) return fail(fmt::format("the process behind {} runs as another user (uid {})", text, peer.uid));
  return std::unique_ptr<LocalSocket>(std::move(socket_object));
}

}  // namespace tessary::platform
