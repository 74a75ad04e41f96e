// The platform pieces of the update install: the replacement that keeps the
// target's mode, the file read twice through one open descriptor, the private
// download folder and the environment the process was started with.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <optional>

#include "platform/environment.hpp"
#include "platform/file_replacement.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/read_only_file.hpp"
#include "platform/startup_environment.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "update/appimage_handover.hpp"

using namespace tessary;
namespace tt = tessary::testing;

namespace {

// The mask drops the file type bits and keeps the permission, set-id and sticky bits, so the
// result compares directly with an octal mode such as 0755.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Counts the direct entries of a folder, without "." and "..", so a temporary file left beside the
// target shows up as one more.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(FileReplacement, CommitKeepsTheModeAndDropLeavesTheTarget) {
  tt::TempDir dir;
  // Under this umask a newly created file gets 0600 at most. The 0755 expected after the commit
  // can therefore only come from the replacement carrying the target's mode over.
  tt::ScopedUmask umask(077);
  tt::write_file(dir / "app", "old");
  // chmod is not filtered by the umask, so the target really has 0755 before the replacement
  // begins.
  chmod((dir / "app").c_str(), 0755);
  {
    // The scope ends without a commit, so the destructor has to throw the written bytes away. The
    // old content and the single folder entry checked below prove that it did.
    auto dropped = platform::FileReplacement::begin(dir / "app");
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->write("never"));
  }
  EXPECT_EQ(tt::read_file(dir / "app"), "old");
  EXPECT_EQ(entries(dir.path()), 1u);

  auto replacement = platform::FileReplacement::begin(dir / "app");
  ASSERT_TRUE(replacement);
  // Successive writes append, and the target takes the joined text only at the commit.
  ASSERT_TRUE(replacement->write("new "));
  ASSERT_TRUE(replacement->write("content"));
  ASSERT_TRUE(replacement->commit());
  EXPECT_EQ(tt::read_file(dir / "app"), "new content");
  EXPECT_EQ(mode_of(dir / "app"), 0755u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(FileReplacement, RefusesALinkOrAMissingTarget) {
  tt::TempDir dir;
  tt::write_file(dir / "real", "x");
  std::filesystem::create_symlink(dir / "real", dir / "link");
  // The link is refused although it leads to a regular file, so a replacement neither follows a
  // link nor overwrites it.
  EXPECT_FALSE(platform::FileReplacement::begin(dir / "link"));
  EXPECT_FALSE(platform::FileReplacement::begin(dir / "missing"));
}

TEST(ReadOnlyFile, ReadsAgainFromTheSameFileAfterTheNameIsTakenOver) {
  tt::TempDir dir;
  tt::write_file(dir / "a", "first");
  auto file = platform::ReadOnlyFile::open(dir / "a");
  ASSERT_TRUE(file);
  std::array<char, 16> buffer{};
  // The buffer is larger than the file, so one read returns all 5 bytes; a failed read counts as 0
  // and stops the test here.
  ASSERT_EQ(file->read(buffer).value_or(0), 5u);
  tt::write_file(dir / "b", "other");
  // The rename gives the name to another file, but the open descriptor still refers to the first
  // one. Opening by name again instead of rewinding would read "other".
  std::filesystem::rename(dir / "b", dir / "a");
  ASSERT_TRUE(file->rewind());
  ASSERT_EQ(file->read(buffer).value_or(0), 5u);
  EXPECT_EQ(std::string_view(buffer.data(), 5), "first");
  EXPECT_EQ(file->size().value_or(0), 5u);
}

// The open's own look at the file gives its stamp and size as it was
// opened; the stamp asked later is the file's then.
TEST(ReadOnlyFile, KnowsTheFileAsItWasOpened) {
  tt::TempDir dir;
  tt::write_file(dir / "a", "first");
  auto file = platform::ReadOnlyFile::open_utf8((dir / "a").string());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size_at_open(), std::optional<std::uint64_t>(5));
  const auto opened = file->opened_stamp();
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, file->stamp().value_or(platform::FileStamp{}));
  // The temporary stream closes at the end of this statement, so the bytes are written before the
  // next stamp is taken. The 9 added to the first 5 give the size of 14 expected below, while the
  // stamp and size from the open stay as they were.
  std::ofstream(dir / "a", std::ios::app) << " and more";
  EXPECT_EQ(file->opened_stamp().value_or(platform::FileStamp{}), *opened);
  EXPECT_EQ(file->stamp().value_or(platform::FileStamp{}).size, 14u);
  EXPECT_EQ(file->size_at_open(), std::optional<std::uint64_t>(5));
}

TEST(ReadOnlyFile, RefusesLinksAndFolders) {
  tt::TempDir dir;
  tt::write_file(dir / "real", "x");
  std::filesystem::create_symlink(dir / "real", dir / "link");
  EXPECT_FALSE(platform::ReadOnlyFile::open(dir / "link"));
  EXPECT_FALSE(platform::ReadOnlyFile::open(dir.path()));
  EXPECT_FALSE(platform::ReadOnlyFile::open_utf8((dir / "link").string()));
  // A FIFO is refused without waiting for a writer.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(platform::ReadOnlyFile::open_utf8((dir / "fifo").string()));
}

TEST(PrivateTempDir, IsNewAndPrivate) {
  auto a = platform::create_private_temp_dir("tessary-test-");
  // The same prefix is used twice to show that each call makes a folder of its own.
  auto b = platform::create_private_temp_dir("tessary-test-");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(mode_of(*a), 0700u);
  // The caller owns the folders and removes them; a plain remove is enough because they are still
  // empty.
  std::filesystem::remove(*a);
  std::filesystem::remove(*b);
}

TEST(StartupEnvironment, ALaterChangeDoesNotShow) {
  const auto before = platform::get_startup_env("HOME");
  // HOME has not been changed since the start, so the startup copy and the live environment agree.
  EXPECT_EQ(before, platform::get_env("HOME"));
  platform::set_env("TESSARY_SET_AFTER_START", "1");
  // The variable is in the live environment by now, but the startup copy was taken earlier and
  // must not pick it up.
  EXPECT_FALSE(platform::get_startup_env("TESSARY_SET_AFTER_START"));
  platform::unset_env("TESSARY_SET_AFTER_START");
}

TEST(AppImageHandover, ASecondInstallWaitsForNoOne) {
  tt::TempDir dir;
  tt::write_file(dir / "app", "old");
  tt::write_file(dir / "artifact", "new");
  auto artifact = platform::ReadOnlyFile::open(dir / "artifact");
  ASSERT_TRUE(artifact);
  std::mutex install_lock;
  std::lock_guard first(install_lock);
  // The artifact holds only "new" and is no AppImage, yet the error expected is the one about the
  // lock. The lock is therefore tried before the bytes are judged, and the call returns instead of
  // waiting.
  auto second = update::hand_over_appimage(dir / "app", *artifact, "", install_lock, {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "update install already in progress");
  EXPECT_EQ(tt::read_file(dir / "app"), "old");
}

TEST(AppImageHandover, BytesThatChangedAfterTheCheckAreNotInstalled) {
  tt::TempDir dir;
  tt::write_file(dir / "app", "old");
  // An x86-64 program marked as an AppImage, as the hand-over takes only those.
  std::string marked = tt::read_file("/bin/true");
  // The AppImage mark, "AI" and the type number 2, sits at offset 8 inside the ELF identification
  // bytes. Three bytes replace three, so the header fields after them keep their offsets and the
  // file still reads as an x86-64 program.
  marked.replace(8, 3, std::string("AI\x02", 3));
  tt::write_file(dir / "artifact", marked);
  auto artifact = platform::ReadOnlyFile::open(dir / "artifact");
  ASSERT_TRUE(artifact);
  std::mutex install_lock;
  // The digest passed in is not the one of the artifact's bytes, which is how a file changed after
  // the signature check looks to the hand-over. The format has to pass first, or another error
  // would come back.
  auto refused = update::hand_over_appimage(dir / "app", *artifact, std::string(64, '0'), install_lock, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the update changed after its minisign signature was verified");
  EXPECT_EQ(tt::read_file(dir / "app"), "old");
  // Only the app and the artifact remain, so the refused hand-over left no half-written
  // replacement behind.
  EXPECT_EQ(entries(dir.path()), 2u);
}

}  // namespace
