#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/fake_http_server.hpp"

namespace tessary::testing {

// What a file host does wrong for one path.
struct FileFaults {
  // Every request is answered with this status (and a short text body).
  std::optional<int> status{};
  // The first K requests get `fail_status`, the later ones the file.
  int fail_first = 0;
  int fail_status = 503;
  // The body stops after N bytes for `stall_for`, then the rest follows.
  std::optional<std::size_t> stall_after{};
  std::chrono::milliseconds stall_for = std::chrono::hours(1);
  // The whole length is announced, the connection dropped after N bytes.
  std::optional<std::size_t> truncate_after{};
  // The byte at this offset is sent with its bits flipped.
  std::optional<std::size_t> flip_byte{};
  // This Content-Length is announced whatever the body's length.
  std::optional<std::uint64_t> claimed_length{};
  // A redirect to a file:// URL instead of the file.
  bool redirect_to_file = false;
  // Waits this long before answering.
  std::chrono::milliseconds delay{0};
  // The file's bytes sent over and over, a body that does not end (bounded at 1 GiB).
  bool endless = false;
};

// A loopback file host (cpp-httplib) serving files by path, each with faults
// of its own, and counting the requests per path.
class FileHost {
 public:
  FileHost() = default;
  FileHost(const FileHost&) = delete;
  FileHost& operator=(const FileHost&) = delete;

  // Serves the bytes at GET `path` (replacing what was there) and gives its URL.
  std::string put(const std::string& path, std::string bytes, FileFaults faults = {});
  void set_faults(const std::string& path, FileFaults faults);

  std::string url(std::string_view path) const { return server_.url(path); }
  std::size_t requests_for(const std::string& path) const;
  std::size_t total_requests() const { return server_.request_count(); }
  FakeHttpServer& server() { return server_; }

 private:
  struct Entry {
    std::string bytes;
    FileFaults faults;
    std::size_t served = 0;
  };
  ScriptedReply reply_for(const std::string& path);

  FakeHttpServer server_{FakeHttpServer::Connections::KeepAlive};
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace tessary::testing
