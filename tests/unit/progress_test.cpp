/*
 * Drives the launcher's progress, game-state and presence reporting through a recording app and
 * compares what commands answer with what was sent. A report goes into a slot held by the shared
 * services, becomes a log line, and is emitted as events; the page commands read or clear that
 * same slot. The game-running flag lives in the same services and decides whether presence
 * messages reach the worker's channel. The tests build on a fixture that supplies the state, the
 * app, the reporter and the command call.
 */
#include <gtest/gtest.h>

#include "app/page_reporter.hpp"
#include "support/state_fixture.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::RecordingApp;

namespace {

using ProgressTest = tessary::testing::StateFixture;

// Folds name and route into one string, so a single list comparison checks order, names and routes
// together.
std::vector<std::string> event_names(const std::vector<RecordingApp::Event>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name + (e.through_main_window ? "@main" : "@all"));
  return out;
}

}  // namespace

TEST_F(ProgressTest, TheLatestReportIsKeptUntilCleared) {
  // Before the first report the slot is empty, which the command answers as JSON null rather than
  // as an error.
  EXPECT_EQ(call("get_launcher_progress").text, "null");
  reporter_.progress(core::new_progress("install", 3, "Готовим файлы профиля"));
  const std::string stored = R"({"stage":"install","percent":3,"detail":"Готовим файлы профиля","speed":null})";
  EXPECT_EQ(call("get_launcher_progress").text, stored);
  EXPECT_EQ(call("get_launcher_progress").text, stored);  // reading does not empty it

  // Built by hand because new_progress takes no speed. The percent of 150 is deliberate: it comes
  // back as 150, so neither the reporter nor the slot clamps to 100.
  model::LauncherProgress with_speed{"install", 150, "file", "2.5 MB/s"};
  reporter_.progress(with_speed);
  EXPECT_EQ(call("get_launcher_progress").text, R"({"stage":"install","percent":150,"detail":"file","speed":"2.5 MB/s"})");

  EXPECT_EQ(call("clear_launcher_progress").text, "null");
  EXPECT_EQ(call("get_launcher_progress").text, "null");
}

// The detail is logged as Some("...") or None. Cyrillic letters stay readable, while quotes,
// backslashes and line breaks are escaped, which keeps a report with a multi-line detail on one
// log line.
TEST_F(ProgressTest, EachReportIsLoggedWithItsDetailInDebugForm) {
  reporter_.progress(core::new_progress("launch", 100, "Minecraft запускается"));
  reporter_.progress(model::LauncherProgress{"update", 7, std::nullopt, std::nullopt});
  reporter_.progress(core::new_progress("auth", 6, "a \"quoted\" \\ line\nend"));
  // The file is read straight after the reports with no flush between, so the lines must be on
  // disk once progress returns.
  const std::string log = tessary::testing::read_file(config_dir() / "launcher.log");
  EXPECT_NE(log.find("[launcher.service] emit progress stage=launch percent=100 detail=Some(\"Minecraft запускается\")\n"),
            std::string::npos);
  EXPECT_NE(log.find("[launcher.service] emit progress stage=update percent=7 detail=None\n"), std::string::npos);
  EXPECT_NE(log.find(R"(detail=Some("a \"quoted\" \\ line\nend"))"), std::string::npos);
}

TEST_F(ProgressTest, ReportsGoThroughTheMainWindowFirstAndThenToEveryone) {
  const std::string payload = R"({"stage":"install","percent":12,"detail":"x","speed":null})";
  app_.set_main_window(true);
  reporter_.progress(core::new_progress("install", 12, "x"));
  EXPECT_EQ(event_names(app_.events()),
            (std::vector<std::string>{"launcher://progress@main", "launcher-progress@main", "launcher://progress@all",
                                      "launcher-progress@all"}));
  for (const auto& e : app_.events()) EXPECT_EQ(e.payload, payload);

  // This app is given no main window, so just the two broadcasts remain. Its reporter shares the
  // services of the first one, and so the same slot.
  RecordingApp closed;
  app::PageReporter closed_reporter(closed, state_->services);
  closed_reporter.progress(core::new_progress("install", 12, "x"));
  EXPECT_EQ(event_names(closed.events()),
            (std::vector<std::string>{"launcher://progress@all", "launcher-progress@all"}));
  EXPECT_EQ(call("get_launcher_progress").text, payload);
}

// A repeated value is not dropped: three calls over two routes give six events, although the
// second call changes nothing in the flag.
TEST_F(ProgressTest, GameStateSetsTheFlagAndIsAnnouncedEveryTime) {
  app_.set_main_window(true);
  reporter_.game_state(true);
  reporter_.game_state(true);
  EXPECT_TRUE(state_->services.game_running->load());
  reporter_.game_state(false);
  EXPECT_FALSE(state_->services.game_running->load());
  std::vector<std::string> payloads;
  for (const auto& e : app_.events()) payloads.push_back(e.name + "=" + e.payload);
  EXPECT_EQ(payloads, (std::vector<std::string>{"minecraft://state=true", "minecraft://state=true",
                                                "minecraft://state=true", "minecraft://state=true",
                                                "minecraft://state=false", "minecraft://state=false"}));
}

TEST_F(ProgressTest, APoisonedSlotFailsTheCommandsAndSkipsTheStore) {
  // The guard must be alive when the exception leaves the block, since its destruction during
  // unwinding is what poisons the slot.
  try {
    auto lock = state_->services.progress_slot->lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call("get_launcher_progress").text, "launcher progress state is poisoned");
  EXPECT_EQ(call("clear_launcher_progress").text, "launcher progress state is poisoned");
  // The report must neither throw nor be lost on a poisoned slot: both event names are still
  // broadcast, once each as no main window is set.
  reporter_.progress(core::new_progress("install", 3, "x"));
  EXPECT_EQ(app_.events().size(), 2u);
}

TEST_F(ProgressTest, PresenceCommandsAreSilentWhileTheGameRunsOrWithoutAWorker) {
  // The test keeps the receiving end and so stands in for the presence worker.
  auto [sender, receiver] = base::Channel<presence::DiscordMessage>::open();
  state_->services.discord_sender.emplace(sender);
  const std::string payload = R"({"payload":{"details":"В лаунчере","state":null}})";

  EXPECT_EQ(call("update_discord_activity", payload).text, "null");
  EXPECT_EQ(call("clear_discord_activity").text, "null");
  state_->services.game_running->store(true);
  EXPECT_EQ(call("update_discord_activity", payload).text, "null");
  EXPECT_EQ(call("clear_discord_activity").text, "null");
  // A payload that cannot be read is rejected even while the game runs.
  EXPECT_EQ(call("update_discord_activity", R"({"payload":7})").text,
            "invalid args `payload` for command `update_discord_activity`: invalid type: integer `7`, expected struct "
            "DiscordActivityPayload");
  // The flag is lowered again so that the missing sender is the one reason left for the silence
  // below.
  state_->services.game_running->store(false);
  state_->services.discord_sender.reset();
  EXPECT_EQ(call("update_discord_activity", payload).text, "null");
  // The payload is decoded before the sender is looked at, so a bad one is rejected even with no
  // worker.
  EXPECT_EQ(call("update_discord_activity", R"({"payload":7})").text.substr(0, 12), "invalid args");

  // Only the two messages sent while the game did not run reached the worker.
  auto first = receiver.receive();
  ASSERT_TRUE(first && std::holds_alternative<presence::DiscordUpdate>(*first));
  EXPECT_EQ(std::get<presence::DiscordUpdate>(*first).payload.details, "В лаунчере");
  EXPECT_FALSE(std::get<presence::DiscordUpdate>(*first).payload.state.has_value());
  auto second = receiver.receive();
  ASSERT_TRUE(second && std::holds_alternative<presence::DiscordClear>(*second));
}
