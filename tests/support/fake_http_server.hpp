#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace tessary::testing {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// One request as the fake peer received it.
struct RecordedRequest {
  std::string method;
  // The path without the query, percent-decoded.
  std::string path;
  // The raw request target: path and query as sent.
  std::string target;
  // Query parameters, decoded.
  std::multimap<std::string, std::string> query;
  HeaderPairs headers;
  std::string body;
  // The client's port: requests on one connection share it.
  int remote_port = 0;

  // The first header of that name (ASCII case ignored), if any.
  std::optional<std::string> header(std::string_view name) const;
  // The first query parameter of that name, if any.
  std::optional<std::string> param(std::string_view name) const;
};

// A scripted reply. Defaults: 200, no headers, empty body, sent at once.
struct ScriptedReply {
  int status = 200;
  HeaderPairs headers{};
  std::string body{};
  // Waits this long before the head is sent.
  std::chrono::milliseconds delay{0};
  // When set, the body is sent chunked: this many bytes, then nothing for
  // `stall_for` (or until the server stops), then the rest.
  std::optional<std::size_t> stall_after{};
  std::chrono::milliseconds stall_for = std::chrono::hours(1);
  // When set, the stall lasts until this returns (in place of `stall_for`);
  // false drops the connection.
  std::function<bool()> stall_until{};
  // When set, the reply announces the whole body's length but the connection
  // is dropped after this many bytes.
  std::optional<std::size_t> cut_after{};
  // When set, the reply announces this Content-Length whatever the body's
  // length is, sends the body and then closes the connection.
  std::optional<std::uint64_t> claimed_length{};
  // When set, the body is sent chunked one byte at a time, this long apart.
  std::optional<std::chrono::milliseconds> trickle_every{};
  // When set, the body is sent chunked over and over, a reply that does not
  // end until the client leaves or this many bytes went out (the bound).
  std::optional<std::uint64_t> repeat_up_to{};

  static ScriptedReply json(std::string body, int status = 200);
  static ScriptedReply text(std::string body, int status = 200);
  static ScriptedReply bytes(std::string body, int status = 200);
  // A redirect to `location` (a path of this server or any URL).
  static ScriptedReply redirect(std::string location, int status = 302);

  ScriptedReply with_header(std::string name, std::string value) &&;
  ScriptedReply with_delay(std::chrono::milliseconds wait) &&;
  ScriptedReply with_stall(std::size_t after_bytes, std::chrono::milliseconds wait = std::chrono::hours(1)) &&;
  ScriptedReply with_cut(std::size_t after_bytes) &&;
  ScriptedReply with_claimed_length(std::uint64_t length) &&;
  ScriptedReply with_trickle(std::chrono::milliseconds every) &&;
  ScriptedReply with_repeat_up_to(std::uint64_t bytes) &&;
};

// A fake HTTP peer on 127.0.0.1 with a free port, serving on its own threads
// from construction until destruction (which stops and joins them, waking any
// delayed or stalled reply). Replies are scripted per method and exact path
// (the query is not matched; HEAD falls back to the GET script); a request
// without a script gets a 404. Every request is recorded before it is answered.
class FakeHttpServer {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

  // By default every reply closes its connection, so the server stops at once.
  // With KeepAlive, connections stay open for further requests; stopping then
  // waits up to a second for each one the client still holds idle (destroy the
  // client first to avoid that).
  enum class Connections { CloseAfterReply, KeepAlive };

  explicit FakeHttpServer(Connections connections = Connections::CloseAfterReply);
  // An HTTPS peer showing the certificate (PEM files); its URLs are https.
  struct Tls {
    std::string cert_file;
    std::string key_file;
  };
  FakeHttpServer(Connections connections, const Tls &tls);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer &) = delete;
  FakeHttpServer &operator=(const FakeHttpServer &) = delete;

  // Queues a reply for METHOD PATH. Requests take the queued replies in turn;
  // the last one then answers every further request.
  FakeHttpServer &on(std::string method, std::string path, ScriptedReply reply);
  // Answers METHOD PATH by calling the handler (on a server thread); replaces
  // any queued replies.
  FakeHttpServer &on(std::string method, std::string path, Handler handler);

  int port() const { return port_; }
  // "http://127.0.0.1:{port}" (https for a TLS peer) followed by the path.
  std::string url(std::string_view path) const;

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least `count` requests have arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Route {
    std::vector<ScriptedReply> replies;
    std::size_t next = 0;
    Handler handler;
  };

  FakeHttpServer(Connections connections, std::unique_ptr<httplib::Server> server, std::string scheme);
  std::optional<ScriptedReply> scripted_reply(const RecordedRequest &request);
  // Waits the duration or until the server stops; false when it stopped.
  bool pause(std::chrono::milliseconds duration);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> requests_;
};

// An http URL on 127.0.0.1 where nothing listens (the port was just free).
std::string refused_url(std::string_view path);

}  // namespace tessary::testing
