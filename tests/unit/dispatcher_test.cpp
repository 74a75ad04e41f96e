/*
 * Sends named commands through a dispatcher and checks which thread ran them, what text came back
 * and how often each was answered. A call carries a name, JSON arguments and a responder that
 * records the answer; the tests read it from the fixture's call(), or from their own responders
 * when several calls must be under way together. Tests of the real commands use the fixture's
 * dispatcher, while tests of the dispatching itself build a local one over a table of tiny bodies
 * on the same pool. Those bodies share static data with the test, guarded by a mutex because pool
 * threads run them.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "model/json_text_reader.hpp"
#include "support/state_fixture.hpp"

using namespace tessary;
using tessary::testing::RecordingApp;
using tessary::testing::RecordingResponder;

namespace {

using DispatcherTest = tessary::testing::StateFixture;

// Where each of the page's commands runs.
const std::map<std::string, commands::Placement> kPlacements = {
    {"login", commands::Placement::Task},
    {"register", commands::Placement::Task},
    {"restore_session", commands::Placement::LocalTask},
    {"logout", commands::Placement::LocalTask},
    {"fetch_news", commands::Placement::Task},
    {"fetch_assemblies", commands::Placement::Task},
    {"load_settings", commands::Placement::LocalTask},
    {"save_settings", commands::Placement::LocalTask},
    {"get_system_memory_mb", commands::Placement::LocalTask},
    {"pick_game_directory", commands::Placement::Task},
    {"get_optional_mods", commands::Placement::Task},
    {"save_optional_mods", commands::Placement::LocalTask},
    {"install_assembly", commands::Placement::Task},
    {"launch_minecraft", commands::Placement::Task},
    {"check_launcher_update", commands::Placement::Task},
    {"download_and_install_launcher_update", commands::Placement::Task},
    {"get_app_version", commands::Placement::MainThread},
    {"close_window", commands::Placement::MainThread},
    {"minimize_window", commands::Placement::MainThread},
    {"start_window_drag", commands::Placement::MainThread},
    {"open_debug_terminal", commands::Placement::MainThread},
    {"close_debug_terminal", commands::Placement::MainThread},
    {"reset_assembly_files", commands::Placement::MainThread},
    {"get_launcher_progress", commands::Placement::MainThread},
    {"clear_launcher_progress", commands::Placement::MainThread},
    {"update_discord_activity", commands::Placement::MainThread},
    {"clear_discord_activity", commands::Placement::MainThread},
};

// Succeeds at once without touching its context, so it can stand in for a body of any placement.
// The string is the JSON text of the answer, here the literal true.
commands::CommandResult answer_ok(commands::CommandContext&) { return std::string("true"); }

}  // namespace

// The two loops check the table and the map against each other. A command only in the table fails
// the lookup in the first loop; a name only in the map is not found by the dispatcher in the
// second, so its call is not ok.
TEST_F(DispatcherTest, EveryCommandOfTheTableRunsWhereItBelongs) {
  // The real names and placements, with bodies that only answer, so that the
  // placement alone is under test.
  std::vector<commands::CommandEntry> table;
  for (const commands::CommandEntry& entry : commands::command_table()) {
    // This must stop the test, not just record a failure, since at() on the next line throws for a
    // name that the map lacks.
    ASSERT_TRUE(kPlacements.contains(std::string(entry.name))) << entry.name;
    EXPECT_EQ(entry.placement, kPlacements.at(std::string(entry.name))) << entry.name;
    table.push_back(commands::CommandEntry{entry.name, entry.placement, answer_ok});
  }
  app::Dispatcher d(target(), pool_, table);
  for (const auto& [name, placement] : kPlacements) {
    SCOPED_TRACE(name);
    auto a = call(d, name);
    EXPECT_TRUE(a.ok);
    if (placement == commands::Placement::MainThread) {
      // A main-thread command has answered on the calling thread before the dispatch returns. For
      // the other placements only the thread is checked: a quick pool task may answer before or
      // after that moment.
      EXPECT_FALSE(a.after_return);
      EXPECT_EQ(a.thread, std::this_thread::get_id());
    } else {
      EXPECT_NE(a.thread, std::this_thread::get_id());
    }
  }
}

// Names match byte for byte, so another letter case, a trailing space or an empty name finds
// nothing. invoke_handler() then returns false and leaves the responder unanswered; the rejection
// text appears only on the way through call().
TEST_F(DispatcherTest, OtherNamesAreNotFound) {
  for (std::string name : {"Login", "GET_APP_VERSION", "get_app_version ", "fly", ""}) {
    SCOPED_TRACE(name);
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_FALSE(dispatcher_.invoke_handler(app::CommandCall{name, json::Object{}, nullptr, responder}));
    EXPECT_EQ(responder->answer_count(), 0);
    auto a = call(name);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Command " + name + " not found");
  }
}

TEST_F(DispatcherTest, ArgumentsThatCannotBeDecodedRejectTheCall) {
  struct Case {
    std::string command;
    std::string args;
    std::string error;
  };
  // The wording tells the failures apart. An absent key is "missing required key", while a key
  // holding null is present and has an invalid type. A right type with an impossible value, such
  // as -1 for a u32, is an invalid value. An array given for a struct is judged by its length, so
  // [] for LaunchRequest reports length 0 of 5 elements. Only one argument is reported per call:
  // the selected rows supply a valid profile so that decoding gets as far as the second argument.
  const std::vector<Case> cases = {
      {"login", "{}", "invalid args `payload` for command `login`: command login missing required key payload"},
      {"login", "[]", "invalid args `payload` for command `login`: command login missing required key payload"},
      {"login", R"({"payload":null})",
       "invalid args `payload` for command `login`: invalid type: null, expected struct AuthPayload"},
      {"login", R"({"payload":true})",
       "invalid args `payload` for command `login`: invalid type: boolean `true`, expected struct AuthPayload"},
      {"login", R"({"payload":{"login":"a","password":"b"}})",
       "invalid args `payload` for command `login`: missing field `remember`"},
      {"register", R"({"payload":{"login":"a"}})",
       "invalid args `payload` for command `register`: missing field `email`"},
      {"save_settings", "{}",
       "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
      {"save_settings", R"({"settings":"x"})",
       "invalid args `settings` for command `save_settings`: invalid type: string \"x\", expected struct "
       "LauncherSettings"},
      {"save_settings", R"({"settings":{"ramMb":-1}})",
       "invalid args `settings` for command `save_settings`: invalid value: integer `-1`, expected u32"},
      {"pick_game_directory", R"({"current":5})",
       "invalid args `current` for command `pick_game_directory`: invalid type: integer `5`, expected a string"},
      {"get_optional_mods", "{}",
       "invalid args `profile` for command `get_optional_mods`: command get_optional_mods missing required key "
       "profile"},
      {"save_optional_mods", R"({"profile":{"name":"a"}})",
       "invalid args `selected` for command `save_optional_mods`: command save_optional_mods missing required key "
       "selected"},
      {"save_optional_mods", R"({"profile":{"name":"a"},"selected":[1]})",
       "invalid args `selected` for command `save_optional_mods`: invalid type: integer `1`, expected a string"},
      {"install_assembly", R"({"gameDirectory":"/g"})",
       "invalid args `profile` for command `install_assembly`: command install_assembly missing required key profile"},
      {"install_assembly", R"({"profile":null,"gameDirectory":"/g"})",
       "invalid args `profile` for command `install_assembly`: invalid type: null, expected struct ServerProfile"},
      {"install_assembly", R"({"profile":{"name":"a"}})",
       "invalid args `gameDirectory` for command `install_assembly`: command install_assembly missing required key "
       "gameDirectory"},
      {"reset_assembly_files", R"({"profile":{"name":"a"},"gameDirectory":5})",
       "invalid args `gameDirectory` for command `reset_assembly_files`: invalid type: integer `5`, expected a string"},
      {"launch_minecraft", R"({"request":[]})",
       "invalid args `request` for command `launch_minecraft`: invalid length 0, expected struct LaunchRequest with 5 "
       "elements"},
      {"update_discord_activity", R"({"payload":5})",
       "invalid args `payload` for command `update_discord_activity`: invalid type: integer `5`, expected struct "
       "DiscordActivityPayload"},
  };
  // These calls go to the real commands, so each row must fail while its arguments are decoded. A
  // row that decoded successfully would run the command's own body.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, c.error);
  }
}

// Both placements need the catch: an exception leaving a main-thread body would reach the caller
// of the dispatch, and one leaving a thread's function ends the process. A std::exception adds its
// what() text after a colon. The thrown 42 is no std::exception and has no text, so that message
// stops at "failed".
TEST_F(DispatcherTest, AnExceptionInABodyBecomesARejection) {
  std::vector<commands::CommandEntry> table = {
      {"throws_inline", commands::Placement::MainThread,
       [](commands::CommandContext&) -> commands::CommandResult { throw std::runtime_error("boom"); }},
      {"throws_task", commands::Placement::Task,
       [](commands::CommandContext&) -> commands::CommandResult { throw 42; }},
  };
  app::Dispatcher d(target(), pool_, table);
  EXPECT_EQ(call(d, "throws_inline").text, "command throws_inline failed: boom");
  auto a = call(d, "throws_task");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "command throws_task failed");
}

// Eight bodies block before eight quick calls are made on the same pool. If the pool ran at most
// eight threads, the blocked bodies could hold them all and the quick calls would never be
// answered.
TEST_F(DispatcherTest, AHungTaskDoesNotDelayOtherTasks) {
  static std::mutex mutex;
  static std::condition_variable released_cv;
  static bool released = false;
  // The bodies are plain functions, so their state is static: each run of
  // the test (--gtest_repeat) begins it afresh.
  {
    std::lock_guard lock(mutex);
    released = false;
  }
  std::vector<commands::CommandEntry> table = {
      {"hang", commands::Placement::Task,
       [](commands::CommandContext&) -> commands::CommandResult {
         std::unique_lock lock(mutex);
         // The condition covers spurious wake-ups and also a body that starts only after the
         // release: it finds the flag already set and does not wait for a notification that has
         // passed.
         released_cv.wait(lock, [] { return released; });
         return std::string("null");
       }},
      {"quick", commands::Placement::Task, answer_ok},
  };
  app::Dispatcher d(target(), pool_, table);
  std::vector<std::shared_ptr<RecordingResponder>> hung;
  for (int i = 0; i < 8; ++i) {
    hung.push_back(std::make_shared<RecordingResponder>());
    d.dispatch(app::CommandCall{"hang", json::Object{}, nullptr, hung.back()});
  }
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(call(d, "quick").ok);
  // Still no answers here, which shows that the quick calls finished while the others were
  // blocked, not after them.
  for (const auto& r : hung) EXPECT_EQ(r->answer_count(), 0);
  {
    // The flag changes under the lock so that a body cannot test it, miss the notification and
    // then sleep. Without this release the eight bodies would never return, and their threads
    // would stay occupied.
    std::lock_guard lock(mutex);
    released = true;
  }
  released_cv.notify_all();
  // Waiting for each answer shows that the blocked calls were only held up, not lost.
  for (const auto& r : hung) EXPECT_TRUE(r->wait().has_value());
}

// Even numbers ask for the memory size and odd ones for the settings, 32 calls of each, so two
// different local tasks overlap on the fixture's own dispatcher.
TEST_F(DispatcherTest, TasksInFlightTogetherAreEachAnsweredOnce) {
  std::vector<std::shared_ptr<RecordingResponder>> responders;
  for (int i = 0; i < 64; ++i) {
    responders.push_back(std::make_shared<RecordingResponder>());
    dispatcher_.dispatch(app::CommandCall{i % 2 == 0 ? "get_system_memory_mb" : "load_settings", json::Object{},
                                          nullptr, responders.back()});
  }
  // Once the pool is idle no body is left that could answer late, so a second answer to any call
  // would already show in the count below.
  pool_.wait_idle();
  for (const auto& r : responders) {
    ASSERT_TRUE(r->wait().has_value());
    EXPECT_TRUE(r->wait()->ok);
    EXPECT_EQ(r->answer_count(), 1);
  }
}

// The version holds two quotes and a backslash, which JSON must escape. Its 12 characters become
// 17: three escaping backslashes and the two enclosing quotes are added. The expected text is a
// raw literal, so it reads exactly as the page receives it.
TEST_F(DispatcherTest, TheVersionIsTheApplicationsAsAJsonText) {
  app_.set_app_version("1.2.3-\"rc\"\\x");
  auto a = call("get_app_version");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, R"("1.2.3-\"rc\"\\x")");
}

// The arguments as a whole may be any JSON value, and a value that is no object counts as one
// without keys. The string "payload" is the telling case: it equals the name of the wanted key but
// does not supply it.
TEST_F(DispatcherTest, ArgumentsThatAreNotAnObjectReachTheCommand) {
  for (const char* args : {"5", "[1]", R"("payload")", "null", "true"}) {
    SCOPED_TRACE(args);
    // A command without arguments runs with none.
    for (const char* command : {"get_launcher_progress", "clear_discord_activity", "restore_session"}) {
      // The three commands cover both ways of running: two answer on the main thread and
      // restore_session is a local task.
      auto a = call(command, args);
      EXPECT_TRUE(a.ok) << command << ": " << a.text;
    }
    // One with arguments finds each of them missing.
    EXPECT_EQ(call("login", args).text,
              "invalid args `payload` for command `login`: command login missing required key payload");
    // profile is named although gameDirectory is missing as well, because the first argument that
    // fails ends the decoding.
    EXPECT_EQ(
        call("install_assembly", args).text,
        "invalid args `profile` for command `install_assembly`: command install_assembly missing required key profile");
  }
}

// Each call carries its own index as a JSON string, so the body can record the index beside the
// number it was given. Numbers start at 1: the call carrying "0" must get 1, and the one carrying
// "39" must get 40.
TEST_F(DispatcherTest, CallsAreNumberedInTheOrderTheyArrive) {
  static std::mutex mutex;
  static std::vector<std::pair<std::string, std::uint64_t>> seen;
  {
    std::lock_guard lock(mutex);
    seen.clear();
  }
  // It captures nothing, since mutex and seen are static, and so can serve as a plain function in
  // the table. The lock is needed because inline calls append from the calling thread while tasks
  // append from pool threads.
  auto record = [](commands::CommandContext& c) -> commands::CommandResult {
    std::lock_guard lock(mutex);
    seen.emplace_back(*c.args.string_if(), c.call_order);
    return std::string("null");
  };
  std::vector<commands::CommandEntry> table = {{"inline", commands::Placement::MainThread, record},
                                               {"task", commands::Placement::Task, record}};
  app::Dispatcher d(target(), pool_, table);
  std::vector<std::shared_ptr<RecordingResponder>> answers;
  // Every third call runs inline, 14 of the 40, mixed with 26 tasks. A number taken when a body
  // starts, rather than when its call arrives, could come out differently, as inline calls can
  // overtake queued tasks.
  for (int i = 0; i < 40; ++i) {
    answers.push_back(std::make_shared<RecordingResponder>());
    d.dispatch(
        app::CommandCall{i % 3 == 0 ? "inline" : "task", json::Value(std::to_string(i)), nullptr, answers.back()});
  }
  // A name that is not found takes no number.
  EXPECT_FALSE(call(d, "other").ok);
  // A body records before it returns its result, so once all the answers are in, all forty records
  // are too.
  for (const auto& r : answers) ASSERT_TRUE(r->wait().has_value());
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 40u);
  // The records may stand in any order, as tasks finish when they can. Each one is therefore
  // checked against its own index and not against its position.
  for (const auto& [name, order] : seen) EXPECT_EQ(order, std::stoull(name) + 1) << name;
}
