// reset_assembly_files through the real headless driver, and against a busy
// assembly through the real dispatcher and command table.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/busy_set.hpp"
#include "core/game_folders.hpp"
#include "model/json_writer.hpp"
#include "support/harness_session.hpp"
#include "support/state_fixture.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;
using tessary::testing::error_text;
using tessary::testing::HarnessSession;
using tessary::testing::value_text;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Checks that resetting an assembly removes its data folder, its game folder and its optional mods
// selection, and leaves other assemblies alone. reset_args builds the command's JSON, and the
// fixture's path helpers name the places the command has to work out from that JSON. The driver
// tests lay out their files first, start the driver on the same temporary home, call the command,
// end the driver and then look at the disk and the emitted log. The busy case calls in process,
// because the test itself has to hold the assembly's mark.
std::string reset_args(std::string_view name, const fs::path& games) {
  std::string args = R"({"profile":{"name":)";
  json::write_escaped_string(args, name);
  args += R"(,"serverName":"Main Hub"},"gameDirectory":)";
  json::write_escaped_string(args, games.string());
  args += "}";
  return args;
}

// The log lines that the driver emitted as events, in order.
std::vector<std::string> logged(const HarnessSession& harness, std::string_view part) {
  std::vector<std::string> out;
  for (const json::Value& event : harness.events("launcher://log")) {
    // An event without a payload, or with one that is no string, gives nullopt and is passed over.
    const auto line = event.get("payload") != nullptr ? event.get("payload")->string_if() : std::nullopt;
    if (line && line->find(part) != std::string::npos) out.emplace_back(*line);
  }
  return out;
}

class ResetThroughTheHarness : public ::testing::Test {
 protected:
  fs::path games() const { return home_ / "games"; }
  fs::path data_dir() const {
    return games() / "game_data/assembly" / tessary::core::sanitize_profile_dir_name("EU Survival");
  }
  fs::path game_dir() const {
    return games() / "game/assembly" / tessary::core::sanitize_profile_dir_name("EU Survival");
  }
  // Named after the server, not the profile: "Main Hub" in reset_args leads to
  // optional_mods_main_hub.json, so the two literals have to change together.
  fs::path selection() const { return home_ / ".tessary_launcher/optional_mods_main_hub.json"; }

  tessary::testing::TempDir home_;
};

}  // namespace

// Having nothing to remove is a success, and the reset must not create the games folder on its
// way.
TEST_F(ResetThroughTheHarness, MissingFoldersGiveNull) {
  HarnessSession harness(home_.path());
  EXPECT_EQ(value_text(harness.call("reset_assembly_files", reset_args("EU Survival", games()))), "null");
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_FALSE(fs::exists(games()));
  // Compared as a whole vector, so an extra line, a missing one or another order fails. finish()
  // has returned by then, so the driver adds nothing more.
  EXPECT_EQ(logged(harness, "reset_assembly_files"),
            (std::vector<std::string>{
                fmt::format("[launcher.command] reset_assembly_files start profile=EU Survival game_directory={}",
                            games().string()),
                fmt::format("[launcher.service] reset_assembly_files profile=EU Survival data_dir={} game_dir={}",
                            data_dir().string(), game_dir().string()),
            }));
}

// The files of "Other" differ from the removed ones just in the assembly or server part of their
// paths, so a reset that cleared a parent folder or matched the selections too widely would be
// caught.
TEST_F(ResetThroughTheHarness, RemovesBothFoldersAndTheSelectionOfThatAssemblyOnly) {
  write_file(data_dir() / "profile-state.json", "{}");
  write_file(data_dir() / "libraries/a/b.jar", "b");
  write_file(game_dir() / "mods/m.jar", "m");
  write_file(selection(), "[\"a\"]");
  write_file(games() / "game/assembly/Other/mods/keep.jar", "k");
  write_file(home_ / ".tessary_launcher/optional_mods_other.json", "[]");
  HarnessSession harness(home_.path());
  EXPECT_EQ(value_text(harness.call("reset_assembly_files", reset_args("EU Survival", games()))), "null");
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_FALSE(fs::exists(game_dir()));
  EXPECT_FALSE(fs::exists(selection()));
  EXPECT_TRUE(fs::exists(games() / "game/assembly/Other/mods/keep.jar"));
  EXPECT_TRUE(fs::exists(home_ / ".tessary_launcher/optional_mods_other.json"));
}

// The data folder is the first thing the reset deals with. Its failure ends the command, which is
// why the game folder and the selection must still be there afterwards.
TEST_F(ResetThroughTheHarness, ADataFolderThatIsAFileFailsAndNothingElseIsRemoved) {
  write_file(data_dir(), "not a folder");
  write_file(game_dir() / "mods/m.jar", "m");
  write_file(selection(), "[]");
  HarnessSession harness(home_.path());
  EXPECT_EQ(error_text(harness.call("reset_assembly_files", reset_args("EU Survival", games()))),
            "failed to remove " + data_dir().string() + ": Not a directory (os error 20)");
  EXPECT_EQ(error_text(harness.call("reset_assembly_files", R"({"profile":{"name":"x"}})")),
            "invalid args `gameDirectory` for command `reset_assembly_files`: command reset_assembly_files missing "
            "required key gameDirectory");
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_TRUE(fs::is_regular_file(data_dir()));
  EXPECT_TRUE(fs::exists(game_dir() / "mods/m.jar"));
  EXPECT_TRUE(fs::exists(selection()));
  // Only the start line: a failure is not logged.
  EXPECT_EQ(logged(harness, "reset_assembly_files").size(), 2u);
  EXPECT_TRUE(logged(harness, "failed to remove").empty());
}

// The busy mark is made by the test, so the command has to run in the same process to see it.
class ResetOfABusyAssembly : public tessary::testing::StateFixture {};

TEST_F(ResetOfABusyAssembly, IsRefusedAtOnceAndRemovesNothing) {
  const fs::path games = home_ / "games";
  const std::string folder = tessary::core::sanitize_profile_dir_name("EU Survival");
  write_file(games / "game/assembly" / folder / "mods/m.jar", "m");
  {
    // What an install or a launch of the assembly holds while it runs.
    auto busy = core::mark_assembly_busy(games, folder);
    // The mark lasts as long as this variable: the closing brace of the block gives the assembly
    // free again, and the last call depends on that.
    ASSERT_TRUE(busy.has_value());
    const auto refused = call("reset_assembly_files", reset_args("EU Survival", games));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "assembly is busy: " + folder);
    EXPECT_TRUE(fs::exists(games / "game/assembly" / folder / "mods/m.jar"));
    // Another assembly of the same game directory is not held up.
    EXPECT_TRUE(call("reset_assembly_files", reset_args("Other", games)).ok);
  }
  const auto done = call("reset_assembly_files", reset_args("EU Survival", games));
  EXPECT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "null");
  EXPECT_FALSE(fs::exists(games / "game/assembly" / folder));
}
