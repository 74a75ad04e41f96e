// The settings store: the default game directory it gives records, and the
// order in which it writes saves.

#include "core/settings_store.hpp"

#include <gtest/gtest.h>

#include "core/config_store.hpp"
#include "model/json_text_reader.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using core::SettingsStore;

namespace {

// Runs one table of profile folders through the three places that hand out the default directory:
// the function itself, the per-key defaults and the default record. A trailing separator must not
// be doubled, no profile folder gives the bare relative name, and bytes that are no text must come
// out as valid UTF-8.
TEST(DefaultGameDirectory, FollowsTheProfileFolder) {
  struct Case {
    std::string name;
    std::optional<std::filesystem::path> profile;
    std::string expected;
  };
#ifdef _WIN32
  // The system's paths: UTF-16, where a name that is no text holds an unpaired surrogate.
  const std::vector<Case> cases{
      {"a profile folder", std::filesystem::path(L"C:\\Users\\player"), "C:\\Users\\player\\.tessary"},
      {"a profile folder with a trailing separator", std::filesystem::path(L"C:\\Users\\player\\"),
       "C:\\Users\\player\\.tessary"},
      {"no profile folder", std::nullopt, ".tessary"},
      {"a Cyrillic folder name", std::filesystem::path(L"C:\\Users\\\u0418\u0433\u0440\u043e\u043a"),
       "C:\\Users\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA\\.tessary"},
      {"a folder name that is not UTF-16", std::filesystem::path(std::wstring(L"C:\\Users\\pl\xD800y")),
       "C:\\Users\\pl\xEF\xBF\xBDy\\.tessary"},
  };
#else
  // In the last case the lone byte FF and the cut-off sequence E2 82 each become one U+FFFD,
  // written EF BF BD, so three bad bytes give two replacement characters.
  const std::vector<Case> cases{
      {"a profile folder", std::filesystem::path("/home/player"), "/home/player/.tessary"},
      {"a profile folder with a trailing separator", std::filesystem::path("/home/player/"), "/home/player/.tessary"},
      {"no profile folder", std::nullopt, ".tessary"},
      {"a Cyrillic folder name", std::filesystem::path("/home/\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA"),
       "/home/\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA/.tessary"},
      {"a folder name that is not UTF-8", std::filesystem::path("/home/pl\xFFy\xE2\x82"),
       "/home/pl\xEF\xBF\xBDy\xEF\xBF\xBD/.tessary"},
  };
#endif
  // Taken before any override, so that the check at the end of each round can show that the
  // override was undone.
  const auto original = platform::known_folders();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Lives in its own block: the override has to end before the folders are compared with the
      // original ones.
      tessary::testing::ScopedKnownFolders folders(c.profile, std::nullopt);
      EXPECT_EQ(SettingsStore::default_game_directory(), c.expected);
      // The per-key defaults and the default record use it too.
      EXPECT_EQ(SettingsStore::per_key_defaults().game_directory, c.expected);
      EXPECT_EQ(SettingsStore::default_record().game_directory, c.expected);
      // The default record is written as valid UTF-8 and reads back.
      auto back = json::from_text<model::LauncherSettings>(json::to_pretty_text(SettingsStore::default_record()));
      // Must stop the test here, since the next line reads through the result.
      ASSERT_TRUE(back) << back.error().text();
      EXPECT_EQ(back->game_directory, c.expected);
    }
    EXPECT_EQ(platform::known_folders(), original);
  }
}

// Changes the profile folder twice within one test. A directory remembered from the first call
// would fail at the second or third check.
TEST(DefaultGameDirectory, IsWorkedOutOnEveryCall) {
#ifdef _WIN32
  const std::filesystem::path profile(L"C:\\Users\\a");
  const std::string expected = "C:\\Users\\a\\.tessary";
#else
  const std::filesystem::path profile("/home/a");
  const std::string expected = "/home/a/.tessary";
#endif
  tessary::testing::ScopedKnownFolders first(profile, std::nullopt);
  EXPECT_EQ(SettingsStore::default_game_directory(), expected);
  {
    // Nested inside the first override, so its end brings back that override and not the machine's
    // real folders.
    tessary::testing::ScopedKnownFolders second(std::nullopt, std::nullopt);
    EXPECT_EQ(SettingsStore::default_game_directory(), ".tessary");
  }
  EXPECT_EQ(SettingsStore::default_game_directory(), expected);
}

// Points the profile folder at a fresh temporary directory, so loads and saves in these tests work
// on a settings file of their own.
class SettingsStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return home_ / ".tessary_launcher" / "settings.json"; }
  // Varies one field of the default record, so a test can tell by the RAM value alone which save
  // won.
  model::LauncherSettings with_ram(std::uint32_t ram_mb) {
    model::LauncherSettings s = SettingsStore::default_record();
    s.ram_mb = ram_mb;
    return s;
  }

  // Has to stay declared before the folder override, whose initialiser reads its path. Destruction
  // runs the other way round, so the override ends while the directory still exists.
  tessary::testing::TempDir home_;
  tessary::testing::ScopedKnownFolders folders_{home_.path(), std::nullopt};
};

TEST_F(SettingsStoreTest, AStoredRecordWithoutItsGameDirectoryGetsTheProfileFolder) {
  // The stored text has a language and no game directory, so the directory expected below can come
  // only from the defaults.
  tessary::testing::write_file(file(), R"({"language":"en"})");
  const auto expected = (home_ / ".tessary").string();
  EXPECT_EQ(SettingsStore::read_at_startup().game_directory, expected);
  SettingsStore store(SettingsStore::default_record());
  auto loaded = store.load();
  ASSERT_TRUE(loaded) << loaded.error().chain();
  EXPECT_EQ(loaded->language, "en");
  EXPECT_EQ(loaded->game_directory, expected);
  // Loading also makes the record it returns the store's current one.
  EXPECT_EQ(store.current(), *loaded);
}

TEST_F(SettingsStoreTest, ASaveThatALaterCalledOneOvertookWritesNothing) {
  SettingsStore store(SettingsStore::default_record());
  // The second argument is the call's place in the order of saves; a higher number is a later
  // call.
  ASSERT_TRUE(store.save(with_ram(2), 2));
  // The save called first arrives last: the file and the record keep the later call's.
  ASSERT_TRUE(store.save(with_ram(1), 1));
  EXPECT_EQ(store.current().ram_mb, 2u);
  // The comma in the searched text ends the number, so a value such as 20 would not pass for 2.
  EXPECT_NE(tessary::testing::read_file(file()).find("\"ramMb\": 2,"), std::string::npos);
  ASSERT_TRUE(store.save(with_ram(3), 3));
  EXPECT_EQ(store.current().ram_mb, 3u);
  EXPECT_NE(tessary::testing::read_file(file()).find("\"ramMb\": 3,"), std::string::npos);
}

TEST_F(SettingsStoreTest, AFailedSaveLeavesTheRecordAndDoesNotBlockAnEarlierCall) {
  SettingsStore store(with_ram(7));
  // A directory with a child now stands where the settings file belongs, which makes the save
  // fail.
  std::filesystem::create_directories(file() / "in-the-way");
  EXPECT_FALSE(store.save(with_ram(2), 2));
  EXPECT_EQ(store.current().ram_mb, 7u);
  std::filesystem::remove_all(file());
  // Number 1 comes after the failed number 2 and is still written: a failed save does not count as
  // the latest one.
  ASSERT_TRUE(store.save(with_ram(1), 1));
  EXPECT_EQ(store.current().ram_mb, 1u);
}

}  // namespace
