// Names that differ only in case, on real files in a temporary folder: the
// cleanup keeps a tracked file that is the same file as a planned one under
// another name, and a plan whose two names would be one file is refused. On
// a file system that tells case apart (Linux) two such names are two files,
// and a second link stands in for the same file; where it does not (the
// Windows build under wine) they are one file.

#include <gtest/gtest.h>

#include "support/json_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "sync/case_conflicts.hpp"
#include "sync/cleanup.hpp"
#include "sync/directory_policy.hpp"

using namespace tessary;
using namespace tessary::sync;
using tessary::testing::LogCapture;
using tessary::testing::read_file;
using tessary::testing::TempDir;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Whether the folder's file system takes two names of another case for one
// file, seen by writing one and reading the other.
bool one_file_for_both_cases(const fs::path& folder) {
  write_file(folder / "Case-Probe.txt", "upper");
  write_file(folder / "case-probe.txt", "lower");
  const bool one = read_file(folder / "Case-Probe.txt") == "lower";
  std::error_code ec;
  fs::remove(folder / "Case-Probe.txt", ec);
  fs::remove(folder / "case-probe.txt", ec);
  return one;
}

model::TrackedProfileFile tracked_game_file(std::string path) {
  return model::TrackedProfileFile{"game", std::nullopt, model::SyncMode::Managed, std::move(path), "00",
                                   1,      "base-game"};
}

SyncPlanEntry planned(const fs::path& game, std::string path) {
  SyncPlanEntry entry;
  entry.source = "base-game";
  entry.target = (game / path).string();
  entry.normalized_path = std::move(path);
  entry.scope = SyncScope::Game;
  return entry;
}

}  // namespace

TEST(CaseIdentity, TheFileSystemIsAskedWhetherItTellsCaseApart) {
  TempDir dir;
  const fs::path folder = dir / "Mods";
  fs::create_directories(folder);
  EXPECT_EQ(tells_case_apart(folder), !one_file_for_both_cases(folder));
  EXPECT_EQ(tells_case_apart(folder / "not-yet" / "deeper"), !one_file_for_both_cases(folder));
}

TEST(CaseIdentity, TheCleanupKeepsWhatIsAPlannedFileUnderAnotherName) {
  LogCapture log;
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path game = dir / "game";
  fs::create_directories(game / "mods");
  const bool one_file = one_file_for_both_cases(game / "mods");
  enum class Made { OtherCase, SecondLink, Unplanned };
  const struct {
    const char* what;
    std::string tracked;
    std::string planned;  // empty: not planned
    Made made;
    bool stays;
  } rows[] = {
      // Where case is told apart, Foo.jar is a file of its own, no longer
      // wanted; where it is not, it is the planned foo.jar itself.
      {"another case", "mods/Foo.jar", "mods/foo.jar", Made::OtherCase, one_file},
      // A second name of the planned file, whatever its case.
      {"a second link", "mods/BAR.jar", "mods/bar.jar", Made::SecondLink, true},
      {"nothing planned like it", "mods/Gone.jar", "", Made::Unplanned, false},
  };
  TrackedFilesMap tracked;
  TrackedKeySet expected;
  for (const auto& row : rows) {
    if (!row.planned.empty()) {
      write_file(game / row.planned, "planned " + row.planned);
      expected.insert(TrackedFileKey{SyncScope::Game, row.planned});
    }
    switch (row.made) {
      case Made::OtherCase:
        // Where case is not told apart, the planned file is this one.
        if (!one_file) write_file(game / row.tracked, "tracked " + row.tracked);
        break;
      case Made::SecondLink: {
        std::error_code ec;
        fs::create_hard_link(game / row.planned, game / row.tracked, ec);
        ASSERT_TRUE(!ec || one_file) << ec.message();
        break;
      }
      case Made::Unplanned:
        write_file(game / row.tracked, "tracked " + row.tracked);
        break;
    }
    tracked.emplace(TrackedFileKey{SyncScope::Game, row.tracked}, tracked_game_file(row.tracked));
  }
  const DirectoryPolicy read = parse_directory_policy(
      tessary::testing::parsed_json(R"({"directory_policy":{"cleanup":true,"managed":["mods"]}})"), false, {});
  auto compiled = compile_directory_policy(read);
  ASSERT_TRUE(compiled);
  auto merged = merge_root_policies({PolicySource{"base-game", std::move(*compiled), read.root, SyncScope::Game}});
  ASSERT_TRUE(merged);
  auto removed = cleanup_tracked_files(tracked, expected, *merged, data, game);
  ASSERT_TRUE(removed) << removed.error().chain();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The record goes either way: the plan's takes the place of a kept one.
    EXPECT_TRUE(removed->contains(TrackedFileKey{SyncScope::Game, row.tracked}));
    EXPECT_EQ(fs::exists(game / row.tracked), row.stays);
    if (!row.planned.empty()) {
      EXPECT_EQ(read_file(game / row.planned), "planned " + row.planned);
    }
    const std::string kept_line =
        "sync cleanup drop-state reason=same_file_as_planned scope=game path=" + row.tracked + " source=base-game";
    EXPECT_EQ(log.lines_with(kept_line).size(), row.stays ? 1u : 0u);
  }
}

TEST(CaseIdentity, TwoPlannedNamesOfOneFileAreAConflict) {
  TempDir dir;
  const fs::path game = dir / "game";
  fs::create_directories(game / "mods");
  const bool one_file = one_file_for_both_cases(game / "mods");
  const std::string conflict = "sync conflict for game:mods/A.jar and game:mods/a.jar: " + (game / "mods").string() +
                               " does not tell names apart that differ only in case";
  const struct {
    const char* what;
    std::vector<std::string> paths;
    const char* on_disk;  // written before the check, when set
    bool refused;
  } rows[] = {
      {"neither on disk", {"mods/a.jar", "mods/A.jar"}, nullptr, one_file},
      {"one on disk", {"mods/A.jar", "mods/a.jar"}, "mods/A.jar", one_file},
      {"two names of two files", {"mods/A.jar", "mods/b.jar"}, nullptr, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<SyncPlanEntry> plan;
    for (const std::string& path : row.paths) plan.push_back(planned(game, path));
    if (row.on_disk != nullptr) write_file(game / row.on_disk, "x");
    const Status checked = check_case_conflicts(plan);
    EXPECT_EQ(!checked, row.refused);
    if (!checked) {
      EXPECT_EQ(checked.error().message(), conflict);
    }
  }
}
