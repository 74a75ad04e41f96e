// The presence worker against a fake Discord client on a Unix socket.
#include "presence/discord_presence.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "model/json_writer.hpp"
#include "platform/local_socket.hpp"
#include "platform/temporary_files.hpp"
#include "support/child_process.hpp"
#include "support/fake_discord.hpp"
#include "support/harness_session.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::FakeDiscord;

namespace {

core::DiscordConfig config() {
  core::DiscordConfig c;
  c.client_id = "1290000000000000000";
  c.details = "In the launcher";
  c.large_image_key = "icon";
  return c;
}

std::string compact(const json::Value& value) { return json::to_compact(value); }

// Waits until the log has a line with `part`.
bool wait_for_line(const tessary::testing::LogCapture& log, std::string_view part,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!log.lines_with(part).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(DiscordWorker, HandshakeThenTheDefaultsThenEachMessageThenGoodbye) {
  tessary::testing::LogCapture log;
  tessary::testing::TempDir runtime;
  FakeDiscord discord(runtime / "discord-ipc-0");
  {
    auto sender = presence::start_discord_worker(config(), {runtime / "discord-ipc-0"});
    ASSERT_TRUE(sender);
    ASSERT_TRUE(discord.wait_for_frames(2));
    model::DiscordActivityPayload update;
    update.state = "Picking an assembly";
    sender->send(presence::DiscordUpdate{update});
    presence::set_playing_presence(*sender, "Steve", "Tessary Survival", 1700000000);
    presence::set_after_game_presence(*sender);
    sender->send(presence::DiscordClear{});
    ASSERT_TRUE(discord.wait_for_frames(6));
  }
  // The last sender is gone: the worker says goodbye.
  ASSERT_TRUE(discord.wait_for_frames(7));
  const auto frames = discord.frames();
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(compact(frames[0].payload), R"({"client_id":"1290000000000000000","v":1})");
  EXPECT_EQ(frames[6].opcode, 2u);
  const json::Value* args = frames[1].payload.get("args");
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(compact(*args->get("pid")), std::to_string(getpid()));
  EXPECT_NE(frames[1].payload.get("nonce"), nullptr);
  // Each reply came after a ping, which the worker answered.
  EXPECT_EQ(discord.pongs(), 5);

  const auto activities = discord.activities();
  ASSERT_EQ(activities.size(), 5u);
  EXPECT_EQ(compact(activities[0]), R"({"assets":{"large_image":"icon"},"details":"In the launcher"})");
  EXPECT_EQ(compact(activities[1]),
            R"({"assets":{"large_image":"icon"},"details":"In the launcher","state":"Picking an assembly"})");
  EXPECT_EQ(compact(activities[2]),
            R"({"assets":{"large_image":"icon","large_text":"Minecraft","small_text":"Steve"},)"
            R"("details":"Играет за Steve","state":"На сборке Tessary Survival","timestamps":{"start":1700000000}})");
  EXPECT_EQ(compact(activities[3]),
            R"({"assets":{"large_image":"icon"},"details":"В лаунчере tessary.net","state":"Выбирает сборку"})");
  EXPECT_TRUE(activities[4].is_null());
  EXPECT_EQ(log.lines_with("[discord] rich presence connected").size(), 1u);
  EXPECT_TRUE(log.lines_with("[discord] failed").empty());
}

TEST(DiscordWorker, AnErrorReplyIsLoggedAndTheWorkerGoesOn) {
  tessary::testing::LogCapture log;
  tessary::testing::TempDir runtime;
  FakeDiscord discord(runtime / "discord-ipc-3");
  discord.fail_commands_with("child \"activity\" fails");
  auto sender = presence::start_discord_worker(config(), {runtime / "discord-ipc-0", runtime / "discord-ipc-3"});
  ASSERT_TRUE(discord.wait_for_frames(2));
  sender->send(presence::DiscordClear{});
  ASSERT_TRUE(discord.wait_for_frames(3));
  ASSERT_TRUE(wait_for_line(log, "[discord] failed to clear activity"));
  EXPECT_EQ(log.lines_with("[discord] failed to set initial activity: child \"activity\" fails").size(), 1u);
}

TEST(DiscordWorker, NoClientGivesOneLineAndLaterMessagesNothing) {
  tessary::testing::LogCapture log;
  tessary::testing::TempDir runtime;
  auto sender = presence::start_discord_worker(config(), {runtime / "discord-ipc-0", runtime / "discord-ipc-1"});
  ASSERT_TRUE(sender);
  ASSERT_TRUE(wait_for_line(log, "[discord] failed to connect"));
  sender->send(presence::DiscordClear{});
  presence::set_after_game_presence(*sender);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto lines = log.lines_with("[discord]");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[discord] failed to connect: no Discord client socket of this user found");
}

TEST(DiscordWorker, ARefusedHandshakeIsTheConnectFailure) {
  tessary::testing::LogCapture log;
  tessary::testing::TempDir runtime;
  FakeDiscord discord(runtime / "discord-ipc-0");
  discord.refuse_handshake_with("Invalid Client ID");
  auto sender = presence::start_discord_worker(config(), {runtime / "discord-ipc-0"});
  ASSERT_TRUE(wait_for_line(log, "[discord] failed to connect"));
  EXPECT_EQ(log.lines_with("[discord] failed to connect: Discord refused the handshake: Invalid Client ID").size(), 1u);
}

// Pings count among the frames a wait reads, so a client that only pings
// cannot keep the handshake waiting.
TEST(DiscordWorker, PingsAloneDoNotKeepTheHandshakeWaiting) {
  const struct {
    int pings;
    bool connects;
  } cases[] = {{3, true}, {100, false}};
  for (const auto& c : cases) {
    tessary::testing::LogCapture log;
    tessary::testing::TempDir runtime;
    FakeDiscord discord(runtime / "discord-ipc-0");
    discord.ping_before_ready(c.pings);
    auto sender = presence::start_discord_worker(config(), {runtime / "discord-ipc-0"});
    ASSERT_TRUE(wait_for_line(log, c.connects ? "[discord] rich presence connected" : "[discord] failed to connect"))
        << c.pings;
    if (c.connects) {
      // The handshake and the initial activity; every ping was answered.
      ASSERT_TRUE(discord.wait_for_frames(2));
      EXPECT_GE(discord.pongs(), c.pings);
    } else {
      EXPECT_EQ(log.lines_with("[discord] failed to connect: Discord sent no READY").size(), 1u);
    }
  }
}

// A peer that drips its READY, one byte every 400 ms: under the limit for
// each piece, far over it for the whole frame (its 53 bytes take 21 s). The
// handshake gives up at the one deadline of its reply, long before the
// frame is whole, and the headless driver's exit waits for the worker 2 s at
// most: it ends before the worker gives up at its 5 s deadline.
TEST(DiscordWorker, ADrippingPeerIsGivenUpAtTheReplyDeadline) {
  using Clock = std::chrono::steady_clock;
  {
    tessary::testing::LogCapture log;
    tessary::testing::TempDir runtime;
    FakeDiscord discord(runtime / "discord-ipc-0");
    discord.drip_frames(std::chrono::milliseconds(400));
    const auto start = Clock::now();
    auto sender = presence::start_discord_worker(config(), {runtime / "discord-ipc-0"});
    ASSERT_TRUE(wait_for_line(log, "[discord] failed to connect", std::chrono::seconds(20)));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_EQ(log.lines_with("[discord] failed to connect: timed out waiting for the peer").size(), 1u);
  }
  tessary::testing::TempDir home;
  tessary::testing::TempDir runtime;
  FakeDiscord discord(runtime / "discord-ipc-0");
  discord.drip_frames(std::chrono::milliseconds(400));
  tessary::testing::HarnessSession harness(home.path(), {{"XDG_RUNTIME_DIR", runtime.path().string()}});
  ASSERT_TRUE(discord.wait_for_frames(1));
  EXPECT_EQ(harness.finish(std::chrono::seconds(20)), 0);
  // The driver did not wait out the handshake: the worker had not given up yet.
  EXPECT_EQ(harness.stderr_text().find("[discord] failed to connect"), std::string::npos) << harness.stderr_text();
}

// A listener that takes no connection and whose queue is full: the connect
// gives up at the limit instead of waiting for good.
TEST(LocalSocket, ConnectingToAFullQueueGivesUp) {
  tessary::testing::TempDir runtime;
  const std::filesystem::path path = runtime / "discord-ipc-0";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  // The first connection fills the queue of a listener with no backlog.
  auto first = platform::connect_own_local_socket(path, std::chrono::milliseconds(200));
  ASSERT_TRUE(first) << first.error().message();
  auto second = platform::connect_own_local_socket(path, std::chrono::milliseconds(200));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "timed out connecting to " + path.string());
  close(listener);
}

TEST(DiscordWorker, WithoutAClientIdNothingStarts) {
  tessary::testing::LogCapture log;
  core::DiscordConfig c = config();
  c.client_id = "  ";
  EXPECT_FALSE(presence::start_discord_worker(c, {}));
  EXPECT_EQ(log.lines_with("[discord] rich presence disabled: DISCORD_CLIENT_ID is empty").size(), 1u);
}

// A socket of another user, made by a listener that runs as that user.
class ForeignSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
    std::filesystem::permissions(runtime_.path(), std::filesystem::perms::all);
  }

  std::unique_ptr<tessary::testing::PipedChild> listen_as_nobody(const std::filesystem::path& path) {
    // The listener's user may not reach the files that ThreadSanitizer's
    // options name in a private checkout (the suppressions are read at
    // start, so the listener would end at once): it runs with the runtime's
    // defaults, any report on its standard error.
    std::map<std::string, std::string> env;
    if (std::getenv("TSAN_OPTIONS") != nullptr) env["TSAN_OPTIONS"] = "";
    auto child = std::make_unique<tessary::testing::PipedChild>(
        "/usr/bin/setpriv",
        std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups",
                                 (tessary::testing::build_dir() / "tessary-socket-listener").string(), path.string()},
        env, runtime_ / "listener.err");
    EXPECT_EQ(child->read_line(std::chrono::seconds(10)), "listening");
    return child;
  }

  tessary::testing::LogCapture log_;
  tessary::testing::TempDir runtime_;
};

TEST_F(ForeignSocket, IsPassedOverForTheNextCandidate) {
  auto foreign = listen_as_nobody(runtime_ / "discord-ipc-0");
  FakeDiscord discord(runtime_ / "discord-ipc-1");
  auto sender = presence::start_discord_worker(config(), {runtime_ / "discord-ipc-0", runtime_ / "discord-ipc-1"});
  ASSERT_TRUE(discord.wait_for_frames(2));
  EXPECT_EQ(log_.lines_with("[discord] rich presence connected").size(), 1u);
  foreign->close_input();
  // The foreign listener was never connected to.
  EXPECT_EQ(foreign->read_line(std::chrono::seconds(5)), std::nullopt);
}

TEST_F(ForeignSocket, OwnedByUsButServedByAnotherUserIsRefusedAfterConnecting) {
  const std::filesystem::path path = runtime_ / "discord-ipc-0";
  auto foreign = listen_as_nobody(path);
  ASSERT_EQ(lchown(path.c_str(), geteuid(), getegid()), 0);
  auto sender = presence::start_discord_worker(config(), {path});
  ASSERT_TRUE(wait_for_line(log_, "[discord] failed to connect"));
  const auto lines = log_.lines_with("[discord] failed to connect");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("runs as another user (uid 65534)"), std::string::npos) << lines[0];
  EXPECT_EQ(foreign->read_line(std::chrono::seconds(5)), "accepted");
}

}  // namespace
