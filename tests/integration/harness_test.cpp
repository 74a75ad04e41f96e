#include <gtest/gtest.h>

#include <set>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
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
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const json::Value a = harness.answer(ids[i]);
    SCOPED_TRACE(json::to_compact(a));
    switch (i % 6) {
      case 0: EXPECT_TRUE(a.get("value")->uint_if() != nullptr); break;
      case 1: EXPECT_TRUE(a.get("value")->is_object()); break;
      case 2:
      case 3: EXPECT_EQ(value_text(a), "null"); break;
      case 4: EXPECT_EQ(value_text(a), "\"0.2.0\""); break;
      case 5: EXPECT_EQ(error_text(a), "Command Get_App_Version not found"); break;
    }
  }
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_EQ(harness.answers_in_order().size(), ids.size());
}

TEST(Harness, LinesKeepTheirContract) {
  tessary::testing::TempDir home;
  HarnessSession harness(home.path());
  harness.send_line(R"({"id":"text-id","cmd":"get_app_version"})");
  harness.send_line("not json");
  harness.send_line(R"({"id":7})");
  harness.send_line(R"({"id":8,"cmd":"login","args":5})");
  harness.send_line("");
  EXPECT_EQ(harness.finish(), 0);
  std::vector<std::string> lines;
  for (const json::Value& a : harness.answers_in_order()) lines.push_back(json::to_compact(a));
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
