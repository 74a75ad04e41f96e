/*
 * Serves scripted HTTP or HTTPS replies on the loopback address from a background thread. Each
 * request is recorded, waiting tests are woken, and the reply found by method and path is sent
 * whole or in a deliberately broken or slow way. `mutex_` guards the recorded requests, the routes
 * and the stop flag, while `changed_` announces both new requests and the stop, so that a reply in
 * a pause ends early when the server is destroyed. The constructor returns only once the server is
 * running, so its address can be used at once.
 */
#include "support/fake_http_server.hpp"

#include <fmt/format.h>
#include <httplib.h>
#ifndef _WIN32
#include <sys/socket.h>  // ::listen (httplib brings Winsock on Windows)
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <stdexcept>

#include "base/text_case.hpp"

namespace tessary::testing {

namespace {

// httplib adds the connection's addresses to the headers it hands over.
bool is_connection_pseudo_header(std::string_view name) {
  constexpr std::array<std::string_view, 4> kNames = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

RecordedRequest record_of(const httplib::Request& req) {
  // The values are given by position and must follow the order of the struct's fields. The
  // client's port lets a test tell whether two requests shared a connection.
  RecordedRequest recorded{req.method, req.path, req.target, {}, {}, req.body, req.remote_port};
  for (const auto& [name, value] : req.params) recorded.query.emplace(name, value);
  for (const auto& [name, value] : req.headers) {
    if (!is_connection_pseudo_header(name)) recorded.headers.emplace_back(name, value);
  }
  return recorded;
}

ScriptedReply with_content_type(std::string body, int status, std::string content_type) {
  return ScriptedReply{
      .status = status, .headers = {{"Content-Type", std::move(content_type)}}, .body = std::move(body)};
}

}  // namespace

// HTTP header names ignore case, so "content-type" finds "Content-Type"; of repeated headers the
// first is returned. Query names in param() must match exactly.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (base::ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(std::string_view name) const {
  auto it = query.find(std::string(name));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

ScriptedReply ScriptedReply::json(std::string body, int status) {
  return with_content_type(std::move(body), status, "application/json");
}

ScriptedReply ScriptedReply::text(std::string body, int status) {
  return with_content_type(std::move(body), status, "text/plain; charset=utf-8");
}

ScriptedReply ScriptedReply::bytes(std::string body, int status) {
  return with_content_type(std::move(body), status, "application/octet-stream");
}

ScriptedReply ScriptedReply::redirect(std::string location, int status) {
  return ScriptedReply{.status = status, .headers = {{"Location", std::move(location)}}};
}

// This and the other modifiers work on a temporary and move it along the chain, as in
// ScriptedReply::text(...).with_delay(...). A named reply has to be passed through std::move
// first.
ScriptedReply ScriptedReply::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

ScriptedReply ScriptedReply::with_delay(std::chrono::milliseconds wait) && {
  delay = wait;
  return std::move(*this);
}

ScriptedReply ScriptedReply::with_stall(std::size_t after_bytes, std::chrono::milliseconds wait) && {
  stall_after = after_bytes;
  stall_for = wait;
  return std::move(*this);
}

ScriptedReply ScriptedReply::with_cut(std::size_t after_bytes) && {
  cut_after = after_bytes;
  return std::move(*this);
}

ScriptedReply ScriptedReply::with_claimed_length(std::uint64_t length) && {
  claimed_length = length;
  return std::move(*this);
}

ScriptedReply ScriptedReply::with_trickle(std::chrono::milliseconds every) && {
  trickle_every = every;
  return std::move(*this);
}

ScriptedReply ScriptedReply::with_repeat_up_to(std::uint64_t bytes) && {
  repeat_up_to = bytes;
  return std::move(*this);
}

FakeHttpServer::FakeHttpServer(Connections connections)
    : FakeHttpServer(connections, std::make_unique<httplib::Server>(), "http") {}

FakeHttpServer::FakeHttpServer(Connections connections, const Tls& tls)
    : FakeHttpServer(connections, std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str()),
                     "https") {}

FakeHttpServer::FakeHttpServer(Connections connections, std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
  // An HTTPS server whose certificate or key cannot be loaded shows up here as invalid.
  if (!server_->is_valid()) throw std::runtime_error("the fake peer's server could not be set up");
  // Enough workers that idle keep-alive connections never hold up a new one.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  if (connections == Connections::KeepAlive) {
    // An idle connection is closed after one second, which gives its worker back.
    server_->set_keep_alive_timeout(1);
    // Open for every further request (httplib's own limit is five a connection).
    server_->set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
  } else {
    // One request per connection: the client has to connect again for the next.
    server_->set_keep_alive_max_count(1);
  }

  // Runs on the worker threads, so several requests may be in here at once; shared state is
  // touched only under the lock or through methods that take it.
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded = record_of(req);
    {
      // Recording comes before the lookup and any delay, so wait_for_requests can return while the
      // reply is still held back.
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
    }
    changed_.notify_all();

    ScriptedReply reply = scripted_reply(recorded).value_or(
        ScriptedReply::text(fmt::format("no reply scripted for {} {}", req.method, req.path), 404));
    if (reply.delay.count() > 0 && !pause(reply.delay)) return;

    res.status = reply.status;
    // The type is handed to httplib together with the body; set as an ordinary header as well, it
    // would be sent twice.
    std::string content_type = "application/octet-stream";
    for (auto& [name, value] : reply.headers) {
      if (base::ascii_iequals(name, "Content-Type")) {
        content_type = value;
      } else {
        res.set_header(name, value);
      }
    }
    // Just one of the special body forms applies, the first that is set in this order: claimed
    // length, cut, repeat, trickle, stall. A delay combines with each of them, as it has already
    // passed.
    if (reply.claimed_length) {
      res.set_header("Content-Length", std::to_string(*reply.claimed_length));
      res.set_content_provider(
          static_cast<std::size_t>(*reply.claimed_length), content_type,
          [body = std::move(reply.body)](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // With 100 bytes claimed and a body of 10, the first call sends 10 and the second, at
            // offset 10, returns false. httplib then drops the connection with 90 bytes missing.
            return offset < body.size() && sink.write(body.data() + offset, body.size() - offset);
          });
    } else if (reply.cut_after) {
      // The header gives the full length but the provider stops at `sent`: a body of 10 cut after
      // 4 announces 10 and delivers 4. A cut beyond the body is lowered to its size.
      const std::size_t sent = std::min(*reply.cut_after, reply.body.size());
      // This httplib does not announce a provider's length itself.
      res.set_header("Content-Length", std::to_string(reply.body.size()));
      res.set_content_provider(
          reply.body.size(), content_type,
          [body = std::move(reply.body), sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return offset < sent && sink.write(body.data() + offset, sent - offset);
          });
    } else if (reply.repeat_up_to && !reply.body.empty()) {
      // An empty body is kept out because the offset would never advance towards the limit.
      res.set_chunked_content_provider(content_type, [this, body = std::move(reply.body), limit = *reply.repeat_up_to](
                                                         std::size_t offset, httplib::DataSink& sink) {
        // The limit is checked between whole copies, so the total may pass it: a body of 4 bytes
        // with a limit of 10 is sent at offsets 0, 4 and 8, 12 bytes in all.
        if (offset >= limit) {
          sink.done();
          return true;
        }
        // A pause of zero does not wait; it just ends the stream when the server is stopping.
        return pause(std::chrono::milliseconds(0)) && sink.write(body.data(), body.size());
      });
    } else if (reply.trickle_every) {
      res.set_chunked_content_provider(content_type, [this, body = std::move(reply.body), every = *reply.trickle_every](
                                                         std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        // The first byte goes out at once and each later one after a pause, so 5 bytes at 100 ms
        // take about 400 ms.
        if (offset > 0 && !pause(every)) return false;
        return sink.write(body.data() + offset, 1);
      });
    } else if (reply.stall_after) {
      // A body of 10 stalled after 4 sends 4 bytes, waits, then sends the other 6. Stalling after
      // 0 holds back the whole body but not the headers.
      const std::size_t first = std::min(*reply.stall_after, reply.body.size());
      res.set_chunked_content_provider(content_type, [this, body = std::move(reply.body), first, wait = reply.stall_for,
                                                      until = std::move(reply.stall_until), stalled = false](
                                                         std::size_t offset, httplib::DataSink& sink) mutable {
        if (offset < first) return sink.write(body.data() + offset, first - offset);
        // The flag lives in the mutable lambda between calls, so the wait happens once. `until`,
        // when set, replaces the timed wait, and false from either one breaks the reply off.
        if (!stalled) {
          stalled = true;
          if (until ? !until() : !pause(wait)) return false;
        }
        if (offset < body.size()) return sink.write(body.data() + offset, body.size() - offset);
        sink.done();
        return true;
      });
    } else {
      res.set_content(reply.body, content_type);
    }
  };
  // httplib passes HEAD requests to the Get handlers as well, so HEAD needs no registration of its
  // own.
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  server_->Put(".*", serve);
  server_->Patch(".*", serve);
  server_->Delete(".*", serve);
  server_->Options(".*", serve);

  // This httplib listens with a backlog of 5; a burst of parallel connects
  // would then wait for SYN retries. Listening again raises the backlog.
  socket_t listener = INVALID_SOCKET;
  // The callback is the way to get at the listening socket, which httplib creates inside the bind
  // call.
  server_->set_socket_options([&listener](socket_t sock) {
    httplib::default_socket_options(sock);
    listener = sock;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The callback above refers to a local variable, so it is replaced before the constructor
  // returns.
  server_->set_socket_options(httplib::default_socket_options);
  if (port_ <= 0) throw std::runtime_error("the fake HTTP server found no free loopback port");
  ::listen(listener, SOMAXCONN);
  // Tells the waiting loop below that listening ended before the server ever ran; without it that
  // loop would not finish.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    server_->listen_after_bind();
    *ended = true;
  });
  // stop() only reaches a server that is already listening.
  while (!server_->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!server_->is_running()) {
    // Destroying a std::thread that was not joined ends the program, so the join comes before the
    // throw.
    thread_.join();
    throw std::runtime_error("the fake HTTP server could not listen");
  }
}

FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock and announced before stop(), so that replies in a pause give up at once.
    // Otherwise the join could last as long as the longest scripted stall.
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  thread_.join();
}

FakeHttpServer& FakeHttpServer::on(std::string method, std::string path, ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  Route& route = routes_[{std::move(method), std::move(path)}];
  // Scripting a reply takes the route back from a handler, and further calls for the same route
  // add to its queue.
  route.handler = nullptr;
  route.replies.push_back(std::move(reply));
  return *this;
}

FakeHttpServer& FakeHttpServer::on(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  // The whole route is replaced, so replies queued earlier for it are dropped.
  routes_[{std::move(method), std::move(path)}] = Route{{}, 0, std::move(handler)};
  return *this;
}

std::optional<ScriptedReply> FakeHttpServer::scripted_reply(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = routes_.find({request.method, request.path});
    // A route scripted for HEAD itself comes first. The fallback shares the GET route's position,
    // so a HEAD request uses up one of its queued replies.
    if (it == routes_.end() && request.method == "HEAD") it = routes_.find({"GET", request.path});
    if (it == routes_.end()) return std::nullopt;
    Route& route = it->second;
    if (!route.handler) {
      ScriptedReply reply = route.replies[route.next];
      // The last reply is not passed over and repeats: with A and B queued, four requests get A,
      // B, B, B.
      if (route.next + 1 < route.replies.size()) ++route.next;
      return reply;
    }
    handler = route.handler;
  }
  // The handler runs unlocked so that it may look at the server itself.
  return handler(request);
}

// True when the full time has passed, false when the server is stopping. A new request also wakes
// the wait, but the condition then sends it back to sleep for the remaining time.
bool FakeHttpServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, duration, [this] { return stopping_; });
}

std::string FakeHttpServer::url(std::string_view path) const {
  return fmt::format("{}://127.0.0.1:{}{}", scheme_, port_, path);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// The count covers all requests since construction, so requests that came before the call count
// too.
bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// The server lives just long enough to be given a free port. It is gone when the caller gets the
// address, so a connection is refused unless something else has taken the port since.
std::string refused_url(std::string_view path) {
  FakeHttpServer server;
  return server.url(path);
}

}  // namespace tessary::testing
