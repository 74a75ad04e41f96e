// News and assemblies with live server status through the dispatcher, against
// a fake web API on loopback.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "accounts/api.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"
#include "support/error_text.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_app.hpp"
#include "support/test_paths.hpp"
#include "support/web_api_fixture.hpp"

using namespace tessary;
using tessary::testing::FakeWebApi;
using tessary::testing::online_status_body;
using tessary::testing::ScriptedReply;

namespace {

using NewsAndAssemblies = tessary::testing::WebApiFixture;

const std::string kNewsPath(FakeWebApi::kNewsPath);
const std::string kManifestPath(FakeWebApi::kAssembliesPath);
const std::string kStatusPath(FakeWebApi::kStatusPath);

TEST_F(NewsAndAssemblies, NewsInTheOrderOfTheReply) {
  // The ids come as 2, 1, so sorting by id would be noticed. Fields missing from the second item
  // must be written as null, not left out.
  api_.on("GET", kNewsPath,
          ScriptedReply::json(
              R"([{"id":2,"title":"B","images":["x.png"],"createdAt":"2025-01-02"},{"id":1,"title":"A"}])"));
  auto a = call("fetch_news");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text,
            R"([{"id":2,"title":"B","summary":null,"content":null,"images":["x.png"],"createdAt":"2025-01-02"},)"
            R"({"id":1,"title":"A","summary":null,"content":null,"images":null,"createdAt":null}])");
  const auto sent = api_.requests_to(FakeWebApi::kNewsPath);
  ASSERT_EQ(sent.size(), 1u);
  // The limit belongs to the request itself; the two items in the reply have no bearing on it.
  EXPECT_EQ(sent[0].param("limit"), "4");
}

// One failing reply and the error it must give. The expected text is a fmt pattern, so a literal
// brace in it would have to be doubled.
struct NewsCase {
  const char* name;
  ScriptedReply reply;
  std::string expected;  // {url}: the news URL
};

class NewsFails : public NewsAndAssemblies, public ::testing::WithParamInterface<NewsCase> {};

TEST_P(NewsFails, WithTheTextOfItsStep) {
  api_.on("GET", kNewsPath, GetParam().reply);
  auto a = call("fetch_news");
  EXPECT_FALSE(a.ok);
  // The pattern comes from the test parameter and is not known at compile time, hence
  // fmt::runtime. The URL is filled in here because it is read from the fixture's state, which
  // does not exist yet when the cases are listed.
  EXPECT_TRUE(tessary::testing::has_outer_text(
      a.text, fmt::format(fmt::runtime(GetParam().expected), fmt::arg("url", state_->services.api_endpoints.news_url))));
}

// The body is parsed before the status is looked at: the 502 page fails as a parse error that
// quotes the body, while the 503 with valid JSON gets as far as the status error. A list wrapped
// in "items" is refused here, although fetch_assemblies accepts one.
INSTANTIATE_TEST_SUITE_P(
    Replies, NewsFails,
    ::testing::Values(NewsCase{"object_holding_a_list", ScriptedReply::json(R"({"items":[{"id":1,"title":"A"}]})"),
                               "json conversion failed"},
                      NewsCase{"refused_with_json", ScriptedReply::json(R"({"detail":"down"})", 503),
                               "request failed with status 503 Service Unavailable"},
                      NewsCase{"empty_body", ScriptedReply::json(""), "json parse failed for {url} body="},
                      NewsCase{"html_page", ScriptedReply::text("<p>x</p>", 502),
                               "json parse failed for {url} body=<p>x</p>"}),
    tessary::testing::CaseName{});

// An item that does not convert is left out with one log line naming its
// place in the reply; the others are shown in their order.
struct NewsSkipCase {
  const char* name;
  std::string reply;
  std::string expected;
  // Zero-based places in the reply as received, not in the shortened list: with bad items around
  // one good one, this is {0, 2}.
  std::vector<std::size_t> skipped;
};

class NewsSkips : public NewsAndAssemblies, public ::testing::WithParamInterface<NewsSkipCase> {};

TEST_P(NewsSkips, ABadItemIsLeftOutAndLogged) {
  const NewsSkipCase& c = GetParam();
  api_.on("GET", kNewsPath, ScriptedReply::json(c.reply));
  auto a = call("fetch_news");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, c.expected);
  std::vector<std::size_t> logged;
  // Each case skips at least one item, so a changed log prefix leaves this list empty and fails
  // the comparison instead of passing unnoticed.
  for (const std::string& line : tessary::testing::lines_of(launcher_log())) {
    const std::string prefix = "[launcher.api] news item skipped index=";
    if (!line.starts_with(prefix)) continue;
    // std::stoul stops at the first character that is not a digit, so the error text after the
    // index does no harm; its presence is checked separately below.
    logged.push_back(std::stoul(line.substr(prefix.size())));
    EXPECT_NE(line.find(" error="), std::string::npos) << line;
  }
  EXPECT_EQ(logged, c.skipped);
}

// How the item {"id":1,"title":"A"} is written in the answer: the four fields it lacks appear as
// null.
const std::string kNewsA = R"({"id":1,"title":"A","summary":null,"content":null,"images":null,"createdAt":null})";

// An id must be an integer: 1.5 is refused, not rounded. When no item converts, the command still
// succeeds, with an empty list. In the case with two items of id 1, only the one without a title
// is dropped, so the id does not decide.
INSTANTIATE_TEST_SUITE_P(
    Replies, NewsSkips,
    ::testing::Values(
        NewsSkipCase{"id_not_an_integer", R"([{"id":"seven","title":"B"},{"id":1,"title":"A"}])", "[" + kNewsA + "]",
                     {0}},
        NewsSkipCase{"id_a_fraction", R"([{"id":1,"title":"A"},{"id":1.5,"title":"B"}])", "[" + kNewsA + "]", {1}},
        NewsSkipCase{"item_without_title", R"([{"id":1},{"id":1,"title":"A"},{"id":2}])", "[" + kNewsA + "]",
                     {0, 2}},
        NewsSkipCase{"item_of_the_wrong_kind", R"([5,{"id":1,"title":"A"},null])", "[" + kNewsA + "]", {0, 2}},
        NewsSkipCase{"every_item_bad", R"([5,"x"])", "[]", {0, 1}}),
    tessary::testing::CaseName{});

TEST_F(NewsAndAssemblies, NewsFromAPeerThatRefusesConnections) {
  // The endpoint is replaced in the shared state before the call, and the error must name that
  // whole address.
  state_->services.api_endpoints.news_url = tessary::testing::refused_url("/api/v1/news?limit=4");
  EXPECT_TRUE(tessary::testing::has_outer_text(call("fetch_news").text,
                                               "request failed for " + state_->services.api_endpoints.news_url));
}

struct ListCase {
  const char* name;
  std::string reply;
  // Holds either outcome, since the test compares it with the joined names on success and with the
  // error text on failure.
  std::string names;  // the names of the profiles returned, comma-separated, or the error
};

class AssemblyList : public NewsAndAssemblies, public ::testing::WithParamInterface<ListCase> {};

TEST_P(AssemblyList, FromTheReplyOrItsItemsOrData) {
  api_.on("GET", kManifestPath, ScriptedReply::json(GetParam().reply));
  auto a = call("fetch_assemblies");
  std::string names;
  if (a.ok) {
    auto value = json::parse(a.text);
    ASSERT_TRUE(value);
    // The dereferences rely on a successful answer being an array whose profiles each have a
    // string name; the command refuses elements without one.
    for (const json::Value& profile : *value->array_if()) {
      names += (names.empty() ? "" : ",") + std::string(*profile.get("name")->string_if());
    }
  }
  EXPECT_EQ(a.ok ? names : a.text, GetParam().names);
  // No profile in these cases has a host, so there is nothing to ask the status endpoint about.
  EXPECT_TRUE(api_.requests_to(FakeWebApi::kStatusPath).empty());
}

// A bare array is taken as it is; in an object, "items" wins over "data", but only if it is an
// array. Other shapes give an empty list, not an error. One bad element fails the whole call,
// unlike the news, where it is merely left out.
INSTANTIATE_TEST_SUITE_P(
    Replies, AssemblyList,
    ::testing::Values(
        ListCase{"array", R"([{"name":"a"},{"name":"b"}])", "a,b"},
        ListCase{"items", R"({"items":[{"name":"i"}],"data":[{"name":"d"}]})", "i"},
        ListCase{"items_not_an_array", R"({"items":{"name":"i"},"data":[{"name":"d"}]})", "d"},
        ListCase{"neither", R"({"list":[{"name":"x"}]})", ""}, ListCase{"string", R"("assemblies")", ""},
        ListCase{"null", "null", ""}, ListCase{"blank_body", "  ", ""},
        ListCase{"element_without_name", R"([{"name":"a"},{"serverName":"b"}])",
                 "invalid assemblies payload: missing field `name`"},
        ListCase{"element_of_the_wrong_kind", R"({"data":[{"name":"a"},7]})",
                 "invalid assemblies payload: invalid type: integer `7`, expected struct ServerProfile"}),
    tessary::testing::CaseName{});

TEST_F(NewsAndAssemblies, AssembliesFailWithTheTextsOfTheGet) {
  // Replies registered for the same path are used up in order, one per call, so the order of the
  // three calls below matters. A single registered reply serves repeated calls, as other tests
  // here rely on.
  api_.on("GET", kManifestPath, ScriptedReply::json(R"({"detail":"x"})", 404))
      .on("GET", kManifestPath, ScriptedReply::text("<html>", 500))
      .on("GET", kManifestPath, ScriptedReply::json("", 500));
  EXPECT_EQ(call("fetch_assemblies").text, "request failed with status 404 Not Found");
  // The body that is not JSON decides the error, and its status 500 is not mentioned.
  EXPECT_EQ(call("fetch_assemblies").text,
            fmt::format("json parse failed for {} body=<html>: expected value at line 1 column 1",
                        state_->services.api_endpoints.assemblies_url));
  EXPECT_EQ(call("fetch_assemblies").text, "[]");
}

// Answers each status query by its host: "down" with 500, "junk" with a body
// that is not JSON, any other with an online status whose count is the port.
ScriptedReply status_by_host(const tessary::testing::RecordedRequest& request) {
  const std::string host = request.param("host").value_or("");
  if (host == "down") return ScriptedReply::json("{}", 500);
  if (host == "junk") return ScriptedReply::text("online");
  // Using the port as the player count ties each answer to its query: a profile showing 25566
  // players can only have got the reply for port 25566. A query without a port would count as 0.
  return ScriptedReply::json(
      online_status_body(static_cast<unsigned>(std::stoul(request.param("port").value_or("0"))), 100));
}

std::vector<std::pair<std::string, std::string>> queried(const FakeWebApi& api) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& request : api.requests_to(FakeWebApi::kStatusPath)) {
    // A question mark stands for a parameter that was not sent, which keeps it apart from one sent
    // without a value.
    out.emplace_back(request.param("host").value_or("?"), request.param("port").value_or("?"));
  }
  return out;
}

// Nine profiles that lead to six queries. "none" and "blank" have no usable host; "same-again"
// spells out the default port and so shares the query of "plain". The others cover a port inside
// the host, the snake_case key, a bracketed IPv6 address and surrounding spaces. "junk" brings its
// own online values, to show that they are replaced.
constexpr std::string_view kManifest = R"([
  {"name":"none"},
  {"name":"blank","onlineHost":"  ","onlinePort":"1"},
  {"name":"plain","onlineHost":"game-host"},
  {"name":"in-host","online_host":"game-host:25566"},
  {"name":"same-again","onlineHost":"game-host","onlinePort":"25565"},
  {"name":"ipv6","onlineHost":"[2001:db8::1]:25570"},
  {"name":"spaced","onlineHost":" spaced ","onlinePort":" 25567 "},
  {"name":"down","onlineHost":"down"},
  {"name":"junk","onlineHost":"junk","online":true,"playersOnline":5}
])";

std::string status_fields(const json::Value& profile) {
  std::string out;
  // Each key must be present in the written profile, if only as null, since the result of get is
  // dereferenced. Strings keep their quotes, which tells the text "25565" from the number 25565.
  for (const char* key : {"onlineHost", "onlinePort", "online", "playersOnline", "playersMax"}) {
    out += (out.empty() ? "" : " ") + json::to_compact(*profile.get(key));
  }
  return out;
}

TEST_F(NewsAndAssemblies, EveryServerIsAskedOnceAndTheCacheServesTheNextCall) {
  // The clock is replaced before the first call, so that the age of the cached answers is measured
  // on it from the start.
  tessary::testing::ScopedManualClock clock;
  api_.on("GET", kManifestPath, ScriptedReply::json(std::string(kManifest)));
  api_.on("GET", kStatusPath, status_by_host);
  auto a = call("fetch_assemblies");
  ASSERT_TRUE(a.ok) << a.text;
  auto value = json::parse(a.text);
  ASSERT_TRUE(value);
  std::vector<std::string> fields;
  for (const json::Value& profile : *value->array_if()) fields.push_back(status_fields(profile));
  // Host and port are shown as they were resolved for "plain", "in-host" and "ipv6", but "spaced"
  // keeps its blanks although its query was trimmed. A failed query gives false and null counts,
  // even for "junk", whose manifest entry claimed to be online with 5 players. Profiles that are
  // not asked have null for all three status fields.
  EXPECT_EQ(fields, (std::vector<std::string>{
                        R"(null null null null null)",
                        R"("  " "1" null null null)",
                        R"("game-host" "25565" true 25565 100)",
                        R"("game-host" "25566" true 25566 100)",
                        R"("game-host" "25565" true 25565 100)",
                        R"("2001:db8::1" "25570" true 25570 100)",
                        R"(" spaced " " 25567 " true 25567 100)",
                        R"("down" "25565" false null null)",
                        R"("junk" "25565" false null null)",
                    }));
  // Written in camelCase, the other fields as read.
  EXPECT_TRUE(a.text.starts_with(R"([{"name":"none","serverName":null,)")) << a.text;
  const std::vector<std::pair<std::string, std::string>> first = {
      {"game-host", "25565"}, {"game-host", "25566"}, {"2001:db8::1", "25570"},
      {"spaced", "25567"},    {"down", "25565"},      {"junk", "25565"},
  };
  // Asked in parallel, so in any order.
  auto asked = queried(api_);
  // Both sides are sorted, so the comparison ignores the order of arrival but still notices a
  // missing or repeated query.
  std::sort(asked.begin(), asked.end());
  auto expected_asked = first;
  std::sort(expected_asked.begin(), expected_asked.end());
  EXPECT_EQ(asked, expected_asked);

  // Within 2031 seconds every answer comes from the cache, failures included.
  clock->advance(std::chrono::milliseconds(2030'900));
  auto again = call("fetch_assemblies");
  EXPECT_EQ(again.text, a.text);
  EXPECT_EQ(queried(api_).size(), first.size());

  // This brings the clock to exactly 2031 seconds after the first call. An entry is already stale
  // at that age, so all six servers are asked again and the total goes from 6 to 12.
  clock->advance(std::chrono::milliseconds(100));
  EXPECT_EQ(call("fetch_assemblies").text, a.text);
  EXPECT_EQ(queried(api_).size(), 2 * first.size());
}

TEST_F(NewsAndAssemblies, AStatusEndpointThatCannotBeReachedGivesOffline) {
  // Only the status address is replaced; the manifest still comes from the fake API. The failed
  // query must not fail the command or lose the profile's host and port.
  state_->services.api_endpoints.status_url = tessary::testing::refused_url("/api/v1/minecraft/status");
  api_.on("GET", kManifestPath, ScriptedReply::json(R"([{"name":"a","onlineHost":"h","onlinePort":"1"}])"));
  auto a = call("fetch_assemblies");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_NE(a.text.find(R"("onlineHost":"h","onlinePort":"1","online":false,"playersOnline":null,"playersMax":null)"),
            std::string::npos)
      << a.text;
}

TEST_F(NewsAndAssemblies, AHungCallHoldsUpOnlyItsOwnCommand) {
  api_.on("GET", kNewsPath, ScriptedReply::json("[]").with_delay(std::chrono::hours(1)));
  api_.on("GET", kManifestPath, ScriptedReply::json("[]"));
  auto hung = std::make_shared<tessary::testing::RecordingResponder>();
  // Dispatched directly, because call() waits for the answer and would hang here. The responder is
  // shared with the dispatcher, so the test can look at it later.
  dispatcher_.dispatch(app::CommandCall{"fetch_news", json::Object{}, nullptr, hung});
  // The next calls start only after the news request has reached the server. Otherwise they might
  // finish before anything was held up and prove nothing.
  ASSERT_TRUE(api_.wait_for_requests(1, std::chrono::seconds(10)));
  EXPECT_EQ(call("fetch_assemblies").text, "[]");
  EXPECT_EQ(call("restore_session").text, R"({"profile":null,"session":null})");
  EXPECT_EQ(hung->answer_count(), 0);
}

// Web API limits of a test's own, put back afterwards.
class ScopedWebApiLimits {
 public:
  // Installing the new limits returns the ones in force before, which are kept for the destructor.
  // Limits not named by the caller take the defaults of the struct, not the values in force.
  explicit ScopedWebApiLimits(accounts::WebApiLimits limits)
      : previous_(accounts::replace_web_api_limits(std::make_shared<const accounts::WebApiLimits>(limits))) {}
  ~ScopedWebApiLimits() { accounts::replace_web_api_limits(previous_); }
  // A copy would put the previous limits back a second time, possibly over limits installed since
  // then.
  ScopedWebApiLimits(const ScopedWebApiLimits&) = delete;
  ScopedWebApiLimits& operator=(const ScopedWebApiLimits&) = delete;

 private:
  std::shared_ptr<const accounts::WebApiLimits> previous_;
};

// A reply that keeps sending a byte now and then never trips the no-data
// limit; the total limit ends it.
TEST_F(NewsAndAssemblies, ATricklingReplyEndsAtTheTotalLimit) {
  // A byte every 50 ms stays well below the 400 ms stall limit, while the 302 bytes would need
  // about 15 seconds, far beyond the total of 800 ms. The padding is valid JSON whitespace, so the
  // full reply would have been accepted and only the time limit can cause the failure.
  ScopedWebApiLimits limits({.total = std::chrono::milliseconds(800), .stall = std::chrono::milliseconds(400)});
  api_.on("GET", kNewsPath,
          ScriptedReply::json("[" + std::string(300, ' ') + "]").with_trickle(std::chrono::milliseconds(50)));
  auto a = call("fetch_news");
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(tessary::testing::has_outer_text(a.text, "read response body failed"));
}

// A status endpoint that never answers costs each server the status query's
// own limit, not the no-data limit of the other calls.
TEST_F(NewsAndAssemblies, ASilentStatusEndpointCostsEachServerItsOwnLimit) {
  // With the general limits at an hour, only the 300 ms for a status query can end these calls in
  // reasonable time.
  ScopedWebApiLimits limits(
      {.total = std::chrono::hours(1), .stall = std::chrono::hours(1), .status_query = std::chrono::milliseconds(300)});
  api_.on("GET", kStatusPath, ScriptedReply::json(online_status_body(1, 2)).with_delay(std::chrono::hours(1)));
  api_.on("GET", kManifestPath,
          ScriptedReply::json(R"([{"name":"a","onlineHost":"h1"},{"name":"b","onlineHost":"h2"},)"
                              R"({"name":"c","onlineHost":"h3"}])"));
  auto a = call("fetch_assemblies");
  ASSERT_TRUE(a.ok) << a.text;
  auto value = json::parse(a.text);
  ASSERT_TRUE(value && value->is_array());
  for (const json::Value& profile : *value->array_if()) {
    EXPECT_EQ(*profile.get("online"), json::Value(false));
    EXPECT_TRUE(profile.get("playersOnline")->is_null());
  }
  // The three hosts differ, so none of the queries is shared, and a timeout is not followed by a
  // second attempt.
  EXPECT_EQ(api_.requests_to(FakeWebApi::kStatusPath).size(), 3u);
}

// A manifest of `count` assemblies on the hosts h0, h1, ...
std::string manifest_of_hosts(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    // Different hosts make sure that each profile needs a query of its own. Doubled braces are
    // fmt's way to write a literal one; for i = 1 this appends ,{"name":"a1","onlineHost":"h1"}. A
    // count of 0 gives an empty array.
    out += fmt::format(R"({}{{"name":"a{}","onlineHost":"h{}"}})", i == 0 ? "" : ",", i, i);
  }
  return out + "]";
}

// Silent servers are asked side by side, and the list is answered at the one
// deadline over all of them, each shown without an online count.
TEST_F(NewsAndAssemblies, SilentServersAreAnsweredWithinTheOneDeadline) {
  // The limit on the whole round of queries is the only short one, so an answer after about 600 ms
  // must come from it.
  ScopedWebApiLimits limits({.total = std::chrono::hours(1),
                             .stall = std::chrono::hours(1),
                             .status_query = std::chrono::hours(1),
                             .status_queries = std::chrono::milliseconds(600)});
  api_.on("GET", kStatusPath, ScriptedReply::json(online_status_body(1, 2)).with_delay(std::chrono::hours(1)));
  api_.on("GET", kManifestPath, ScriptedReply::json(manifest_of_hosts(3)));
  const auto started = std::chrono::steady_clock::now();
  auto a = call("fetch_assemblies");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(a.ok) << a.text;
  // The lower bound shows that the call did wait for the deadline, with some room for timing. The
  // upper one is generous for slow machines but far below the hour of the other limits.
  EXPECT_GE(took, std::chrono::milliseconds(500));
  EXPECT_LT(took, std::chrono::seconds(5));
  auto value = json::parse(a.text);
  ASSERT_TRUE(value && value->is_array());
  ASSERT_EQ(value->array_if()->size(), 3u);
  for (const json::Value& profile : *value->array_if()) {
    EXPECT_EQ(*profile.get("online"), json::Value(false));
    EXPECT_TRUE(profile.get("playersOnline")->is_null());
    EXPECT_TRUE(profile.get("playersMax")->is_null());
  }
  // All three requests arrived although none was answered. Asked one after another, the first
  // would have used up the deadline and the others would never have been sent.
  EXPECT_EQ(api_.requests_to(FakeWebApi::kStatusPath).size(), 3u);
}

// At most sixteen queries run at once; once the deadline has passed no further
// one is started, and the servers not asked are asked by the next call.
TEST_F(NewsAndAssemblies, SixteenQueriesAtOnceAndNoneStartedAfterTheDeadline) {
  // Forty queries of 150 ms, sixteen at a time, take three rounds or about 450 ms. The 30 seconds
  // therefore never cut the round short, and each server gets its answer.
  ScopedWebApiLimits limits({.total = std::chrono::hours(1),
                             .stall = std::chrono::hours(1),
                             .status_query = std::chrono::hours(1),
                             .status_queries = std::chrono::seconds(30)});
  // The handler can run for several requests at the same time, so both counters are changed only
  // under this mutex.
  std::mutex mutex;
  int running = 0;
  int most = 0;
  api_.on("GET", kStatusPath, [&](const tessary::testing::RecordedRequest& request) {
    {
      std::lock_guard lock(mutex);
      // The request counts itself before the comparison, so the highest value is the number of
      // queries that overlapped.
      most = std::max(most, ++running);
    }
    // The wait is outside the lock. Holding the mutex here would let requests through one by one,
    // and the highest count would stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    {
      std::lock_guard lock(mutex);
      --running;
    }
    return status_by_host(request);
  });
  api_.on("GET", kManifestPath, ScriptedReply::json(manifest_of_hosts(40)));
  auto a = call("fetch_assemblies");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(api_.requests_to(FakeWebApi::kStatusPath).size(), 40u);
  EXPECT_LE(most, 16);
  // Without this check, a version that asks the servers one at a time would also pass the upper
  // bound.
  EXPECT_GT(most, 1);
  auto value = json::parse(a.text);
  ASSERT_TRUE(value && value->is_array());
  for (const json::Value& profile : *value->array_if()) EXPECT_EQ(*profile.get("online"), json::Value(true));
}

TEST_F(NewsAndAssemblies, ServersNotAskedByTheDeadlineAreAskedNextTime) {
  // The sixteen queries started first hang until the 400 ms are over, so no place becomes free for
  // the remaining four of the twenty.
  ScopedWebApiLimits limits({.total = std::chrono::hours(1),
                             .stall = std::chrono::hours(1),
                             .status_query = std::chrono::hours(1),
                             .status_queries = std::chrono::milliseconds(400)});
  api_.on("GET", kStatusPath, ScriptedReply::json(online_status_body(1, 2)).with_delay(std::chrono::hours(1)));
  api_.on("GET", kManifestPath, ScriptedReply::json(manifest_of_hosts(20)));
  auto a = call("fetch_assemblies");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(api_.requests_to(FakeWebApi::kStatusPath).size(), 16u);
  // The servers that were not asked are still in the list; the deadline shortens the querying, not
  // the answer.
  EXPECT_EQ(json::parse(a.text)->array_if()->size(), 20u);
  // The sixteen asked are cached as offline; the four others are asked now.
  auto b = call("fetch_assemblies");
  ASSERT_TRUE(b.ok) << b.text;
  // The same text twice means that a server not asked in time is shown just like one that did not
  // answer. Only the cache tells them apart.
  EXPECT_EQ(b.text, a.text);
  // 16 from the first call and 4 from this one: the cached failures are not asked again.
  EXPECT_EQ(api_.requests_to(FakeWebApi::kStatusPath).size(), 20u);
}

// Far more calls than the pool has threads, all held by a silent web API, do
// not delay the short local commands: they are answered while every one of
// the held calls still waits.
TEST_F(NewsAndAssemblies, SixHundredHungCallsDoNotDelayLogoutOrSaveSettings) {
  api_.on("GET", kNewsPath, ScriptedReply::json("[]").with_delay(std::chrono::hours(1)));
  std::vector<std::shared_ptr<tessary::testing::RecordingResponder>> hung;
  for (int i = 0; i < 600; ++i) {
    hung.push_back(std::make_shared<tessary::testing::RecordingResponder>());
    // Each call gets a responder of its own, so a single early answer among the 600 would show in
    // the sum at the end.
    dispatcher_.dispatch(app::CommandCall{"fetch_news", json::Object{}, nullptr, hung.back()});
  }
  // Waiting for all 600 would fail, since calls queued behind the busy threads send no request
  // while those are held. 32 requests are enough to show that the web API is holding calls before
  // the local commands are tried.
  ASSERT_TRUE(api_.wait_for_requests(32, std::chrono::seconds(30)));
  EXPECT_EQ(call("logout").text, "null");
  const auto saved = call("save_settings", R"({"settings":{"language":"en"}})");
  EXPECT_TRUE(saved.ok) << saved.text;
  // The first 16 characters are exactly the language entry, so the other settings may hold
  // anything. Reading the value back shows that the save was carried out and not merely accepted.
  EXPECT_EQ(call("load_settings").text.substr(0, 16), R"({"language":"en")");
  std::size_t answered = 0;
  for (const auto& responder : hung) answered += static_cast<std::size_t>(responder->answer_count());
  // Checked last: a held call that had ended earlier would have freed a thread, and the quick
  // answers above would prove nothing.
  EXPECT_EQ(answered, 0u);
}

}  // namespace
