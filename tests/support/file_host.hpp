#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/fake_http_server.hpp"

namespace tessary::testing {

// Holds the replies of a path after their first bytes (FileFaults'
// `stall_after`), each until the test opens its gate: one gate per request,
// numbered in the order the requests came. A gate never opened lets its reply
// go after a minute, so that a failed test cannot hang.
class ReplyGates {
 public:
  void open(std::size_t request);
  void open_all();
  // Called by the reply of request `request` once its first bytes went out.
  bool hold(std::size_t request);
  // Waits until `count` replies are held (their first bytes sent); false on time-out.
  bool wait_held(std::size_t count, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::size_t> opened_;
  bool all_open_ = false;
  std::size_t held_ = 0;
};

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
  // Holds every reply of the path after its first `after_bytes` bytes until
  // the test opens its gate (in place of the path's faults, until they are set again).
  std::shared_ptr<ReplyGates> hold(const std::string& path, std::size_t after_bytes);

  std::string url(std::string_view path) const { return server_.url(path); }
  std::size_t requests_for(const std::string& path) const;
  std::size_t total_requests() const { return server_.request_count(); }
  FakeHttpServer& server() { return server_; }

 private:
  struct Entry {
    std::string bytes;
    FileFaults faults;
    std::size_t served = 0;
    std::shared_ptr<ReplyGates> gates{};
  };
  ScriptedReply reply_for(const std::string& path);

  // What the server's handlers use is declared before the server, so that
  // it outlives the server's threads: the server stops first.
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  FakeHttpServer server_{FakeHttpServer::Connections::KeepAlive};
};

}  // namespace tessary::testing
