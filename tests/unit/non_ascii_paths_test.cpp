// A game folder, an assembly and a file named in Cyrillic: planned into the
// assembly folder and installed from a loopback host, found by the system
// under their own names (on Windows, where the narrow texts of
// std::filesystem are not UTF-8, as on Linux).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "base/sha256.hpp"
#include "core/game_folders.hpp"
#include "net/http_client.hpp"
#include "support/file_host.hpp"
#include "support/json_text.hpp"
#include "support/log_capture.hpp"
#include "support/recording_reporter.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "sync/file_sync.hpp"
#include "sync/sync_plan.hpp"

using namespace tessary;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// "Игры", "Выживание" and "Модуль".
constexpr const char* kGames = "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B";
constexpr const char* kSurvival = "\xD0\x92\xD1\x8B\xD0\xB6\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5";
constexpr const char* kModule = "\xD0\x9C\xD0\xBE\xD0\xB4\xD1\x83\xD0\xBB\xD1\x8C";

TEST(NonAsciiPaths, ACyrillicFileIsPlannedAndInstalledUnderItsName) {
  tessary::testing::LogCapture log;
  tessary::testing::TempDir tmp;
  tessary::testing::FileHost host;
  const std::string bytes = "the module's bytes";
  const std::string url = host.put("/m.jar", bytes);

  // The game folder as the settings hold it: UTF-8 text.
  const std::string game_directory = base::utf8_of(tmp.path() / base::path_from_utf8(kGames));
  model::ServerProfile profile;
  profile.name = kSurvival;
  const fs::path dest = core::assembly_folders(game_directory, profile).game_dir;
  EXPECT_EQ(dest.parent_path().parent_path().parent_path(), tmp.path() / base::path_from_utf8(kGames));

  const sync::DirectoryPolicy read =
      sync::parse_directory_policy(tessary::testing::parsed_json(R"({"directory_policy":{"managed":["mods"]}})"),
                                   false, {});
  auto compiled = sync::compile_directory_policy(read);
  ASSERT_TRUE(compiled.has_value());
  const sync::PolicySource source{"base-assembly", std::move(*compiled), read.root, sync::SyncScope::Game};
  const std::string rel = std::string("mods/") + kModule + ".jar";
  const auto entries = tessary::testing::json_array_items(
      R"([{"path": ")" + rel + R"(", "url": ")" + url + R"(", "sha256": ")" + base::sha256_hex_lower(bytes) +
      R"(", "size": )" + std::to_string(bytes.size()) + "}]");
  sync::SyncPlan plan;
  auto planned = sync::plan_manifest_files(plan, profile, dest, entries, std::nullopt, source, {}, std::nullopt);
  ASSERT_TRUE(planned.has_value()) << planned.error().chain();
  const std::vector<sync::SyncPlanEntry> files = sync::collect_sync_plan(plan);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].normalized_path, rel);
  const fs::path target = dest / base::path_from_utf8("mods") / base::path_from_utf8(std::string(kModule) + ".jar");
  EXPECT_EQ(files[0].target, base::utf8_of(target));

  auto client = net::HttpClient::create("tessary-test");
  ASSERT_TRUE(client.has_value()) << client.error().chain();
  tessary::testing::RecordingReporter reporter;
  sync::FileSyncSettings settings;
  settings.attempt_timeout = 10s;
  settings.retry_wait = 10ms;
  auto outcome = sync::sync_profile_file(*client, reporter, files[0], 10, settings);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().chain();
  EXPECT_EQ(outcome->kind, sync::SyncOutcomeKind::Downloaded);

  // The system has the file under its name, in the Cyrillic folders.
  EXPECT_EQ(tessary::testing::read_file(target), bytes);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) names.push_back(base::utf8_of(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{std::string(kModule) + ".jar"});
  // A second run finds it in place by its digest.
  auto again = sync::sync_profile_file(*client, reporter, files[0], 10, settings);
  ASSERT_TRUE(again.has_value()) << again.error().chain();
  EXPECT_NE(again->kind, sync::SyncOutcomeKind::Downloaded);
  EXPECT_EQ(host.requests_for("/m.jar"), 1u);
}

}  // namespace
