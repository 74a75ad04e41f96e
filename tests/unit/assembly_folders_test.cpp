// Assembly folder names, selection keys, folder removal, the reset and the
// busy set that keeps two operations off one assembly.

#include "sync/assembly_folders.hpp"

#include <gtest/gtest.h>

#include "base/sha256.hpp"
#include "core/busy_set.hpp"
#include "core/game_folders.hpp"
#include "platform/os_error.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::LogCapture;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

model::ServerProfile profile_named(std::string name, std::optional<std::string> server_name = std::nullopt) {
  model::ServerProfile profile;
  profile.name = std::move(name);
  profile.server_name = std::move(server_name);
  return profile;
}

// Twelve bytes of UTF-8, two to a letter. The selection key has six underscores for it, which
// shows that characters are replaced, not bytes.
const std::string kCyrillic = "\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80";  // six letters

// A folder name that sanitising changed: the text, "-" and the digest's first 8 hex digits.
std::string changed(std::string_view folder, std::string_view trimmed_name) {
  // The digest is taken over the trimmed name, not over the sanitised text. Padding therefore
  // leaves the folder as it is, while two names that sanitise alike still get different folders.
  return std::string(folder) + "-" + base::sha256_hex_lower(trimmed_name).substr(0, 8);
}

}  // namespace

TEST(AssemblyFolders, FolderNamesAndSelectionKeys) {
  // The folder comes from the profile's name alone, the key from the server name when there is
  // one. The folder keeps case, dots and hyphens and folds a run of replaced characters into one
  // underscore; the key is lowercased and replaces character by character. So "[EU] Survival"
  // gives "_EU_Survival" plus a digest, but the key "_eu__survival", where "]" and the space have
  // an underscore each. A blank server name gives an empty key and does not fall back to the name.
  const struct {
    std::string name;
    std::optional<std::string> server_name;
    std::string folder;
    std::string key;
  } cases[] = {
      {" My Server ", std::nullopt, changed("My_Server", "My Server"), "my_server"},
      {"[EU] Survival", std::nullopt, changed("_EU_Survival", "[EU] Survival"), "_eu__survival"},
      {"a___b", std::nullopt, changed("a_b", "a___b"), "a___b"},
      {"a_b", std::nullopt, "a_b", "a_b"},
      {"My.Server-1", std::nullopt, "My.Server-1", "my_server_1"},
      {kCyrillic, std::nullopt, changed("_", kCyrillic), "______"},
      // Two all-Cyrillic names: two folders.
      {"\xD0\x9C\xD0\xB8\xD1\x80", std::nullopt, changed("_", "\xD0\x9C\xD0\xB8\xD1\x80"), "___"},
      {"\xD0\x9B\xD0\xB5\xD1\x81", std::nullopt, changed("_", "\xD0\x9B\xD0\xB5\xD1\x81"), "___"},
      {"  ", std::nullopt, "default", ""},
      {"", std::nullopt, "default", ""},
      {"..", std::nullopt, changed("default", ".."), "__"},
      {".", std::nullopt, changed("default", "."), "_"},
      {"a/b\\c:d", std::nullopt, changed("a_b_c_d", "a/b\\c:d"), "a_b_c_d"},
      {"x", "  ", "x", ""},
      {"x", " Main.Hub ", "x", "main_hub"},
      {"\xE3\x80\x80Tab\tName\xC2\xA0", std::nullopt, changed("Tab_Name", "Tab\tName"), "tab_name"},
      {"a\xFF"
       "b",
       std::nullopt, changed("a_b", "a\xFF"
                                    "b"),
       "a_b"},
  };
  // The names go in untrimmed, so the trimming under test is done by the functions themselves,
  // wide and no-break spaces included. An empty key still makes a file name,
  // "optional_mods_.json".
  for (const auto& c : cases) {
    const model::ServerProfile profile = profile_named(c.name, c.server_name);
    EXPECT_EQ(core::sanitize_profile_dir_name(c.name), c.folder) << c.name;
    EXPECT_EQ(core::optional_mods_selection_key(profile), c.key) << c.name;
    EXPECT_EQ(core::optional_mods_selection_path(profile), "optional_mods_" + c.key + ".json") << c.name;
  }
}

TEST(AssemblyFolders, PathsUnderTheGameDirectory) {
  const model::ServerProfile profile = profile_named("[EU] Survival");
  const std::string folder = changed("_EU_Survival", "[EU] Survival");
  // One folder name serves two trees: game_data/assembly for the launcher's data and game/assembly
  // for the game itself.
  EXPECT_EQ(core::assembly_folders("/games", profile).data_dir, fs::path("/games/game_data/assembly") / folder);
  EXPECT_EQ(core::assembly_folders("/games", profile).game_dir, fs::path("/games/game/assembly") / folder);
  // The game directory is taken as it stands: an empty one is the current folder.
  EXPECT_EQ(core::assembly_folders("", profile).game_dir, fs::path("game/assembly") / folder);
  // Unlike a profile name, the game directory is not trimmed: the spaces around "/g" stay part of
  // the path.
  EXPECT_EQ(core::assembly_folders(" /g ", profile).game_dir, fs::path(" /g /game/assembly") / folder);
}

TEST(AssemblyFolders, AGameDirectoryWithANulIsRefused) {
  EXPECT_TRUE(core::check_game_directory("/games").has_value());
  EXPECT_TRUE(core::check_game_directory("").has_value());
  // The length is given because the constructor would otherwise stop at the NUL: 10 characters
  // before it, the NUL, and 10 after it make 21.
  const std::string cut("/tmp/games\0/elsewhere", 21);
  auto refused = core::check_game_directory(cut);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().chain(), "game directory is not a valid path");
  tessary::testing::TempDir tmp;
  // The reset makes the same check itself. With the temporary folder in front, even a path cut
  // short at the NUL would stay inside that folder and not reach real files.
  auto reset = sync::reset_assembly_files_service(profile_named("x"), (tmp / "g").string() + cut);
  ASSERT_FALSE(reset.has_value());
  EXPECT_EQ(reset.error().chain(), "game directory is not a valid path");
}

TEST(AssemblyFolders, RemoveDirIfExists) {
  tessary::testing::TempDir tmp;
  // A folder that is not there counts as removed, which is what lets a reset be repeated.
  EXPECT_TRUE(core::remove_dir_if_exists(tmp / "missing").has_value());
  write_file(tmp / "tree/a/b/c.txt", "x");
  write_file(tmp / "outside/keep.txt", "keep");
  // The link case is left out where the system does not let the test create links; the rest of the
  // tree is still checked.
  if (tessary::testing::can_make_links()) fs::create_directory_symlink(tmp / "outside", tmp / "tree/link");
  ASSERT_TRUE(core::remove_dir_if_exists(tmp / "tree").has_value());
  EXPECT_FALSE(fs::exists(tmp / "tree"));
  // A link inside is removed, not followed.
  EXPECT_TRUE(fs::exists(tmp / "outside/keep.txt"));

  // A plain file in the folder's place is an error and stays where it is. The message ends with
  // the platform's own text for "not a directory", so it is built from the error code and not
  // written out.
  write_file(tmp / "file", "x");
  auto st = core::remove_dir_if_exists(tmp / "file");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().chain(), "failed to remove " + (tmp / "file").string() + ": " +
                                    platform::os_error(platform::not_a_directory_code()).message());
  EXPECT_TRUE(fs::exists(tmp / "file"));
}

// Gives the reset tests an installed assembly: a data folder, a game folder and a saved selection
// of optional mods. The games folder lies under the home of the log capture, whose configuration
// folder holds the selection, so a reset works on test files throughout.
class ResetAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(data_dir() / "profile-state.json", "{}");
    write_file(data_dir() / "libraries/a.jar", "a");
    write_file(game_dir() / "mods/m.jar", "m");
    // The file name carries the selection key, the lowercased "survival", while the two folders
    // keep the name's capital.
    write_file(log_.config_dir() / "optional_mods_survival.json", "[]");
  }
  fs::path games() const { return log_.home() / "games"; }
  fs::path data_dir() const { return games() / tessary::testing::native_path("game_data/assembly/Survival"); }
  fs::path game_dir() const { return games() / tessary::testing::native_path("game/assembly/Survival"); }
  fs::path selection() const { return log_.config_dir() / "optional_mods_survival.json"; }

  LogCapture log_;
  model::ServerProfile profile_ = profile_named("Survival");
};

TEST_F(ResetAssembly, RemovesBothFoldersAndTheSelection) {
  // A neighbour in the same tree: the reset must take away the profile's own folder and not the
  // assembly folder above it.
  write_file(games() / "game/assembly/Other/keep.txt", "k");
  ASSERT_TRUE(sync::reset_assembly_files_service(profile_, games().string()).has_value());
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_FALSE(fs::exists(game_dir()));
  EXPECT_FALSE(fs::exists(selection()));
  EXPECT_TRUE(fs::exists(games() / "game/assembly/Other/keep.txt"));
  // Compared as a whole list, so the reset has to log exactly one such line. This comes before the
  // second reset below, which could add another.
  EXPECT_EQ(log_.lines_with("reset_assembly_files"),
            std::vector<std::string>{"[launcher.service] reset_assembly_files profile=Survival data_dir=" +
                                     data_dir().string() + " game_dir=" + game_dir().string()});
  // Again, with nothing left: a success.
  EXPECT_TRUE(sync::reset_assembly_files_service(profile_, games().string()).has_value());
}

TEST_F(ResetAssembly, StopsAtTheFirstFailureAndKeepsWhatWasRemoved) {
  // A file in place of the data folder makes the first removal fail. The game folder and the
  // selection are still there afterwards, so the data folder is handled before both.
  fs::remove_all(data_dir());
  write_file(data_dir(), "a file where the data folder should be");
  auto st = sync::reset_assembly_files_service(profile_, games().string());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "failed to remove " + data_dir().string());
  EXPECT_TRUE(fs::exists(data_dir()));
  EXPECT_TRUE(fs::exists(game_dir() / "mods/m.jar"));
  EXPECT_TRUE(fs::exists(selection()));

  // With the blocking file gone the data folder is simply missing, which is no failure, and the
  // reset gets as far as the selection. That is now a directory with something in it, which cannot
  // be deleted as a file. The game folder is gone by then, so the selection comes last.
  fs::remove(data_dir());
  fs::remove(selection());
  fs::create_directories(selection() / "not-a-file");
  st = sync::reset_assembly_files_service(profile_, games().string());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "failed to delete optional mods selection");
  EXPECT_FALSE(fs::exists(game_dir()));
}

TEST_F(ResetAssembly, ABusyAssemblyIsRefusedBeforeAnythingIsRemoved) {
  {
    // The mark is taken through another spelling of the same directory, "games/./", and must still
    // stop a reset that is given the plain path.
    auto mark = core::mark_assembly_busy(games() / "." / "", "Survival");
    ASSERT_TRUE(mark.has_value());
    auto st = sync::reset_assembly_files_service(profile_, games().string());
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "assembly is busy: Survival");
    EXPECT_TRUE(fs::exists(data_dir() / "libraries/a.jar"));
    EXPECT_TRUE(fs::exists(selection()));
    // The refusal also comes before the reset is logged, so the log does not report a reset that
    // did not take place.
    EXPECT_TRUE(log_.lines_with("reset_assembly_files").empty());
  }
  // The mark is gone with its holder.
  EXPECT_TRUE(sync::reset_assembly_files_service(profile_, games().string()).has_value());
}

TEST(BusySet, KeysByAbsoluteGameDirectoryAndFolderName) {
  tessary::testing::TempDir tmp;
  fs::create_directories(tmp / "games");
  // Other spellings of one directory: a trailing slash, a way through "..", and a link where links
  // can be made. They must all lead to the same key, or two operations could run on one assembly.
  std::vector<fs::path> sames{tmp / "games/", tmp / "games/../games"};
  if (tessary::testing::can_make_links()) {
    fs::create_directory_symlink(tmp / "games", tmp / "alias");
    sames.push_back(tmp / "alias");
  }
  auto first = core::mark_assembly_busy(tmp / "games", "A");
  ASSERT_TRUE(first.has_value());
  for (const fs::path& same : sames) {
    EXPECT_TRUE(core::assembly_is_busy(same, "A")) << same;
    auto again = core::mark_assembly_busy(same, "A");
    ASSERT_FALSE(again.has_value()) << same;
    EXPECT_EQ(again.error().message(), "assembly is busy: A");
  }
  EXPECT_FALSE(core::assembly_is_busy(tmp / "games", "B"));
  EXPECT_FALSE(core::assembly_is_busy(tmp / "other", "A"));
  // The mark on "B" is held alongside the one on "A": the folder name is part of the key, so
  // assemblies in one game directory do not block one another.
  auto other = core::mark_assembly_busy(tmp / "games", "B");
  EXPECT_TRUE(other.has_value());

  // Moving the mark keeps it; dropping the last holder releases it.
  core::AssemblyBusyMark moved = std::move(*first);
  EXPECT_TRUE(core::assembly_is_busy(tmp / "games", "A"));
  { core::AssemblyBusyMark gone = std::move(moved); }
  EXPECT_FALSE(core::assembly_is_busy(tmp / "games", "A"));

  // The sync marks an assembly by its folder name: the same name, however
  // padded, is held; another name that sanitises alike is not.
  const std::string folder = changed("_EU_Survival", "[EU] Survival");
  {
    const std::string games = (tmp / "games").string();
    // This overload takes the folders worked out from the profile, so the key holds the sanitised
    // name with its digest, the same text as in folder above.
    auto survival = core::mark_assembly_busy(core::assembly_folders(games, profile_named(" [EU] Survival ")));
    ASSERT_TRUE(survival.has_value());
    EXPECT_TRUE(core::assembly_is_busy(tmp / "games", folder));
    auto again = core::mark_assembly_busy(core::assembly_folders(games, profile_named("[EU] Survival")));
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "assembly is busy: " + folder);
    // "[EU]_Survival" also sanitises to "_EU_Survival", but its digest differs, so it can be
    // marked while the first is held. The mark is a temporary and is released at the end of the
    // statement.
    EXPECT_TRUE(core::mark_assembly_busy(core::assembly_folders(games, profile_named("[EU]_Survival"))).has_value());
  }
  EXPECT_FALSE(core::assembly_is_busy(tmp / "games", folder));

  // A relative game directory is the current folder's.
  auto relative = core::mark_assembly_busy("", "R");
  ASSERT_TRUE(relative.has_value());
  EXPECT_TRUE(core::assembly_is_busy(fs::current_path(), "R"));
}
