// The JSON fetch of the install's remote documents against loopback peers.

#include "sync/fetch_json.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "model/json_writer.hpp"
#include "support/fake_http_server.hpp"
#include "support/log_capture.hpp"

using namespace tessary;
using namespace std::chrono_literals;
using tessary::testing::FakeHttpServer;
using tessary::testing::LogCapture;
using tessary::testing::ScriptedReply;

namespace {

// Short limits and pauses, so that the retries take little time.
sync::FetchJsonSettings quick() {
  sync::FetchJsonSettings settings;
  // One second is also the figure in the time-out texts the tests expect ("timed out after 1s"),
  // so a change here must be made there too. The number of attempts is left at its default, which
  // the tests count as three.
  settings.attempt_timeout = 1s;
  settings.first_pause = 10ms;
  return settings;
}

// A peer that keeps the request head exactly as it arrived (header order
// included), answering one request with a fixed reply.
class RawHttpPeer {
 public:
  // The address is zeroed, so the port asked for is 0 and the system picks a free one; getsockname
  // reads it back for url(). The socket already listens when the constructor returns, so a client
  // may connect before the thread has reached accept.
  RawHttpPeer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("raw peer: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses listener_ as soon as it runs.
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes a thread still waiting in accept when no client ever came; without it the
  // join would hang. The descriptor is closed only after the join, so the thread never works on a
  // number that has been closed or given out again.
  ~RawHttpPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}/manifest.json", port_); }
  // The head of the one request, once it has been answered.
  std::string head() {
    if (thread_.joinable()) thread_.join();
    return head_;
  }

 private:
  void serve() {
    const int connection = ::accept(listener_, nullptr, nullptr);
    // The destructor's shutdown ends up here when nobody connected.
    if (connection < 0) return;
    char buffer[4096];
    // The blank line that ends the head may be split between two reads, so the search runs over
    // all that has been gathered, not over the last piece.
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(connection, buffer, sizeof(buffer));
      if (n <= 0) break;
      head_.append(buffer, static_cast<std::size_t>(n));
    }
    // The length of 2 is that of the body "{}" and must change with it.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    (void)::write(connection, reply.data(), reply.size());
    ::close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
};

class FetchJson : public ::testing::Test {
 protected:
  // The fixture's own URL contains "manifest", so a line that merely names url_ is kept as well.
  std::vector<std::string> fetch_lines() const {
    std::vector<std::string> out;
    for (std::string& line : log_.lines()) {
      if (line.find("fetch_json") != std::string::npos || line.find("manifest") != std::string::npos) {
        out.push_back(std::move(line));
      }
    }
    return out;
  }

  // The order of these members matters: url_ is built from server_, so server_ must come before
  // it, and log_ is constructed first and destroyed last.
  LogCapture log_;
  // The header test below expects this exact text as the User-Agent.
  net::HttpClient client_ = net::HttpClient::create("Tessary Launcher Next/0.2.0").value();
  FakeHttpServer server_;
  std::string url_ = server_.url("/game/manifest.tsr");
};

}  // namespace

TEST_F(FetchJson, AnOptionalDocumentThatIsNotFoundIsNoneAfterOneAttempt) {
  server_.on("GET", "/game/manifest.tsr", ScriptedReply::json(R"({"detail":"no"})", 404));
  // The result has two layers: an error outside, and inside it an optional that is empty when an
  // optional document does not exist. A 404 here is thus a success without a value.
  auto result = sync::fetch_json(client_, url_, true);
  ASSERT_TRUE(result.has_value()) << result.error().chain();
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(fetch_lines(), (std::vector<std::string>{
                               "[launcher.service] fetch_json attempt=1/3 url=" + url_,
                               "[launcher.service] manifest response status=404 Not Found url=" + url_,
                               "[launcher.service] optional manifest not found url=" + url_,
                           }));
}

TEST_F(FetchJson, ARequiredDocumentThatIsNotFoundIsTriedThreeTimesWithTheRealPauses) {
  server_.on("GET", "/game/manifest.tsr", ScriptedReply::json("{}", 404));
  const auto start = std::chrono::steady_clock::now();
  auto result = sync::fetch_json_required(client_, url_);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().chain(), "request failed for " + url_ + " with status 404 Not Found");
  EXPECT_EQ(server_.request_count(), 3u);
  // The default pauses are 400 ms and 800 ms, 1200 ms together. Only a lower bound is checked, as
  // the requests themselves add time.
  EXPECT_GE(elapsed, 1200ms);
  std::vector<std::string> expected;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    expected.push_back(fmt::format("[launcher.service] fetch_json attempt={}/3 url={}", attempt, url_));
    expected.push_back("[launcher.service] manifest response status=404 Not Found url=" + url_);
    // No pause follows the last attempt, so the log has three pairs of lines and two retry lines,
    // eight in all.
    if (attempt < 3) {
      expected.push_back(
          fmt::format("[launcher.service] fetch_json retrying after {}ms url={}", attempt == 1 ? 400 : 800, url_));
    }
  }
  EXPECT_EQ(fetch_lines(), expected);
}

TEST_F(FetchJson, RepliesAndTheirOutcomes) {
  const struct {
    const char* name;
    // Answers to successive requests, in order; the last one repeats, so a single bad reply serves
    // all three attempts.
    std::vector<ScriptedReply> replies;
    bool optional;
    std::string outcome;  // the value's compact text, "none", or the error chain; {url} is the URL
    // Requests, not attempts: the redirect row makes two within one attempt.
    std::size_t requests;
  } cases[] = {
      {"object", {ScriptedReply::json(R"({"payload":{"files":[]}})")}, false, R"({"payload":{"files":[]}})", 1},
      {"null is a value", {ScriptedReply::json("null")}, true, "null", 1},
      {"any 2xx", {ScriptedReply::json("[1]", 203)}, false, "[1]", 1},
      {"not json",
       {ScriptedReply::text("<html>")},
       false,
       "failed to parse json from {url}: expected value at line 1 column 1",
       3},
      {"empty body",
       {ScriptedReply::json("")},
       true,
       "failed to parse json from {url}: EOF while parsing a value at line 1 column 0",
       3},
      {"unavailable",
       {ScriptedReply::json("{}", 503)},
       true,
       "request failed for {url} with status 503 Service Unavailable",
       3},
      {"unknown status",
       {ScriptedReply::json("{}", 599)},
       false,
       "request failed for {url} with status 599 <unknown status code>",
       3},
      {"optional 404 is not an error", {ScriptedReply::json("{}", 404)}, true, "none", 1},
      {"fails, then succeeds",
       {ScriptedReply::json("{}", 500), ScriptedReply::json("bad"), ScriptedReply::json(R"({"ok":true})")},
       false,
       R"({"ok":true})",
       3},
      {"a redirect is followed", {ScriptedReply::redirect("/moved")}, false, R"({"moved":1})", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each row starts the request count at zero and leaves no replies over from
    // the row before.
    FakeHttpServer server;
    for (const ScriptedReply& reply : c.replies) server.on("GET", "/m.json", reply);
    server.on("GET", "/moved", ScriptedReply::json(R"({"moved":1})"));
    const std::string url = server.url("/m.json");
    auto result = sync::fetch_json(client_, url, c.optional, quick());
    // "none" stands for the empty inner optional, which keeps it apart from a JSON null, whose
    // text is "null".
    const std::string outcome = result ? (*result ? json::to_compact(**result) : "none") : result.error().chain();
    std::string expected = c.outcome;
    // The port is known only at run time, so the URL is filled in here; 5 is the length of
    // "{url}".
    if (const std::size_t at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_EQ(outcome, expected);
    EXPECT_EQ(server.request_count(), c.requests);
  }
}

TEST_F(FetchJson, ATimedOutAttemptIsTriedAgain) {
  server_.on("GET", "/game/manifest.tsr", ScriptedReply::json("{}").with_delay(5s));
  // Left unused on purpose: had fetch_json_once tried again, it would have got this reply and
  // succeeded.
  server_.on("GET", "/game/manifest.tsr", ScriptedReply::json(R"({"second":true})"));
  auto once = sync::fetch_json_once(client_, url_, false, quick());
  ASSERT_FALSE(once.has_value());
  EXPECT_EQ(once.error().chain(), "manifest request timed out after 1s for " + url_);

  FakeHttpServer slow_then_fast;
  slow_then_fast.on("GET", "/v.json", ScriptedReply::json("{}").with_delay(5s));
  slow_then_fast.on("GET", "/v.json", ScriptedReply::json(R"({"second":true})"));
  const std::string url = slow_then_fast.url("/v.json");
  auto result = sync::fetch_json_required(client_, url, quick());
  ASSERT_TRUE(result.has_value()) << result.error().chain();
  EXPECT_EQ(json::to_compact(*result), R"({"second":true})");
  // The log also covers the fetch_json_once call above, which adds no attempt line; both lines
  // belong to the slow and then the fast reply.
  EXPECT_EQ(log_.lines_with("fetch_json attempt").size(), 2u);
  EXPECT_EQ(log_.lines_with("fetch_json retrying after 10ms url=" + url).size(), 1u);

  // A body that stops arriving counts against the same limit.
  FakeHttpServer stalled;
  stalled.on("GET", "/s.json", ScriptedReply::json(R"({"a":"0123456789"})").with_stall(5));
  auto stall = sync::fetch_json_once(client_, stalled.url("/s.json"), false, quick());
  ASSERT_FALSE(stall.has_value());
  EXPECT_EQ(stall.error().chain(), "manifest request timed out after 1s for " + stalled.url("/s.json"));
}

TEST_F(FetchJson, TransportFailuresNameTheUrl) {
  for (const std::string& url : {tessary::testing::refused_url("/m.json"), std::string("not a url"),
                                 std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    // The document is optional, yet each of these is an error: only a 404 reply counts as absent.
    auto result = sync::fetch_json(client_, url, true, quick());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "request failed for " + url);
    EXPECT_NE(result.error().cause(), nullptr);
  }
  // One line for each of the four URLs: even one that cannot be parsed goes through all three
  // attempts.
  EXPECT_EQ(log_.lines_with("fetch_json attempt=3/3").size(), 4u);
}

TEST_F(FetchJson, RequestsBypassTheCachesWithHeadersInTheirOrder) {
  RawHttpPeer peer;
  auto result = sync::fetch_json_required(client_, peer.url());
  // Checked before peer.head(), which would wait for good if no connection had been made.
  ASSERT_TRUE(result.has_value()) << result.error().chain();
  const std::string head = peer.head();
  // The line breaks on both sides make each search match a whole header line, with the name in
  // exactly this case.
  const std::size_t accept = head.find("\r\naccept: application/json\r\n");
  const std::size_t cache = head.find("\r\ncache-control: no-store, no-cache, max-age=0, must-revalidate\r\n");
  const std::size_t pragma = head.find("\r\npragma: no-cache\r\n");
  const std::size_t expires = head.find("\r\nexpires: 0\r\n");
  ASSERT_NE(accept, std::string::npos) << head;
  ASSERT_NE(cache, std::string::npos) << head;
  ASSERT_NE(pragma, std::string::npos) << head;
  ASSERT_NE(expires, std::string::npos) << head;
  EXPECT_LT(accept, cache);
  EXPECT_LT(cache, pragma);
  EXPECT_LT(pragma, expires);
  EXPECT_TRUE(head.starts_with("GET /manifest.json HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: Tessary Launcher Next/0.2.0\r\n"), std::string::npos) << head;
}

TEST_F(FetchJson, ACancelledFetchStopsRetrying) {
  server_.on("GET", "/game/manifest.tsr", ScriptedReply::json("{}", 500));
  base::CancelToken cancel;
  sync::FetchJsonSettings settings = quick();
  // Long enough that the cancel after 200 ms falls within the first pause; a fetch that ignored it
  // would go on to a second request.
  settings.first_pause = 10s;
  settings.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel.cancel();
  });
  auto result = sync::fetch_json(client_, url_, false, settings);
  // Joined before the assertions, because a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(server_.request_count(), 1u);
}
