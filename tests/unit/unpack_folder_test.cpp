/*
 * Checks how an unpack folder creates files, folders and links below one root, using a real
 * temporary directory. The fixture makes the root and, beside it, an outside folder holding one
 * file, then opens the root. The tests act through the opened folder and mostly look at the result
 * with std::filesystem.
 */
#include "platform/unpack_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

class UnpackFolder : public ::testing::Test {
 protected:
  UnpackFolder() {
    fs::create_directories(root());
    tessary::testing::write_file(dir_ / "outside/target.txt", "outside");
    folder_ = platform::open_unpack_folder(root()).value();
  }
  fs::path root() const { return dir_ / "root"; }
  // Gives "ok" or the message of the first step that failed, so one expectation can check either
  // success or the exact error. A failing close counts as a failed write.
  std::string write(const fs::path& rel, std::string_view bytes, std::uint32_t mode = 0644) {
    auto file = folder_->create_file(rel, mode);
    if (!file) return file.error().message();
    if (auto st = (*file)->write(bytes); !st) return st.error().message();
    if (auto st = (*file)->close(); !st) return st.error().message();
    return "ok";
  }

  tessary::testing::TempDir dir_;
  // Declared after dir_, so it is destroyed before the temporary directory it works in.
  std::unique_ptr<platform::UnpackFolder> folder_;
};

TEST_F(UnpackFolder, CreatesFilesWithExactModes) {
  ASSERT_TRUE(folder_->create_dirs("a/b"));
  // The set-user-ID bit is asked for but does not arrive: 04755 comes out as 0755.
  EXPECT_EQ(write("a/b/run", "#!", 04755), "ok");
  EXPECT_EQ(fs::status(root() / "a/b/run").permissions(), fs::perms(0755));
  EXPECT_EQ(write("a/b/run", "again", 0600), "ok");
  EXPECT_EQ(tessary::testing::read_file(root() / "a/b/run"), "again");
  EXPECT_EQ(fs::status(root() / "a/b/run").permissions(), fs::perms(0600));
  ASSERT_TRUE(folder_->set_mode("a/b", 0700));
  EXPECT_EQ(fs::status(root() / "a/b").permissions(), fs::perms(0700));
}

TEST_F(UnpackFolder, NeverWritesThroughALink) {
  fs::create_symlink(dir_ / "outside/target.txt", root() / "leaf");
  fs::create_directory_symlink(dir_ / "outside", root() / "dir");
  EXPECT_EQ(write("leaf", "replaced"), "ok");
  EXPECT_FALSE(fs::is_symlink(root() / "leaf"));
  EXPECT_EQ(write("dir/target.txt", "through"), "Not a directory (os error 20)");
  EXPECT_FALSE(folder_->create_dirs("dir/new"));
  EXPECT_FALSE(folder_->create_symlink("dir/l", "x"));
  // The first argument is the new link's place and the second the existing file, so here it is the
  // source path that runs through the linked folder.
  EXPECT_FALSE(folder_->create_hardlink("x", "dir/target.txt"));
  EXPECT_EQ(tessary::testing::read_file(dir_ / "outside/target.txt"), "outside");
  EXPECT_FALSE(fs::exists(dir_ / "outside/new"));
}

TEST_F(UnpackFolder, RefusesPathsThatAreNotPlain) {
  for (const char* rel : {"../x", "/abs", "a/./b", "", "a/../b"}) {
    EXPECT_FALSE(folder_->create_dirs(rel)) << rel;
    EXPECT_NE(write(rel, "x"), "ok") << rel;
  }
  EXPECT_EQ(write("../x", "x"), "not a plain relative path: ../x");
}

TEST_F(UnpackFolder, LinksReplaceFilesButNotFolders) {
  EXPECT_EQ(write("f", "file"), "ok");
  ASSERT_TRUE(folder_->create_symlink("f", "elsewhere"));
  EXPECT_EQ(fs::read_symlink(root() / "f"), "elsewhere");
  EXPECT_EQ(write("g", "g"), "ok");
  ASSERT_TRUE(folder_->create_hardlink("h", "g"));
  EXPECT_EQ(fs::hard_link_count(root() / "g"), 2u);
  ASSERT_TRUE(folder_->create_dirs("d"));
  EXPECT_FALSE(folder_->create_symlink("d", "x"));
  // By now f is a link to "elsewhere", which was not created, so a link counts as existing even
  // when its target is missing.
  EXPECT_TRUE(folder_->exists("f"));
  EXPECT_TRUE(folder_->exists("d"));
  EXPECT_FALSE(folder_->exists("missing"));
}

}  // namespace
