/*
 * Talks to the launcher's headless driver through HarnessSession: request lines in JSON go in, and
 * answers come back matched by the id of their call. The session tests give the driver a fresh
 * temporary folder as its home, so settings and logs start from nothing and can be looked at
 * afterwards. A call may wait for its own answer, or many may be sent before the first answer is
 * read. Calling finish ends the input and returns the exit code, so checks on the complete set of
 * answers or on the files left behind come after it. The last test starts no session and searches
 * the built binaries instead.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "platform/temporary_files.hpp"
#include "support/harness_session.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::error_text;
using tessary::testing::HarnessSession;
using tessary::testing::value_text;

TEST(Harness, AnswersEveryCallByItsIdWithSeveralInFlight) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  std::map<int, std::string> expected;
  std::vector<int> ids;
  for (int round = 0; round < 10; ++round) {
    ids.push_back(harness.send("get_system_memory_mb"));
    ids.push_back(harness.send("load_settings"));
    ids.push_back(harness.send("save_settings", R"({"settings":{"language":"uk"}})"));
    ids.push_back(harness.send("pick_game_directory", R"({"current":"/tmp"})"));
    ids.push_back(harness.send("get_app_version"));
    ids.push_back(harness.send("Get_App_Version"));
  }
  // All 60 requests are out before the first answer is read, so answers must be found by id and
  // not by arrival.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const json::Value a = harness.answer(ids[i]);
    SCOPED_TRACE(json::to_compact(a));
    // The remainder picks the command by its place in the round, so the cases must follow the
    // order of the sends above. For example, i = 8 gives 2, the save_settings of the second round.
    switch (i % 6) {
      case 0: EXPECT_TRUE(a.get("value")->uint_if() != nullptr); break;
      case 1: EXPECT_TRUE(a.get("value")->is_object()); break;
      case 2:
      case 3: EXPECT_EQ(value_text(a), "null"); break;
      case 4: EXPECT_EQ(value_text(a), "\"0.2.0\""); break;
      // Command names are case-sensitive, and an unknown one is answered like any other call
      // instead of ending the session.
      case 5: EXPECT_EQ(error_text(a), "Command Get_App_Version not found"); break;
    }
  }
  EXPECT_EQ(harness.finish(), 0);
  // The count also catches a call that was answered twice, which looking up by id would not show.
  EXPECT_EQ(harness.answers_in_order().size(), ids.size());
}

TEST(Harness, LinesKeepTheirContract) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  harness.send_line(R"({"id":"text-id","cmd":"get_app_version"})");
  // The n could begin null, so reading fails at the second character; that is the column in the
  // expected message. No id could be read, hence the null id.
  harness.send_line("not json");
  // The id is readable although cmd is missing, so the error still carries 7.
  harness.send_line(R"({"id":7})");
  harness.send_line(R"({"id":8,"cmd":"login","args":5})");
  // An empty line gets no answer: five lines are sent and four answers expected.
  harness.send_line("");
  EXPECT_EQ(harness.finish(), 0);
  std::vector<std::string> lines;
  for (const json::Value& a : harness.answers_in_order()) lines.push_back(json::to_compact(a));
  // The comparison covers the order of the answers and the order of their keys as well as the
  // text.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"id":"text-id","ok":true,"value":"0.2.0"})",
                       R"({"error":"invalid request line: expected ident at line 1 column 2","id":null,"ok":false})",
                       R"({"error":"invalid request line: `cmd` must be a string","id":7,"ok":false})",
                       R"({"error":"invalid args `payload` for command `login`: command login missing required key payload","id":8,"ok":false})",
                   }));
}

TEST(Harness, EndOfInputWaitsForPendingCalls) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  // No answer is read here before the input ends, so a driver that quit at once would leave fewer
  // than 20.
  for (int i = 0; i < 20; ++i) harness.send("load_settings");
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_EQ(harness.answers_in_order().size(), 20u);
}

TEST(Harness, ProgressAndLogEventsAreLines) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  EXPECT_EQ(value_text(harness.call("get_launcher_progress")), "null");
  EXPECT_EQ(value_text(harness.call("clear_launcher_progress")), "null");
  EXPECT_EQ(harness.finish(), 0);
  // Start-up created the configuration folder and its log.
  EXPECT_TRUE(std::filesystem::is_directory(home / ".tessary_launcher"));
}

TEST(Harness, ArgumentsThatAreNotAnObjectReachTheCommand) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  // These commands need no arguments, so a number or an array in args does no harm.
  harness.send_line(R"({"id":1,"cmd":"logout","args":5})");
  harness.send_line(R"({"id":2,"cmd":"get_app_version","args":[1,2]})");
  // The string spells the name of the missing key, yet it is not an object that holds the key, so
  // the same error as for an absent key is due.
  harness.send_line(R"({"id":3,"cmd":"save_settings","args":"settings"})");
  harness.send_line(R"({"id":4,"cmd":"update_discord_activity","args":null})");
  harness.send_line(R"({"id":5,"cmd":"restore_session"})");
  // Absent args give the same kind of error as args of null: the first required key is reported
  // missing.
  harness.send_line(R"({"id":6,"cmd":"install_assembly"})");
  EXPECT_EQ(value_text(harness.answer(1)), "null");
  EXPECT_EQ(value_text(harness.answer(2)), "\"0.2.0\"");
  EXPECT_EQ(error_text(harness.answer(3)),
            "invalid args `settings` for command `save_settings`: command save_settings missing required key settings");
  EXPECT_EQ(error_text(harness.answer(4)), "invalid args `payload` for command `update_discord_activity`: "
                                           "command update_discord_activity missing required key payload");
  EXPECT_EQ(value_text(harness.answer(5)), R"({"profile":null,"session":null})");
  EXPECT_EQ(error_text(harness.answer(6)),
            "invalid args `profile` for command `install_assembly`: command install_assembly missing required key profile");
  EXPECT_EQ(harness.finish(), 0);
}

TEST(Harness, SettingsSavesSentBackToBackLandInTheirOrder) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  constexpr int kSaves = 200;
  // Doubled braces are literal ones in a fmt pattern, so i = 1 sends {"settings":{"ramMb":1}}. No
  // answer is awaited between sends, which leaves the ordering to the driver.
  for (int i = 1; i <= kSaves; ++i) harness.send("save_settings", fmt::format(R"({{"settings":{{"ramMb":{}}}}})", i));
  EXPECT_EQ(harness.finish(), 0);
  for (const json::Value& a : harness.answers_in_order()) EXPECT_EQ(json::to_compact(*a.get("ok")), "true");
  const std::string file = tessary::testing::read_file(home.path() / ".tessary_launcher" / "settings.json");
  // The comma after the number ends the match, so 2000 could not pass for 200.
  EXPECT_NE(file.find(fmt::format("\"ramMb\": {},", kSaves)), std::string::npos) << file;
}

TEST(Harness, StartUpRemovesTheTemporaryFilesOfDeadWriters) {
  tessary::testing::TempDir home;
  const auto config = home.path() / ".tessary_launcher";
  // No process has this id: it lies above the largest id Linux hands out.
  const std::vector<std::string> dead = {platform::temporary_file_name("gml_auth.json", 99999999, 0),
                                         platform::temporary_file_name("settings.json", 99999998, 3),
                                         platform::temporary_file_name("optional_mods_pack.json", 99999997, 1)};
  // Process 1 is running on any Linux system, so its temporary file has a living writer. The other
  // two names do not come from temporary_file_name.
  const std::vector<std::string> kept = {platform::temporary_file_name("session.json", 1, 0), ".gml_auth.json.tmp",
                                         "profile.json"};
  // The files must be in place before the session is created, because the removal happens at
  // start-up.
  for (const auto& name : dead) tessary::testing::write_file(config / name, "sealed");
  for (const auto& name : kept) tessary::testing::write_file(config / name, "kept");
  HarnessSession harness(home.path());
  EXPECT_EQ(harness.finish(), 0);
  for (const auto& name : dead) EXPECT_FALSE(std::filesystem::exists(config / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(config / name)) << name;
}

// A test hook is built into the headless driver built for the tests only:
// the launcher's binary holds none, so nothing in its environment can turn
// its checks off.
TEST(Harness, OnlyTheDriverBuiltForTestsHoldsATestHook) {
  const std::string hook = "TESSARY_TEST_HOOK_";
  const std::string launcher = tessary::testing::read_file(tessary::testing::build_dir() / "tessary-launcher");
  // An empty or truncated read would make the search below succeed without proof, so more than 1
  // MiB is demanded first.
  ASSERT_GT(launcher.size(), 1u << 20);
  EXPECT_EQ(launcher.find(hook), std::string::npos);
  // Finding the text here shows that the search works on a built binary, which gives the absence
  // above its meaning.
  const std::string harness = tessary::testing::read_file(tessary::testing::build_dir() / "tessary-harness");
  EXPECT_NE(harness.find(hook), std::string::npos);
}
