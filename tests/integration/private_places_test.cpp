// The configuration folder, the key folder and the files in them as the real
// headless driver finds them: opened to others, or replaced by links and
// special files that someone else put there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/config_store.hpp"
#include "support/harness_session.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::error_text;
using tessary::testing::HarnessSession;
using tessary::testing::read_file;
using tessary::testing::TempDir;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// The bits of the file itself, never of a link's target.
fs::perms mode_of(const fs::path& path) { return tessary::testing::mode_of(path, false); }

TEST(PrivatePlaces, FoldersAndFilesFoundOpenToOthersAreMadePrivate) {
  TempDir home;
  const fs::path config = home / ".tessary_launcher";
  const fs::path key_dir = home / ".local/share/tessary-launcher";
  fs::create_directories(config);
  fs::create_directories(key_dir);
  write_file(config / "launcher.log", "");
  // A sealed file without its key: reading it asks for the key's folder.
  write_file(config / "session.json", std::string(core::kProtectedFileMagic) + std::string(40, 'x'));
  for (const fs::path& open : {config, key_dir}) fs::permissions(open, fs::perms::all);
  const auto open_file = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  fs::permissions(config / "launcher.log", open_file);

  // A web API call logs its start; nothing listens on the discard port.
  HarnessSession harness(home.path(), {{"NEWS_LIST_URL", "http://127.0.0.1:9/news"}});
  EXPECT_NE(error_text(harness.call("restore_session")), "<no error>");
  EXPECT_NE(error_text(harness.call("fetch_news")), "<no error>");
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_EQ(mode_of(config), fs::perms::owner_all);
  EXPECT_EQ(mode_of(key_dir), fs::perms::owner_all);
  EXPECT_EQ(mode_of(config / "launcher.log"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(config / "session.json"), fs::perms::owner_read | fs::perms::owner_write);
}

// settings.json linked to /dev/zero, a FIFO as session.json and launcher.log
// linked to another file: start-up goes on with the default settings, every
// call is answered with a clear error, and nothing is written through a link.
TEST(PrivatePlaces, LinksAndSpecialFilesAreNeitherFollowedNorWaitedFor) {
  TempDir home;
  const fs::path config = home / ".tessary_launcher";
  fs::create_directories(config);
  fs::create_symlink("/dev/zero", config / "settings.json");
  ASSERT_EQ(mkfifo((config / "session.json").c_str(), 0600), 0);
  write_file(home / "elsewhere.txt", "not the launcher's\n");
  fs::create_symlink(home / "elsewhere.txt", config / "launcher.log");

  HarnessSession harness(home.path(), {{"NEWS_LIST_URL", "http://127.0.0.1:9/news"}});
  EXPECT_NE(error_text(harness.call("fetch_news")), "<no error>");
  EXPECT_EQ(error_text(harness.call("load_settings")),
            (config / "settings.json").string() + " is a symbolic link, which is not followed");
  EXPECT_EQ(error_text(harness.call("restore_session")), (config / "session.json").string() + " is not a regular file");
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_EQ(read_file(home / "elsewhere.txt"), "not the launcher's\n");
  EXPECT_TRUE(fs::is_symlink(config / "settings.json"));
}

}  // namespace
