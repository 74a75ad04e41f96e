// The sync state file of an assembly and its tracked map.

#include "sync/profile_state.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model/json_record.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::LogCapture;
using tessary::testing::read_file;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Builds a record with a fixed hash and size. Root and mode keep their defaults, which are saved
// as null and "managed".
model::TrackedProfileFile tracked(std::string scope, std::string path, std::string source = "base-assembly") {
  model::TrackedProfileFile file;
  file.scope = std::move(scope);
  file.normalized_path = std::move(path);
  file.sha256 = "ab";
  file.size = 5;
  file.source = std::move(source);
  return file;
}

}  // namespace

// Gives each test its own log capture, whose home folder also holds the state file. The path is
// worked out on each call and nothing is created there, so a test starts without a state file
// unless it makes one.
class ProfileState : public ::testing::Test {
 protected:
  fs::path state_file() const { return log_.home() / "data/profile-state.json"; }
  LogCapture log_;
};

TEST_F(ProfileState, AMissingFileIsTheEmptyStateWithoutALogLine) {
  // The loader returns a state and not a result, so a caller cannot tell a missing file from an
  // empty state. Only the log sets a failure apart, and a missing file is not treated as one.
  EXPECT_EQ(sync::load_profile_state(state_file()), model::ProfileSyncState{});
  EXPECT_EQ(model::ProfileSyncState{}.schema_version, 2u);
  EXPECT_TRUE(log_.lines_with("profile state").empty());
}

#ifdef _WIN32
constexpr int kOpeningAFolder = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kOpeningAFolder = 21;  // EISDIR
#endif

TEST_F(ProfileState, AnUnreadableOrInvalidFileIsLoggedAndEmpty) {
  // "{path}" stands in each reason because the path is known only at run time. The columns count
  // from 1: in {"files":5} the 5 is the tenth character, and a missing field is reported at the
  // closing brace of its record, column 26 in the third case.
  const struct {
    const char* name;
    std::optional<std::string> content;  // none: a folder stands at the path
    std::string reason;
  } cases[] = {
      {"not json", "{not json", "failed to parse {path}: key must be a string at line 1 column 2"},
      {"wrong type", R"({"files":5})",
       "failed to parse {path}: invalid type: integer `5`, expected a sequence at line 1 column 10"},
      {"missing required key", R"({"files":[{"scope":"game"}]})",
       "failed to parse {path}: missing field `normalizedPath` at line 1 column 26"},
      // The system's error for opening a folder as a file: EISDIR on Linux, access denied on Windows.
      {"a folder", std::nullopt, "failed to read {path}: " + platform::os_error(kOpeningAFolder).message()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path may hold what the case before left there. A file would keep create_directories from
    // making the folder, so it is cleared first.
    fs::remove_all(state_file());
    if (c.content) {
      write_file(state_file(), *c.content);
    } else {
      fs::create_directories(state_file());
    }
    EXPECT_EQ(sync::load_profile_state(state_file()), model::ProfileSyncState{});
    std::string reason = c.reason;
    reason.replace(reason.find("{path}"), 6, state_file().string());
    // One capture serves all the cases, so the last matching line is the one that belongs to this
    // case.
    const auto lines = log_.lines_with("profile state fallback");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "[launcher.service] profile state fallback to empty path=" + state_file().string() + " reason=" + reason);
  }
}

TEST_F(ProfileState, TheReaderIsLenientAndTheMapKeepsKnownScopes) {
  write_file(state_file(), R"({
    "files": [
      {"scope": " game ", "normalizedPath": "mods\\a.jar", "sha256": "1", "size": 1, "source": "s1"},
      {"scope": "Game", "normalizedPath": "mods/b.jar", "sha256": "2", "size": 2, "source": "s2"},
      {"scope": "assembly", "normalizedPath": "libraries/x.jar", "sha256": "3", "size": 3, "source": "s3", "mode": "seed"},
      {"scope": "game", "normalizedPath": " mods/a.jar ", "sha256": "4", "size": 4, "source": "s4"},
      {"scope": "other", "normalizedPath": "x", "sha256": "5", "size": 5, "source": "s5"}
    ],
    "unknown": true
  })");
  const model::ProfileSyncState state = sync::load_profile_state(state_file());
  // The text has no schemaVersion, so the default 2 applies, and the key "unknown" is passed over
  // without an error.
  EXPECT_EQ(state.schema_version, 2u);
  EXPECT_EQ(state.files.size(), 5u);
  EXPECT_TRUE(state.selected_optional_mods.empty());
  const sync::TrackedFilesMap map = sync::init_tracked_files_map(state);
  // Five records become two entries. " game " is trimmed and its backslash path becomes
  // mods/a.jar, the same key as the fourth record's. "Game" is dropped because case matters, and
  // "other" because it is no known scope.
  ASSERT_EQ(map.size(), 2u);
  const auto game = map.find(sync::TrackedFileKey{sync::SyncScope::Game, "mods/a.jar"});
  ASSERT_NE(game, map.end());
  EXPECT_EQ(game->second.source, "s4");  // the later record of one key stays
  // Only the key is normalized; the record keeps its path as it was read, spaces included.
  EXPECT_EQ(game->second.normalized_path, " mods/a.jar ");
  const auto assembly = map.find(sync::TrackedFileKey{sync::SyncScope::Assembly, "libraries/x.jar"});
  ASSERT_NE(assembly, map.end());
  EXPECT_EQ(assembly->second.mode, model::SyncMode::Seed);
  EXPECT_FALSE(map.contains(sync::TrackedFileKey{sync::SyncScope::Game, "mods/b.jar"}));
}

TEST_F(ProfileState, SavedPrettyWithoutAFinalLineBreakAndReadBack) {
  model::ProfileSyncState state;
  state.applied_at = "2024-05-01T10:00:00.250+00:00";
  state.assembly_manifest_version = "3";
  state.selected_optional_mods = {"alpha", "zeta"};
  state.files = {tracked("assembly", "libraries/x.jar"), tracked("game", "mods/a.jar", "optional-mod:zeta")};
  // Set on the second record only, so that the text below shows a root both as null and as a
  // value, and both modes.
  state.files[1].root = "mods";
  state.files[1].mode = model::SyncMode::Seed;
  ASSERT_TRUE(sync::save_profile_state(state_file(), state).has_value());
  // Compared byte for byte: the order of the keys, two spaces of indent, and null for an unset
  // value where the key might have been left out.
  EXPECT_EQ(read_file(state_file()), R"({
  "schemaVersion": 2,
  "appliedAt": "2024-05-01T10:00:00.250+00:00",
  "assemblyManifestVersion": "3",
  "gameManifestVersion": null,
  "selectedOptionalMods": [
    "alpha",
    "zeta"
  ],
  "files": [
    {
      "scope": "assembly",
      "root": null,
      "mode": "managed",
      "normalizedPath": "libraries/x.jar",
      "sha256": "ab",
      "size": 5,
      "source": "base-assembly"
    },
    {
      "scope": "game",
      "root": "mods",
      "mode": "seed",
      "normalizedPath": "mods/a.jar",
      "sha256": "ab",
      "size": 5,
      "source": "optional-mod:zeta"
    }
  ]
})");
  EXPECT_EQ(sync::load_profile_state(state_file()), state);

  // Replacing leaves no temporary file beside it.
  state.files.pop_back();
  // The new text is shorter than the one it replaces. Any bytes left over from the old file would
  // spoil the reading back.
  ASSERT_TRUE(sync::save_profile_state(state_file(), state).has_value());
  EXPECT_EQ(sync::load_profile_state(state_file()), state);
  std::size_t entries = 0;
  // The state file is the only entry allowed in its folder, so a temporary file left behind would
  // make the count 2.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(state_file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(ProfileState, TheStreamedFileHasTheBytesOfTheWholeText) {
  // Up to many files, so that the text goes out in many pieces; paths with
  // characters that are escaped and ones that are not.
  for (const std::size_t count : {0u, 1u, 7u, 4000u}) {
    model::ProfileSyncState state;
    state.applied_at = "2024-05-01T10:00:00+00:00";
    state.game_manifest_version = "1.20";
    state.selected_optional_mods = {"a\"b"};
    for (std::size_t i = 0; i < count; ++i) {
      // Scopes alternate and the folders repeat after 13. Record 14, for instance, is "assembly"
      // with a path that starts with "dir 1/file" and ends in "14.bin".
      state.files.push_back(tracked(i % 2 == 0 ? "assembly" : "game", fmt::format("dir {}/file\t\u00e9{}.bin", i % 13, i)));
      state.files.back().size = i;
      if (i % 3 == 0) state.files.back().root = "root";
    }
    ASSERT_TRUE(sync::save_profile_state(state_file(), state).has_value()) << count;
    // The streamed file has to match both ways of building the text in memory, so a change to the
    // layout has to reach all three.
    EXPECT_EQ(read_file(state_file()), model::json::to_pretty_text(state)) << count;
    EXPECT_EQ(read_file(state_file()), model::serialize_profile_sync_state(state)) << count;
  }
}

TEST_F(ProfileState, AStreamedWriteThatFailsLeavesTheOldFile) {
  model::ProfileSyncState state;
  state.files = {tracked("assembly", "x.jar")};
  ASSERT_TRUE(sync::save_profile_state(state_file(), state).has_value());
  const std::string before = read_file(state_file());

  // The state's own writer stops at the sink's first failure and hands it back.
  for (std::size_t i = 0; i < 2000; ++i) state.files.push_back(tracked("game", fmt::format("mods/{}.jar", i)));
  int pieces = 0;
  auto st = model::write_profile_sync_state(state, [&pieces](std::string_view) -> Status {
    // The first piece is accepted and the second refused. The count of exactly 2 afterwards shows
    // that the writer made no further call once the sink had failed.
    if (++pieces == 2) return fail("sink full");
    return {};
  });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "sink full");
  EXPECT_EQ(pieces, 2);

  // A writer that fails half way leaves the old file and no new one beside it.
  st = platform::write_file_atomically_streamed(state_file(), [](const platform::ByteSink& sink) -> Status {
    // Some bytes go out before the failure, so the old file survives only if they were written
    // somewhere else. TRY passes on an error of the sink itself, which would then show in place of
    // "stopped".
    TRY(sink("{ half"));
    return fail("stopped");
  });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "stopped");
  EXPECT_EQ(read_file(state_file()), before);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(state_file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(ProfileState, SaveFailuresNameThePath) {
  write_file(log_.home() / "blocker", "x");
  // "blocker" is a regular file, so the folder beneath it cannot be made. The message names that
  // folder and not the state file.
  auto st = sync::save_profile_state(log_.home() / "blocker/sub/profile-state.json", {});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "failed to create " + (log_.home() / "blocker/sub").string());

  // Now the parent folder is fine, but a folder that is not empty stands at the state file's own
  // path, and a file cannot take its place. This time the write fails, and the message names the
  // file.
  fs::create_directories(state_file() / "inside");
  st = sync::save_profile_state(state_file(), {});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "failed to write " + state_file().string());
  // The top message tells only what was being done; the reason for the failure has to be kept
  // beneath it.
  ASSERT_NE(st.error().cause(), nullptr);
}
