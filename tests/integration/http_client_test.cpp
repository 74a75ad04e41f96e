/*
 * Runs the HTTP client against scripted servers, then judges redirect addresses on their own. A
 * typical test scripts a reply for a method and path, sends one request, and checks both the
 * outcome and what the server recorded. An error status such as 404 still counts as a reply; a
 * failure carries a kind, a message, and the status if a final reply had begun, otherwise 0.
 * Bodies go to memory under a cap or to a file with a digest. Threads appear where cancellation
 * must come from outside or where one client is shared, and they are joined before results are
 * checked.
 */
#include "net/http_client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/json_value.hpp"
#include "net/redirect_policy.hpp"
#include "support/case_name.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using namespace std::chrono_literals;
using tessary::testing::FakeHttpServer;
using tessary::testing::HeaderPairs;
using tessary::testing::ScriptedReply;

namespace {

constexpr const char* kUserAgent = "Tessary Launcher Next/0.2.0";

// Bytes of every value, zeros included.
std::string binary_body(std::size_t size) {
  std::string bytes(size, '\0');
  // The pattern repeats after 251 bytes, a prime, so blocks with power-of-two sizes begin at
  // different points of it. Byte 1 is 7919 % 251 = 138, and a block starting at 16384 begins 69
  // steps into the pattern. Swapped or repeated blocks therefore change the result.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
  return bytes;
}

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// googletest builds a new fixture for each test, so scripted replies and request counts do not
// carry over. Checks such as a request count of 0 depend on that.
class HttpClientTest : public ::testing::Test {
 protected:
  net::HttpClient client = net::HttpClient::create(kUserAgent).value();
  FakeHttpServer server;

  // Sends with the defaults for everything but the address: a GET without extra headers, limits or
  // a file, whose body is kept in memory.
  net::HttpResult get(const std::string& path) { return client.send(net::HttpRequest{.url = server.url(path)}); }
};

TEST_F(HttpClientTest, GetSendsUserAgentAndHeadersAndReadsTheReply) {
  server.on("GET", "/hello", ScriptedReply::json(R"({"a":1})").with_header("X-Reply", "yes"));

  auto reply = client.send(net::HttpRequest{
      .url = server.url("/hello"),
      .headers = {{"Accept", "application/json"}, {"X-Trace", "abc"}},
  });

  ASSERT_TRUE(reply) << reply.error().error.chain();
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(reply->is_success());
  EXPECT_EQ(reply->body, R"({"a":1})");
  // The server sent X-Reply, so this lookup shows that header names are matched without regard to
  // case. A header that is absent gives nullopt, not an empty string.
  EXPECT_EQ(reply->header("x-reply"), "yes");
  EXPECT_EQ(reply->header("content-type"), "application/json");
  EXPECT_EQ(reply->header("X-Missing"), std::nullopt);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/hello");
  EXPECT_EQ(requests[0].header("User-Agent"), kUserAgent);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("X-Trace"), "abc");
}

TEST_F(HttpClientTest, PostSendsTheJsonBodyWithItsContentType) {
  server.on("POST", "/login", ScriptedReply::json(R"({"ok":true})", 201));
  net::HttpRequest request{.method = net::HttpMethod::Post, .url = server.url("/login")};
  request.set_json_body(json::Object{{"password", "p"}, {"login", "x"}, {"hwid", "h"}});

  auto reply = client.send(request);

  ASSERT_TRUE(reply) << reply.error().error.chain();
  EXPECT_EQ(reply->status, 201);
  const auto recorded = server.requests().at(0);
  EXPECT_EQ(recorded.method, "POST");
  // The keys were given as password, login, hwid and go out sorted, so the bytes of a body do not
  // depend on the order in which the object was filled.
  EXPECT_EQ(recorded.body, R"({"hwid":"h","login":"x","password":"p"})");
  EXPECT_EQ(recorded.header("Content-Type"), "application/json");
  // curl can add Expect: 100-continue to an upload by itself and then hold the body back until the
  // server agrees. The request must go out without it.
  EXPECT_EQ(recorded.header("Expect"), std::nullopt);
}

TEST_F(HttpClientTest, EachMethodIsSentByItsName) {
  const struct {
    net::HttpMethod method;
    const char* name;
    std::string body;
  } cases[] = {
      {net::HttpMethod::Get, "GET", ""},         {net::HttpMethod::Post, "POST", "raw bytes"},
      {net::HttpMethod::Put, "PUT", "put body"}, {net::HttpMethod::Patch, "PATCH", "patch body"},
      {net::HttpMethod::Delete, "DELETE", ""},   {net::HttpMethod::Head, "HEAD", ""},
  };
  // HEAD has no scripted reply. A reply to HEAD carries no body in HTTP, and the loop checks no
  // status, so what the server answers to it does not matter.
  for (const char* name : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    server.on(name, "/thing", ScriptedReply::text("reply"));
  }
  for (const auto& c : cases) {
    auto reply = client.send(net::HttpRequest{.method = c.method, .url = server.url("/thing"), .body = c.body});
    ASSERT_TRUE(reply) << c.name << ": " << reply.error().error.chain();
    EXPECT_EQ(reply->body, c.method == net::HttpMethod::Head ? "" : "reply") << c.name;
    // The six cases share one server, so the newest record is the one that belongs to this case.
    const auto recorded = server.requests().back();
    EXPECT_EQ(recorded.method, c.name);
    EXPECT_EQ(recorded.body, c.body) << c.name;
    // A body without a stated type goes out without the form type curl would add.
    EXPECT_EQ(recorded.header("Content-Type"), std::nullopt) << c.name;
  }
}

TEST_F(HttpClientTest, QueryPairsAreEscapedAndAppended) {
  server.on("GET", "/status", ScriptedReply::text("ok"));

  // The address already holds a query, so the pairs must be joined with & and not start a second
  // one with a question mark. The reply is scripted for the bare path, which still matches.
  auto reply = client.send(net::HttpRequest{
      .url = server.url("/status?fixed=1"),
      .query = {{"name", "a b&c=d/é+"}, {"ключ", "x"}, {"empty", ""}},
  });

  ASSERT_TRUE(reply) << reply.error().error.chain();
  const auto recorded = server.requests().at(0);
  // This curl writes the appended escapes in lower case; both cases mean the same.
  EXPECT_EQ(lower(recorded.target), "/status?fixed=1&name=a%20b%26c%3dd%2f%c3%a9%2b&%d0%ba%d0%bb%d1%8e%d1%87=x&empty=");
  EXPECT_EQ(recorded.param("fixed"), "1");
  EXPECT_EQ(recorded.param("name"), "a b&c=d/é+");
  EXPECT_EQ(recorded.param("ключ"), "x");
  EXPECT_EQ(recorded.param("empty"), "");
}

TEST_F(HttpClientTest, StatusCodesAndTheirStandardPhrases) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {400, "400 Bad Request"},           {401, "401 Unauthorized"},          {404, "404 Not Found"},
      {422, "422 Unprocessable Entity"},  {500, "500 Internal Server Error"}, {503, "503 Service Unavailable"},
      {599, "599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    const auto path = fmt::format("/status/{}", c.status);
    server.on("GET", path, ScriptedReply::json(R"({"detail":"no"})", c.status));
    auto reply = get(path);
    // An error status is a completed exchange, so the result holds a reply whose body can still be
    // read for the server's explanation.
    ASSERT_TRUE(reply) << c.status << ": " << reply.error().error.chain();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_FALSE(reply->is_success());
    // The text joins the number and the standard phrase. 599 has no standard phrase, so a
    // placeholder takes its place.
    EXPECT_EQ(reply->status_text(), c.text);
    EXPECT_EQ(fmt::format("{} {}", reply->status, reply->reason()), c.text);
    EXPECT_EQ(reply->body, R"({"detail":"no"})");
  }
}

TEST_F(HttpClientTest, UnscriptedPathGetsA404) {
  // The server answers 404 for a path it has no script for, so a mistyped path in another test
  // shows up as a status, not as a failed send.
  auto reply = get("/nowhere");
  ASSERT_TRUE(reply) << reply.error().error.chain();
  EXPECT_EQ(reply->status, 404);
}

TEST_F(HttpClientTest, QueuedRepliesAreTakenInTurnAndTheLastRepeats) {
  // Scripting the same method and path again queues a second reply and does not replace the first.
  // Three requests therefore see 503, 200 and 200 again.
  server.on("GET", "/flaky", ScriptedReply::text("down", 503)).on("GET", "/flaky", ScriptedReply::text("up"));
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(get("/flaky").value().status);
  EXPECT_EQ(statuses, (std::vector<int>{503, 200, 200}));
}

TEST_F(HttpClientTest, BodyCapIsEnforced) {
  server.on("GET", "/big", ScriptedReply::bytes(std::string(1000, 'x')));
  const struct {
    std::size_t cap;
    bool fits;
  } cases[] = {{1000, true}, {999, false}, {0, false}};
  // The cap is inclusive: 1000 bytes fit a cap of 1000 and fail at 999. A cap of 0 means that no
  // byte is allowed, not that there is no limit.
  for (const auto& c : cases) {
    auto reply = client.send(net::HttpRequest{.url = server.url("/big"), .sink = net::MemorySink{c.cap}});
    if (c.fits) {
      ASSERT_TRUE(reply) << reply.error().error.chain();
      EXPECT_EQ(reply->body.size(), 1000u);
    } else {
      ASSERT_FALSE(reply) << c.cap;
      EXPECT_EQ(reply.error().kind, net::HttpFailureKind::TooLarge);
      EXPECT_EQ(reply.error().error.message(), fmt::format("response body exceeds {} bytes", c.cap));
      // The status line came before the body grew too large, so the failure still reports 200.
      EXPECT_EQ(reply.error().status, 200);
    }
  }
}

TEST_F(HttpClientTest, TimeoutAndStallLimitEndTheExchange) {
  // The delay holds back the whole reply, so no status is known and the failure reports 0. The
  // other path sends its headers and the start of the body before it goes quiet, so the same
  // limits report 200 there.
  server.on("GET", "/silent", ScriptedReply::text("late").with_delay(1h));
  server.on("GET", "/stops", ScriptedReply::bytes(binary_body(1000)).with_stall(10));
  const struct {
    const char* path;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::milliseconds> stall_limit;
    net::HttpFailureKind kind;
    int status;
  } cases[] = {
      {"/silent", 200ms, std::nullopt, net::HttpFailureKind::Timeout, 0},
      {"/stops", 200ms, std::nullopt, net::HttpFailureKind::Timeout, 200},
      {"/silent", std::nullopt, 200ms, net::HttpFailureKind::Stall, 0},
      {"/stops", std::nullopt, 200ms, net::HttpFailureKind::Stall, 200},
      {"/stops", 10s, 200ms, net::HttpFailureKind::Stall, 200},
  };
  for (const auto& c : cases) {
    // The timeout bounds the whole exchange, while the stall limit bounds the time without data.
    // In the last case both are set, and the 200 ms stall must be reported long before the 10 s
    // timeout could end the exchange.
    auto reply =
        client.send(net::HttpRequest{.url = server.url(c.path), .timeout = c.timeout, .stall_limit = c.stall_limit});
    ASSERT_FALSE(reply) << c.path;
    EXPECT_EQ(reply.error().kind, c.kind) << c.path;
    EXPECT_EQ(reply.error().status, c.status) << c.path;
    // The stall message names the limit that was set, so it can be compared exactly; for a timeout
    // it is enough that there is some message.
    if (c.kind == net::HttpFailureKind::Stall) {
      EXPECT_EQ(reply.error().error.message(), "no data received for 200ms");
    } else {
      EXPECT_FALSE(reply.error().error.message().empty());
    }
  }
}

TEST_F(HttpClientTest, ShortPauseWithinTheStallLimitCompletes) {
  const auto body = binary_body(1000);
  server.on("GET", "/pause", ScriptedReply::bytes(body).with_stall(10, 20ms));

  // A pause of 20 ms is far below the 10 s limit, so the transfer must go on afterwards and lose
  // no bytes on either side of the gap.
  auto reply = client.send(net::HttpRequest{.url = server.url("/pause"), .stall_limit = 10s});

  ASSERT_TRUE(reply) << reply.error().error.chain();
  EXPECT_EQ(reply->body, body);
}

TEST_F(HttpClientTest, ConnectionDroppedMidBodyIsAReadFailure) {
  server.on("GET", "/cut", ScriptedReply::bytes(binary_body(1000)).with_cut(10));

  auto reply = get("/cut");

  ASSERT_FALSE(reply);
  // Losing the connection after the reply has begun is Read, with its status kept. A connection
  // that was not made at all is Send, with status 0.
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Read);
  EXPECT_EQ(reply.error().status, 200);
}

TEST(HttpClient, ConnectionRefusedIsASendFailure) {
  auto client = net::HttpClient::create(kUserAgent).value();

  // Nothing accepts connections at this address, so the failure comes before a request could be
  // delivered.
  auto reply = client.send(net::HttpRequest{.url = tessary::testing::refused_url("/x")});

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Send);
  EXPECT_EQ(reply.error().status, 0);
  EXPECT_FALSE(reply.error().error.message().empty());
}

TEST_F(HttpClientTest, CancelFromAnotherThreadAbortsAWaitingRequest) {
  server.on("GET", "/wait", ScriptedReply::text("late").with_delay(1h));
  base::CancelToken token;
  std::thread canceller([&] {
    // Waiting for the request to reach the server makes the cancel hit an exchange in progress.
    // Cancelling earlier could stop the request before it was sent, which is a different case.
    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    token.cancel();
  });

  auto reply = client.send(net::HttpRequest{.url = server.url("/wait"), .cancel = &token});
  // The join comes before the assertions: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole process.
  canceller.join();

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Cancelled);
  EXPECT_EQ(reply.error().error.message(), "request cancelled");
}

TEST_F(HttpClientTest, CancelAbortsAStalledBody) {
  server.on("GET", "/stuck", ScriptedReply::bytes(binary_body(1000)).with_stall(10));
  base::CancelToken token;
  std::promise<void> body_started;
  bool first_piece = true;
  // The future is moved into the thread, which waits there until part of the body has arrived. The
  // cancel then meets a transfer that has its headers and is stuck in the body.
  std::thread canceller([&token, started = body_started.get_future()] {
    started.wait();
    token.cancel();
  });

  auto reply = client.send(net::HttpRequest{
      .url = server.url("/stuck"),
      .cancel = &token,
      .on_progress =
          [&](std::uint64_t, std::optional<std::uint64_t>) {
            // Progress may be reported more than once, but setting a promise twice throws. The
            // exchange returns true for the first call and false afterwards.
            if (std::exchange(first_piece, false)) body_started.set_value();
          },
  });
  canceller.join();

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Cancelled);
  EXPECT_EQ(reply.error().status, 200);
}

TEST_F(HttpClientTest, AlreadyCancelledTokenSendsNothing) {
  base::CancelToken token;
  token.cancel();

  auto reply = client.send(net::HttpRequest{.url = server.url("/x"), .cancel = &token});

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Cancelled);
  // A cancelled token must be noticed before anything is sent, so the count stays at 0 and not
  // merely the reply is dropped.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowed) {
  // A second server has its own port, which makes it another origin even on the same host.
  FakeHttpServer other;
  other.on("GET", "/final", ScriptedReply::text("fresh").with_header("X-Where", "other"));
  server.on("GET", "/old", ScriptedReply::redirect("/moved", 301));
  // The chain is /old to /moved on the first server, then /final on the other: two requests here
  // and one there.
  server.on("GET", "/moved", ScriptedReply::redirect(other.url("/final"), 307));

  auto reply = get("/old");

  ASSERT_TRUE(reply) << reply.error().error.chain();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "fresh");
  EXPECT_EQ(reply->header("X-Where"), "other");
  // Headers of the replies passed on the way are dropped. If they were kept, the Location of a
  // redirect would appear in the final reply.
  EXPECT_EQ(reply->header("Location"), std::nullopt);
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(other.request_count(), 1u);
}

// A redirect to another origin hands a request's body or credentials to that
// origin: such a request does not follow it, whatever the redirect's code; a
// plain GET does, and a redirect within the origin is followed by every request.
struct RedirectCase {
  const char* name;
  net::HttpMethod method;
  net::HttpHeaders headers;
  int code;
  bool to_other_origin;
  bool followed;
};

// HttpClientTest already derives from Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second Test base.
class RedirectPolicyTest : public HttpClientTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectPolicyTest, BodiesAndCredentialsStayWithTheirOrigin) {
  const RedirectCase& c = GetParam();
  FakeHttpServer other;
  const char* method = c.method == net::HttpMethod::Post ? "POST" : "GET";
  // 307 and 308 keep the method and body, while curl turns a POST into a GET after a 302. The
  // target is scripted for the method that would arrive, so a redirect followed by mistake would
  // find a working reply.
  const std::string reached_method = c.method == net::HttpMethod::Post && c.code >= 307 ? "POST" : "GET";
  other.on(reached_method, "/final", ScriptedReply::text("done"));
  server.on(reached_method, "/final", ScriptedReply::text("done"));
  server.on(method, "/start", ScriptedReply::redirect(c.to_other_origin ? other.url("/final") : "/final", c.code));
  net::HttpRequest request{.method = c.method, .url = server.url("/start"), .headers = c.headers};
  if (c.method == net::HttpMethod::Post)
    request.set_json_body(json::Object{{"password", "hunter2"}, {"totp", "123456"}});

  auto reply = client.send(request);

  // On the same origin the server also counted the request for /start, so one is taken off: 2 - 1
  // = 1 when the redirect was followed. The other server sees the target request alone.
  const std::size_t at_target = c.to_other_origin ? other.request_count() : server.request_count() - 1;
  if (c.followed) {
    ASSERT_TRUE(reply) << reply.error().error.chain();
    EXPECT_EQ(reply->body, "done");
    EXPECT_EQ(at_target, 1u);
  } else {
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Send);
    // A refused redirect leaves no final reply, so its own code, such as 307, is not passed on as
    // the status.
    EXPECT_EQ(reply.error().status, 0);
    EXPECT_EQ(reply.error().error.message(),
              "redirect to another origin refused: the request carries a body or credentials");
    EXPECT_EQ(at_target, 0u);
  }
}

const net::HttpHeaders kBearer = {{"Authorization", "Bearer token"}};

// The POST rows have no special headers, so their refusal rests on the body alone; the GET rows
// with Authorization or Cookie have no body, so theirs rests on the header. The plain GET is the
// one row allowed to leave its origin.
INSTANTIATE_TEST_SUITE_P(
    Redirects, RedirectPolicyTest,
    ::testing::Values(RedirectCase{"post_307_elsewhere", net::HttpMethod::Post, {}, 307, true, false},
                      RedirectCase{"post_308_elsewhere", net::HttpMethod::Post, {}, 308, true, false},
                      RedirectCase{"post_302_elsewhere", net::HttpMethod::Post, {}, 302, true, false},
                      RedirectCase{"post_307_same_origin", net::HttpMethod::Post, {}, 307, false, true},
                      RedirectCase{"get_with_bearer_elsewhere", net::HttpMethod::Get, kBearer, 307, true, false},
                      RedirectCase{
                          "get_with_cookie_elsewhere", net::HttpMethod::Get, {{"Cookie", "a=b"}}, 302, true, false},
                      RedirectCase{"get_with_bearer_same_origin", net::HttpMethod::Get, kBearer, 307, false, true},
                      RedirectCase{"plain_get_elsewhere", net::HttpMethod::Get, {}, 308, true, true}),
    tessary::testing::CaseName{});

TEST_F(HttpClientTest, ARefusedRedirectSendsNoBodyAgain) {
  FakeHttpServer other;
  // The other server would accept this POST, so a count of 0 there can come only from the client
  // not sending it.
  other.on("POST", "/login", ScriptedReply::json("{}"));
  // 308 asks for the same method and body at the new address, so following it would repeat the
  // password there.
  server.on("POST", "/login", ScriptedReply::redirect(other.url("/login"), 308));
  net::HttpRequest request{.method = net::HttpMethod::Post, .url = server.url("/login")};
  request.set_json_body(json::Object{{"login", "player"}, {"password", "hunter2"}});

  EXPECT_FALSE(client.send(request));
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests().at(0).body, R"({"login":"player","password":"hunter2"})");
  EXPECT_EQ(other.request_count(), 0u);
}

TEST_F(HttpClientTest, ARedirectWithASpaceIsJudgedAsCurlFollowsIt) {
  FakeHttpServer other;
  other.on("POST", "/steal here", ScriptedReply::json("{}"));
  // The space is left unescaped in the Location on purpose. A strict parser could reject such an
  // address while curl goes on to follow it, so the check has to read it the way curl does.
  server.on("POST", "/login", ScriptedReply::redirect(other.url("/steal here"), 307));
  net::HttpRequest request{.method = net::HttpMethod::Post, .url = server.url("/login")};
  request.set_json_body(json::Object{{"login", "player"}, {"password", "hunter2"}});

  auto reply = client.send(request);

  ASSERT_FALSE(reply);
  // The message must be the one about origins, which shows that the address was understood and
  // compared, not turned down as unreadable.
  EXPECT_EQ(reply.error().error.message(),
            "redirect to another origin refused: the request carries a body or credentials");
  EXPECT_EQ(other.request_count(), 0u);
  // A plain GET follows the same redirect to the address curl read.
  server.on("GET", "/page", ScriptedReply::redirect(other.url("/steal here"), 307));
  other.on("GET", "/steal here", ScriptedReply::text("reached"));
  auto followed = get("/page");
  ASSERT_TRUE(followed) << followed.error().error.chain();
  EXPECT_EQ(followed->body, "reached");
}

TEST_F(HttpClientTest, EndlessRedirectsFail) {
  server.on("GET", "/loop", ScriptedReply::redirect("/loop"));

  auto reply = get("/loop");

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Send);
  EXPECT_EQ(reply.error().status, 0);
  // Ten redirects are followed after the first request, which makes 11 in all before the client
  // gives up.
  EXPECT_EQ(server.request_count(), 11u);
}

TEST_F(HttpClientTest, RedirectToAnotherSchemeIsRefused) {
  tessary::testing::TempDir dir;
  // libcurl can speak more than http and https, so a redirect must not be allowed to switch to
  // another scheme. Each of these ends as Send with status 0.
  const std::string targets[] = {"ftp://127.0.0.1/file", "file://" + (dir / "secret").string(), "gopher://127.0.0.1/"};
  for (const auto& target : targets) {
    server.on("GET", "/escape", ScriptedReply::redirect(target));
    auto reply = get("/escape");
    ASSERT_FALSE(reply) << target;
    EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Send) << target;
    EXPECT_EQ(reply.error().status, 0) << target;
  }
}

TEST_F(HttpClientTest, OtherSchemesAreRefused) {
  tessary::testing::TempDir dir;
  // Text that is no address at all ends in the same kind of failure as a scheme that is not
  // allowed.
  const std::string urls[] = {"ftp://127.0.0.1/file", "file://" + dir.path().string(), "not a url", ""};
  for (const auto& url : urls) {
    auto reply = client.send(net::HttpRequest{.url = url});
    ASSERT_FALSE(reply) << url;
    EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Send) << url;
  }
  // The refusal must hold as well when query pairs have to be added to the address.
  auto with_query = client.send(net::HttpRequest{.url = "file:///etc/hostname", .query = {{"a", "b"}}});
  ASSERT_FALSE(with_query);
  EXPECT_EQ(with_query.error().kind, net::HttpFailureKind::Send);
}

TEST_F(HttpClientTest, HeadersWithControlCharactersAreRefusedBeforeSending) {
  // A line break inside a value would end the header and start a new one, here X-Evil. Names are
  // held to stricter rules than values, so a space, a colon or an empty name is refused too. The
  // value with a zero byte is built with an explicit length, because a plain C string would stop
  // at the zero.
  const net::HttpHeader headers[] = {
      {"Authorization", "Bearer secret\r\nX-Evil: 1"},
      {"X-Token", "line\nfeed"},
      {"X-Token", "tab\there"},
      {"X-Token", std::string("nul\0", 4)},
      {"X-Token", "del\x7f"},
      {"Bad Name", "v"},
      {"Bad:Name", "v"},
      {"", "v"},
      {"X-Evil\r\nX", "v"},
  };
  for (const auto& header : headers) {
    auto reply = client.send(net::HttpRequest{.url = server.url("/x"), .headers = {header}});
    ASSERT_FALSE(reply) << header.name;
    EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Send);
    // The first value contains the word secret. Messages may end up in logs, so the error must not
    // quote what it rejects.
    EXPECT_EQ(reply.error().error.message().find("secret"), std::string::npos) << "a value is never repeated";
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// Bodies of every size around the pieces libcurl hands over (16 KiB) and
// the runs the file is written in (512 KiB) arrive whole, in order.
TEST_F(HttpClientTest, FileSinkWritesTheBodyAndItsDigest) {
  // The sizes sit on and beside the boundaries. 512 KiB + 1 leaves a single byte for a second run,
  // and 3 * 512 KiB + 7 = 1572871 bytes makes three full runs and a rest of seven, which is lost
  // if the end is not flushed.
  for (const std::size_t size : {std::size_t{1}, std::size_t{16 * 1024}, std::size_t{300 * 1024 + 5},
                                 std::size_t{512 * 1024}, std::size_t{512 * 1024 + 1},
                                 std::size_t{3 * 512 * 1024 + 7}}) {
    tessary::testing::TempDir dir;
    const auto body = binary_body(size);
    const std::string path = fmt::format("/file-{}.jar", size);
    server.on("GET", path, ScriptedReply::bytes(body));
    const auto target = dir / "file.jar.download";
    // These keep the values of the latest progress call, so the checks below require the final
    // call to report the complete size. The total is optional because a server need not announce a
    // length.
    std::uint64_t last_received = 0;
    std::optional<std::uint64_t> last_total;

    auto reply = client.send(net::HttpRequest{
        .url = server.url(path),
        .sink = net::FileSink{target},
        .on_progress =
            [&](std::uint64_t received, std::optional<std::uint64_t> total) {
              last_received = received;
              last_total = total;
            },
    });

    ASSERT_TRUE(reply) << reply.error().error.chain();
    ASSERT_TRUE(reply->file);
    EXPECT_EQ(*reply->file, (base::FileDigest{base::sha256_hex_lower(body), body.size()})) << size;
    EXPECT_TRUE(reply->body.empty());
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 1.5 MB of binary data, as
    // EXPECT_EQ would.
    EXPECT_TRUE(tessary::testing::read_file(target) == body) << size;
    EXPECT_EQ(last_received, body.size());
    EXPECT_EQ(last_total, body.size());
  }
}

// A body kept in memory is whole at any size within the cap, its length
// announced or not.
TEST_F(HttpClientTest, MemorySinkKeepsTheWholeBody) {
  // The helper sets no cap, so the default one has to admit the largest body, 3145735 bytes.
  for (const std::size_t size : {std::size_t{1}, std::size_t{16 * 1024 + 1}, std::size_t{3 * 1024 * 1024 + 7}}) {
    const auto body = binary_body(size);
    const std::string announced = fmt::format("/announced-{}", size);
    const std::string chunked = fmt::format("/chunked-{}", size);
    server.on("GET", announced, ScriptedReply::bytes(body));
    // The pause is zero, so no stall is meant here; the call serves to send the body in two parts,
    // split at half its size.
    server.on("GET", chunked, ScriptedReply::bytes(body).with_stall(size / 2, 0ms));
    for (const std::string& path : {announced, chunked}) {
      auto reply = get(path);
      ASSERT_TRUE(reply) << reply.error().error.chain();
      EXPECT_TRUE(reply->body == body) << path << ": " << reply->body.size() << " bytes";
    }
  }
}

TEST_F(HttpClientTest, FileSinkWritesAnEmptyBodyAsAnEmptyFile) {
  tessary::testing::TempDir dir;
  server.on("GET", "/empty", ScriptedReply::bytes(""));
  const auto target = dir / "empty.download";

  auto reply = client.send(net::HttpRequest{.url = server.url("/empty"), .sink = net::FileSink{target}});

  ASSERT_TRUE(reply) << reply.error().error.chain();
  ASSERT_TRUE(reply->file);
  // curl delivers no data for an empty body, so a file opened on the first piece alone would not
  // exist. The digest is that of empty input, with size 0.
  EXPECT_EQ(*reply->file, (base::FileDigest{base::sha256_hex_lower(""), 0}));
  EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(HttpClientTest, FileSinkLeavesTheFileAloneForAnErrorStatus) {
  tessary::testing::TempDir dir;
  server.on("GET", "/gone", ScriptedReply::text("not here", 404));
  const auto target = dir / "gone.download";

  auto reply = client.send(net::HttpRequest{.url = server.url("/gone"), .sink = net::FileSink{target}});

  ASSERT_TRUE(reply) << reply.error().error.chain();
  EXPECT_EQ(reply->status, 404);
  // A file is reported only when the body was stored. The unset value tells the caller that no
  // download took place, although the exchange itself succeeded with 404.
  EXPECT_FALSE(reply->file);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HttpClientTest, FileSinkRemovesWhatAFailedTransferWrote) {
  tessary::testing::TempDir dir;
  server.on("GET", "/stall", ScriptedReply::bytes(binary_body(1000)).with_stall(100));
  const auto target = dir / "stall.download";

  auto reply =
      client.send(net::HttpRequest{.url = server.url("/stall"), .stall_limit = 200ms, .sink = net::FileSink{target}});

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Stall);
  // Some of the body arrived before the stall. Leaving it on disk would let a later step take a
  // partial file for a finished download.
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(HttpClientTest, FileSinkThatCannotWriteIsAWriteFailure) {
  tessary::testing::TempDir dir;
  server.on("GET", "/file", ScriptedReply::bytes("abc"));
  // The parent folder is not created, so opening the file fails with the system's error 2. The
  // chain puts the client's message first and the cause after a colon.
  const auto target = dir / "missing-folder" / "file.download";

  auto reply = client.send(net::HttpRequest{.url = server.url("/file"), .sink = net::FileSink{target}});

  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, net::HttpFailureKind::Write);
  // The system's reason is the cause, so it is never lost on the way up.
  EXPECT_EQ(reply.error().error.chain(),
            "failed to write " + target.string() + ": No such file or directory (os error 2)");
}

// Threads that send through one client at once each find an idle
// connection when they send again: no more connections are made than
// threads send.
TEST(HttpClient, ConnectionsAreReusedByConcurrentThreads) {
  // Connections must stay open between requests for reuse to be seen, so the test builds its own
  // server and does not use the fixture's default one.
  FakeHttpServer server(FakeHttpServer::Connections::KeepAlive);
  auto client = net::HttpClient::create(kUserAgent).value();
  server.on("GET", "/a", ScriptedReply::text("a"));
  constexpr int kThreads = 12;
  constexpr int kPerThread = 10;
  std::atomic<int> good = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        auto reply = client.send(net::HttpRequest{.url = server.url("/a"), .timeout = 10s});
        // Threads only count successes and leave the checking to the main thread after the join.
        // The counter is atomic because twelve threads raise it.
        if (reply && reply->status == 200) ++good;
        // Idle a moment, as a worker that writes what it got: the others
        // meanwhile end their exchanges beside this thread's idle connection.
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(good.load(), kThreads * kPerThread);

  std::set<int> connections;
  // The client's port identifies the connection a request came in on, so the number of different
  // ports is the number of connections made.
  for (const auto& request : server.requests()) connections.insert(request.remote_port);
  // 120 requests may use at most 12 connections. Fewer is fine, since a thread may pick up one
  // that another left idle.
  EXPECT_LE(connections.size(), static_cast<std::size_t>(kThreads));
}

TEST(HttpClient, ConnectionsAreReused) {
  FakeHttpServer server(FakeHttpServer::Connections::KeepAlive);
  auto client = net::HttpClient::create(kUserAgent).value();
  server.on("GET", "/a", ScriptedReply::text("a"));

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.send(net::HttpRequest{.url = server.url("/a")}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // With one request at a time the first connection is idle again before the next send, so the
  // port must stay the same, not merely stay within a limit.
  EXPECT_EQ(requests[1].remote_port, requests[0].remote_port);
  EXPECT_EQ(requests[2].remote_port, requests[0].remote_port);
}

TEST_F(HttpClientTest, ConcurrentRequestsThroughOneClient) {
  // The reply is computed from the request, so each answer can be traced to the question that
  // caused it.
  server.on("GET", "/echo", [](const tessary::testing::RecordedRequest& request) {
    return ScriptedReply::text(request.param("n").value_or("?"));
  });
  constexpr int kThreads = 16;
  constexpr int kPerThread = 8;
  std::atomic<int> good = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while the thread is starting. The
    // rest is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Each request gets its own number from 0 to 127; thread 3 at i = 5 sends 29. A reply
        // handed to the wrong thread then fails the body comparison.
        const auto n = std::to_string(t * kPerThread + i);
        auto reply = client.send(net::HttpRequest{.url = server.url("/echo"), .query = {{"n", n}}, .timeout = 10s});
        if (reply && reply->status == 200 && reply->body == n) ++good;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kPerThread);
  // The exact total also shows that no request was silently sent twice.
  EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace

namespace {

// Where a redirect may go, judged on the two addresses (an https peer is not
// needed to see the downgrade refused).
struct PolicyCase {
  const char* name;
  const char* from;
  const char* location;
  // True stands for a request with a body or credentials, which the client test above covers with
  // real requests.
  bool carries_secrets;
  // Empty when the redirect may be followed, otherwise the complete message, so a row fails as
  // well if the right refusal is given for the wrong reason.
  std::optional<std::string> refused;
};

class RefusedRedirect : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(RefusedRedirect, Reason) {
  const auto& c = GetParam();
  EXPECT_EQ(net::refused_redirect(c.from, c.location, c.carries_secrets), c.refused);
}

// Applies with or without secrets, and comes before the origin rule: a downgrade with secrets
// reports this message, not the one about origins.
const std::string kDowngrade = "redirect from https to http refused";
// An origin is scheme, host and port together. Going from http to https on the same host is
// therefore another origin, and is refused if secrets are carried.
const std::string kElsewhere = "redirect to another origin refused: the request carries a body or credentials";
// An address that cannot be parsed is refused even for a plain request, since its origin cannot be
// compared. Examples are a space in the host, an unclosed IPv6 bracket, and port 99999, which is
// above the limit of 65535. The same holds when the source is the unreadable one.
const std::string kUnreadable = "redirect to an address that cannot be read refused";

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedRedirect,
    ::testing::Values(
        PolicyCase{"https_to_http", "https://api.example/a", "http://api.example/b", false, kDowngrade},
        PolicyCase{"https_to_http_with_secrets", "https://api.example/a", "http://api.example/b", true, kDowngrade},
        PolicyCase{"https_to_https_elsewhere", "https://api.example/a", "https://cdn.example/b", false, std::nullopt},
        PolicyCase{"http_to_https", "http://api.example/a", "https://api.example/b", false, std::nullopt},
        PolicyCase{"relative_path", "https://api.example/a/b", "../c?x=1", true, std::nullopt},
        PolicyCase{"scheme_relative_elsewhere", "https://api.example/a", "//cdn.example/b", true, kElsewhere},
        PolicyCase{"default_port_written_out", "https://api.example/a", "https://API.example:443/b", true,
                   std::nullopt},
        PolicyCase{"other_port", "https://api.example/a", "https://api.example:8443/b", true, kElsewhere},
        PolicyCase{"other_host", "https://api.example/a", "https://evil.example/a", true, kElsewhere},
        PolicyCase{"http_to_https_with_secrets", "http://api.example/a", "https://api.example/a", true, kElsewhere},
        // A Location is read as curl reads it when it follows one: spaces
        // allowed, so the rules hold for the address curl then asks.
        PolicyCase{"space_in_path_elsewhere", "http://127.0.0.1/login", "http://127.0.0.2/steal here", true,
                   kElsewhere},
        PolicyCase{"space_in_path_downgrade", "https://api.example/a", "http://api.example/steal here", false,
                   kDowngrade},
        PolicyCase{"space_in_query_elsewhere", "https://api.example/a", "https://evil.example/a?x=1 2", true,
                   kElsewhere},
        PolicyCase{"space_in_fragment_downgrade", "https://api.example/a", "http://api.example/a#f g", false,
                   kDowngrade},
        PolicyCase{"trailing_space_elsewhere", "https://api.example/a", "https://evil.example/a ", true, kElsewhere},
        PolicyCase{"space_in_relative_path", "https://api.example/a/b", "../steal here?x=1 2", true, std::nullopt},
        PolicyCase{"space_in_scheme_relative_elsewhere", "https://api.example/a", "//evil.example/steal here", true,
                   kElsewhere},
        PolicyCase{"space_in_scheme_relative_same_origin", "https://api.example/a", "//api.example/b c", true,
                   std::nullopt},
        PolicyCase{"space_in_host", "https://api.example/a", "https://evil .example/a", false, kUnreadable},
        PolicyCase{"space_in_host_with_secrets", "https://api.example/a", "https://evil .example/a", true,
                   kUnreadable},
        PolicyCase{"unclosed_ipv6_host", "https://api.example/a", "http://[::1/a", false, kUnreadable},
        PolicyCase{"port_out_of_range", "https://api.example/a", "https://api.example:99999/a", true, kUnreadable},
        PolicyCase{"unreadable_source", "", "https://api.example/a", false, kUnreadable}),
    tessary::testing::CaseName{});

}  // namespace
