/*
 * Unpacks files and folders through platform::UnpackFolder into a temporary root and looks at the
 * result on disk. The fixture puts a folder named outside next to the root, so that a path or link
 * leading out of the root would leave a visible trace there. Refusals are checked twice in several
 * tests: by the returned error and by what did not appear or change on disk.
 */
#include "platform/unpack_folder.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;
using tessary::testing::slurp;

namespace {

class UnpackFolder : public ::testing::Test {
 protected:
  // The root has to exist before it is opened, since open_unpack_folder makes no folder itself.
  UnpackFolder() {
    fs::create_directories(root());
    fs::create_directories(tmp_ / "outside");
    std::ofstream(tmp_ / "outside" / "target.txt") << "outside";
    folder_ = platform::open_unpack_folder(root()).value();
  }
  fs::path root() const { return tmp_ / "root"; }
  // Runs create, write and close in that order and returns the message of the first that fails, or
  // "ok". One string comparison thus covers the whole sequence, and a test can also check the
  // wording of a refusal.
  std::string write(const fs::path& rel, std::string_view bytes, std::uint32_t mode = 0644) {
    auto file = folder_->create_file(rel, mode);
    if (!file) return file.error().message();
    if (auto st = (*file)->write(bytes); !st) return st.error().message();
    if (auto st = (*file)->close(); !st) return st.error().message();
    return "ok";
  }

  // Declared before folder_, so it is destroyed after it: the open folder is let go before the
  // tree is removed, which Windows can refuse while handles are open.
  tessary::testing::TempFolder tmp_;
  std::unique_ptr<platform::UnpackFolder> folder_;
};

TEST_F(UnpackFolder, CreatesFoldersAndFilesAndTruncatesAnEarlierOne) {
  ASSERT_TRUE(folder_->create_dirs("jdk/bin").has_value());
  EXPECT_EQ(write("jdk/bin/java.exe", "MZ first and longer", 0755), "ok");
  // Shorter than the first content on purpose. Without truncation the old tail would stay and the
  // file would read "MZ again and longer".
  EXPECT_EQ(write("jdk/bin/java.exe", "MZ again", 0644), "ok");
  EXPECT_EQ(slurp(root() / "jdk" / "bin" / "java.exe"), "MZ again");
  // Mode 0444 has no write bit, yet the next write to the same name must still succeed.
  EXPECT_EQ(write("jdk/release", "JAVA_VERSION=\"21\"", 0444), "ok");
  // Written again by a later entry of the same name.
  EXPECT_EQ(write("jdk/release", "JAVA_VERSION=\"21.0.1\""), "ok");
  ASSERT_TRUE(folder_->set_mode("jdk/bin", 0700).has_value());
  EXPECT_FALSE(folder_->set_mode("jdk/missing", 0700).has_value());
  EXPECT_TRUE(folder_->exists("jdk/bin/java.exe"));
  EXPECT_TRUE(folder_->exists("jdk"));
  EXPECT_FALSE(folder_->exists("jdk/missing"));
  // A folder is never taken for a file.
  EXPECT_NE(write("jdk/bin", "x"), "ok");
  EXPECT_TRUE(fs::is_directory(root() / "jdk" / "bin"));
  // A file is never taken for a folder.
  EXPECT_FALSE(folder_->create_dirs("jdk/release/sub").has_value());
  EXPECT_NE(write("jdk/release/sub", "x"), "ok");
}

TEST_F(UnpackFolder, HolesReadAsZerosAndKeepTheLength) {
  auto file = folder_->create_file("sparse.bin", 0644);
  ASSERT_TRUE(file.has_value()) << file.error().chain();
  ASSERT_TRUE((*file)->write("ab").has_value());
  ASSERT_TRUE((*file)->skip(4096).has_value());
  ASSERT_TRUE((*file)->write("cd").has_value());
  // A hole at the end has no later write to extend the file, so its length must be set all the
  // same: 2 + 4096 + 2 + 10 = 4110 bytes.
  ASSERT_TRUE((*file)->skip(10).has_value());
  ASSERT_TRUE((*file)->close().has_value());
  std::string expected = "ab" + std::string(4096, '\0') + "cd" + std::string(10, '\0');
  EXPECT_EQ(slurp(root() / "sparse.bin"), expected);
}

TEST_F(UnpackFolder, RefusesPathsThatAreNotPlainOrThatWindowsCannotHold) {
  // Besides climbing and absolute paths, these are names Windows reads differently: "C:rel"
  // depends on the drive's current folder, a backslash separates folders, a trailing dot or space
  // is dropped, CON and NUL are devices in either case and even with an extension, and a colon
  // names a stream inside a file.
  for (const char* rel :
       {"../x", "/abs", "C:/abs", "C:rel", "\\\\server\\share\\x", "a/./b", "", "a/../b", "a\\..\\..\\b", "name.",
        "name ", "con", "NUL.txt", "com1", "a:stream", "what?", "a<b", "a/b|c"}) {
    EXPECT_FALSE(folder_->create_dirs(rel).has_value()) << rel;
    EXPECT_NE(write(rel, "x"), "ok") << rel;
    EXPECT_FALSE(folder_->exists(rel)) << rel;
  }
  EXPECT_EQ(write("../x", "x"), "not a plain relative path: ../x");
  EXPECT_EQ(write("NUL.txt", "x"), "not a plain relative path: NUL.txt");
  // Where "../x" would have landed, one level above the root.
  EXPECT_FALSE(fs::exists(tmp_ / "x"));
  // Names that are plain on Windows too.
  EXPECT_EQ(write("COM10.txt", "x"), "ok");
  EXPECT_EQ(write("Игрок.txt", "x"), "ok");
  EXPECT_EQ(write(".hidden", "x"), "ok");
}

TEST_F(UnpackFolder, LinksAreNotUnpacked) {
  // The target exists, so the refusals below are about links and not about a missing file.
  EXPECT_EQ(write("g", "g"), "ok");
  auto symlink = folder_->create_symlink("f", "g");
  ASSERT_FALSE(symlink.has_value());
  EXPECT_EQ(symlink.error().message(), "links are not unpacked on Windows: f");
  EXPECT_FALSE(folder_->create_hardlink("h", "g").has_value());
  EXPECT_FALSE(folder_->create_symlink("../f", "g").has_value());
  EXPECT_FALSE(folder_->exists("f"));
  EXPECT_FALSE(folder_->exists("h"));
}

TEST_F(UnpackFolder, AFolderReparsePointOnTheWayIsRefused) {
  const fs::path link = root() / "dir";
  // A successful call is not enough: the link must also show up as a reparse point.
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the bit test, so it is ruled out
  // separately.
  if (!CreateSymbolicLinkW(link.c_str(), (tmp_ / "outside").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2) ||
      (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system makes no symbolic links here";
  }
  EXPECT_NE(write("dir/target.txt", "through"), "ok");
  EXPECT_FALSE(folder_->create_dirs("dir/new").has_value());
  // Opening through the link would have truncated this file even if the write had failed
  // afterwards.
  EXPECT_EQ(slurp(tmp_ / "outside" / "target.txt"), "outside");
  EXPECT_FALSE(fs::exists(tmp_ / "outside" / "new"));
}

// A suite name of its own, since GoogleTest does not allow TEST and TEST_F in one suite and the
// fixture would open a valid root first.
TEST(UnpackFolders, TheRootMustBeAnExistingFolder) {
  tessary::testing::TempFolder tmp;
  EXPECT_FALSE(platform::open_unpack_folder(tmp / "missing").has_value());
  std::ofstream(tmp / "file") << "x";
  EXPECT_FALSE(platform::open_unpack_folder(tmp / "file").has_value());
}

}  // namespace
