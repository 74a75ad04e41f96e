// The folders a sync phase looks at on the way to its files: a link on the
// way is found for every file below it, and a folder found free is not
// looked at again in the phase.

#include "sync/checked_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/path_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using namespace tessary::sync;
namespace fs = std::filesystem;

namespace {

class CheckedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tessary::testing::can_make_links()) GTEST_SKIP() << "no symbolic links here";
    fs::create_directories(scope_ / "mods");
    fs::create_directories(tmp_ / "elsewhere");
  }
  // An entry planned as the install plans one, below the scope folder.
  SyncPlanEntry entry(const std::string& rel) const {
    SyncPlanEntry planned;
    planned.normalized_path = rel;
    planned.target = base::utf8_of((scope_ / base::path_from_utf8(rel)).make_preferred());
    return planned;
  }
  tessary::testing::TempDir tmp_;
  const fs::path scope_ = tmp_ / "scope";
};

TEST_F(CheckedFoldersTest, ALinkOnTheWayIsFoundForEveryFileBelowIt) {
  fs::create_directory_symlink(tmp_ / "elsewhere", scope_ / "mods" / "linked");
  CheckedFolders folders;
  for (const char* rel : {"mods/linked/a.jar", "mods/linked/b.jar", "mods/linked/deeper/c.jar"}) {
    const auto link = folders.link_on_the_way(entry(rel));
    ASSERT_TRUE(link) << rel;
    EXPECT_EQ(*link, scope_ / "mods" / "linked") << rel;
  }
  EXPECT_FALSE(folders.link_on_the_way(entry("mods/a.jar")));
  EXPECT_FALSE(folders.link_on_the_way(entry("top.jar")));
}

// Looked at once in the phase: a folder made a link after a file in it was
// found free goes unseen until the next phase, whose folders are new.
TEST_F(CheckedFoldersTest, AFolderFoundFreeIsNotLookedAtAgainInThePhase) {
  fs::create_directories(scope_ / "mods" / "sub");
  CheckedFolders folders;
  EXPECT_FALSE(folders.link_on_the_way(entry("mods/sub/a.jar")));
  fs::rename(scope_ / "mods" / "sub", tmp_ / "moved");
  fs::create_directory_symlink(tmp_ / "elsewhere", scope_ / "mods" / "sub");
  EXPECT_FALSE(folders.link_on_the_way(entry("mods/sub/b.jar")));
  CheckedFolders next_phase;
  EXPECT_TRUE(next_phase.link_on_the_way(entry("mods/sub/b.jar")));
}

// A way that ends at a missing folder tells nothing of what comes there: a
// link made there later is found.
TEST_F(CheckedFoldersTest, AMissingFolderIsLookedAtAgain) {
  CheckedFolders folders;
  EXPECT_FALSE(folders.link_on_the_way(entry("mods/new/a.jar")));
  fs::create_directory_symlink(tmp_ / "elsewhere", scope_ / "mods" / "new");
  const auto link = folders.link_on_the_way(entry("mods/new/a.jar"));
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, scope_ / "mods" / "new");
}

// The same folder below another scope folder is looked at from there.
TEST_F(CheckedFoldersTest, EachScopeFolderHasItsOwnWay) {
  fs::create_directories(scope_ / "inner" / "mods");
  CheckedFolders folders;
  SyncPlanEntry inner;
  inner.normalized_path = "mods/a.jar";
  inner.target = base::utf8_of((scope_ / "inner" / "mods" / "a.jar").make_preferred());
  EXPECT_FALSE(folders.link_on_the_way(inner));
  fs::rename(scope_ / "inner", tmp_ / "inner-moved");
  fs::create_directory_symlink(tmp_ / "inner-moved", scope_ / "inner");
  const auto link = folders.link_on_the_way(entry("inner/mods/a.jar"));
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, scope_ / "inner");
}

}  // namespace
