/*
 * Exercises the file layer in temporary folders and checks both the results and what is left on
 * disk. A whole-file write, or a replacement taken through begin, write and commit, keeps the old
 * content in place until the new one is complete, and a failed or dropped attempt leaves no extra
 * name in the folder. Symbolic links, folders and missing names are refused where an existing
 * regular file is needed. Calls give back a value or an error, and the tests compare the error's
 * system code, its message or the message of its cause.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/file_owner.hpp"
#include "platform/file_replacement.hpp"
#include "platform/instance_lock.hpp"
#include "platform/new_file.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/read_only_file.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;
using tessary::testing::put;
using tessary::testing::slurp;

namespace {

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, and the callers compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PrivateFiles, FoldersFilesAndAtomicWrites) {
  tessary::testing::TempFolder tmp;
  const auto dir = tmp / "Профиль игрока" / ".tessary_launcher";
  ASSERT_TRUE(platform::create_private_dirs(dir).has_value());
  ASSERT_TRUE(fs::is_directory(dir));
  ASSERT_TRUE(platform::create_private_dirs(dir).has_value());
  ASSERT_TRUE(platform::write_file_atomically(dir / "settings.json", "{\n  \"a\": 1\n}").has_value());
  // The second write is shorter than the first, so a tail of the old text would show in the reads
  // below.
  ASSERT_TRUE(platform::write_file_atomically(dir / "settings.json", "{}").has_value());
  EXPECT_EQ(platform::read_private_file(dir / "settings.json").value_or("?"), "{}");
  EXPECT_EQ(platform::read_file(dir / "settings.json").value_or("?"), "{}");
  EXPECT_TRUE(platform::path_present(dir / "settings.json"));
  EXPECT_FALSE(platform::path_present(dir / "profile.json"));
  // No temporary file stays behind.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"settings.json"});
}

TEST(PrivateFiles, PathsAreReadAsTheSystemReadsThem) {
  tessary::testing::TempFolder tmp;
  ASSERT_TRUE(platform::create_private_dirs(tmp / "a" / "b").has_value());
  // Forward slashes, "." and ".." in an absolute path, and a relative one.
  const fs::path mixed = fs::path(tmp.path().string() + "/a/./b/../b/settings.json");
  // The mixed path comes down to a/b/settings.json: the "." drops out and "b/.." cancels itself,
  // so the file has to turn up under the plain path.
  ASSERT_TRUE(platform::write_file_atomically(mixed, "{}").has_value());
  EXPECT_EQ(slurp(tmp / "a" / "b" / "settings.json"), "{}");
  EXPECT_EQ(platform::read_private_file(mixed).value_or("?"), "{}");
  const fs::path before = fs::current_path();
  fs::current_path(tmp / "a");
  EXPECT_EQ(platform::read_private_file("b/settings.json").value_or("?"), "{}");
  EXPECT_TRUE(platform::path_present("b\\settings.json"));
  // The current folder belongs to the whole process; left changed, it would alter what relative
  // paths mean in the tests that run after this one.
  fs::current_path(before);
}

TEST(PrivateFiles, AStreamedWriteThatFailsLeavesTheTargetAsItWas) {
  tessary::testing::TempFolder tmp;
  put(tmp / "state.json", "old");
  auto failed = platform::write_file_atomically_streamed(tmp / "state.json", [](const platform::ByteSink& sink) {
    // The producer hands over part of the text and then fails. Its own error has to come back
    // unchanged, and the part already passed to the sink must not show in the target.
    if (auto st = sink("new, half"); !st) return st;
    return tessary::Status(tessary::fail("the producer gave up"));
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "the producer gave up");
  EXPECT_EQ(slurp(tmp / "state.json"), "old");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"state.json"});
  ASSERT_TRUE(platform::write_file_atomically_streamed(tmp / "state.json",
                                                       [](const platform::ByteSink& sink) -> tessary::Status {
                                                         TRY(sink("one, "));
                                                         return sink("two");
                                                       })
                  .has_value());
  EXPECT_EQ(slurp(tmp / "state.json"), "one, two");
}

TEST(PrivateFiles, CreatingNeverReplacesAFile) {
  tessary::testing::TempFolder tmp;
  EXPECT_EQ(platform::create_private_file(tmp / "key", "first").value_or(false), true);
  // A file that is already there is an answer, false, and not an error. The fallback is the
  // opposite of the expected value in both calls, so an error fails the test too instead of
  // passing for the answer.
  EXPECT_EQ(platform::create_private_file(tmp / "key", "second").value_or(true), false);
  EXPECT_EQ(slurp(tmp / "key"), "first");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"key"});
}

TEST(PrivateFiles, ErrorsAreTheSystems) {
  tessary::testing::TempFolder tmp;
  EXPECT_EQ(platform::read_file(tmp / "missing").error().os_code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::read_private_file(tmp / "missing").error().os_code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::remove_file(tmp / "missing").error().os_code(), ERROR_FILE_NOT_FOUND);
  // Windows tells a missing last name (file not found, as above) from a missing folder on the way
  // to it (path not found), and the write must not create those folders itself.
  EXPECT_EQ(platform::write_file_atomically(tmp / "no" / "such" / "f", "x").error().os_code(), ERROR_PATH_NOT_FOUND);
  // A folder is not read as a file.
  fs::create_directory(tmp / "settings.json");
  // Windows refuses a plain open of a folder with access denied. The read passes that code on,
  // while the append below is checked for the message it puts on top.
  EXPECT_EQ(platform::read_private_file(tmp / "settings.json").error().os_code(), ERROR_ACCESS_DENIED);
  auto appended = platform::append_to_file(tmp / "settings.json", "x");
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error().message(), "failed to open " + (tmp / "settings.json").string());
  // A file in the way of a folder.
  put(tmp / "file", "x");
  auto blocked = platform::create_private_dirs(tmp / "file");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), tessary::ErrorKind::System);
  EXPECT_FALSE(platform::create_private_dirs(tmp / "file" / "sub").has_value());
}

TEST(PrivateFiles, ReadsStopAt16MiB) {
  tessary::testing::TempFolder tmp;
  const auto path = tmp / "settings.json";
  put(path, "");
  // Resizing gives the file its length without writing the content out. The limit is inclusive: a
  // file of exactly that size is read whole, and one byte more is refused.
  fs::resize_file(path, platform::kMaxPrivateFileBytes);
  auto read = platform::read_private_file(path);
  ASSERT_TRUE(read.has_value()) << read.error().chain();
  EXPECT_EQ(read->size(), platform::kMaxPrivateFileBytes);
  fs::resize_file(path, platform::kMaxPrivateFileBytes + 1);
  read = platform::read_private_file(path);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), path.string() + " is larger than 16 MiB");
}

// Appends through a kept file and through opens of their own land one after
// the other, whole, after what was there. (Whether appends from threads at the
// same moment stay whole is the file system's: NTFS keeps them so, wine 8
// places each by a position of its own and may overwrite another's, so it is
// not asked here.)
TEST(PrivateFiles, AppendsLandAtTheEndWhole) {
  tessary::testing::TempFolder tmp;
  const auto log = tmp / "launcher.log";
  put(log, "first\n");
  auto kept = platform::AppendOnlyFile::open(log);
  ASSERT_TRUE(kept.has_value()) << kept.error().chain();
  std::string expected = "first\n";
  // Even turns append by path, odd ones through the kept file, so each has to find the end the
  // other has moved. The lines are 101 bytes long: after "first\n" the first three end at 107, 208
  // and 309. If the kept file went on from where its own last write ended, the fourth would start
  // at 208 and overwrite the third.
  for (int i = 0; i < 20; ++i) {
    const std::string line = std::string(100, static_cast<char>('a' + i)) + "\n";
    auto done = i % 2 == 0 ? platform::append_to_file(log, line) : kept->append(line);
    ASSERT_TRUE(done.has_value()) << done.error().chain();
    expected += line;
  }
  EXPECT_EQ(slurp(log), expected);
  // Made when missing.
  ASSERT_TRUE(platform::append_to_file(tmp / "new.log", "x\n").has_value());
  EXPECT_EQ(slurp(tmp / "new.log"), "x\n");
}

TEST(PrivateFiles, AKeptLogKnowsWhenItsNameWasTakenOver) {
  tessary::testing::TempFolder tmp;
  const auto log = tmp / "launcher.log";
  auto kept = platform::AppendOnlyFile::open(log);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->is_at(log));
  EXPECT_FALSE(kept->is_at(tmp / "other.log"));
  // Renamed away while open (the sharing allows it), then a new file at the name.
  fs::rename(log, tmp / "launcher.log.1");
  EXPECT_FALSE(kept->is_at(log));
  ASSERT_TRUE(platform::append_to_file(log, "new\n").has_value());
  // The name exists again but belongs to another file, so is_at has to compare the files
  // themselves; checking that something is there under the name would not do.
  EXPECT_FALSE(kept->is_at(log));
  // A file that is open can be removed by others.
  ASSERT_TRUE(platform::remove_file(log).has_value());
}

// What Windows makes of a reparse point where a private file is expected. It
// takes a privilege (or developer mode) to make one; where the system refuses,
// or makes none, there is nothing to test.
bool make_link(const fs::path& link, const fs::path& target, bool folder) {
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2 /* unprivileged create */;
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
  // The attributes are read back because a successful call alone does not prove that a reparse
  // point was made. INVALID_FILE_ATTRIBUTES has all its bits set, the reparse bit among them, so
  // it has to be ruled out before that bit is tested.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(PrivateFiles, AReparsePointIsNeverFollowed) {
  tessary::testing::TempFolder tmp;
  put(tmp / "elsewhere", "someone else's\n");
  const auto at = tmp / "launcher.log";
  if (!make_link(at, tmp / "elsewhere", false)) GTEST_SKIP() << "this system makes no symbolic links here";
  auto read = platform::read_private_file(at);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), at.string() + " is a symbolic link, which is not followed");
  auto appended = platform::append_to_file(at, "a line\n");
  ASSERT_FALSE(appended.has_value());
  // The append wraps the refusal in an error of its own, so the link message is found one level
  // down, in the cause. The read above gives it directly.
  ASSERT_NE(appended.error().cause(), nullptr);
  EXPECT_EQ(appended.error().cause()->message(), at.string() + " is a symbolic link, which is not followed");
  EXPECT_FALSE(platform::ReadOnlyFile::open(at).has_value());
  EXPECT_FALSE(platform::FileReplacement::begin(at).has_value());
  EXPECT_EQ(slurp(tmp / "elsewhere"), "someone else's\n");
}

TEST(NewFiles, AreMadeAnewAndGoWhenDropped) {
  tessary::testing::TempFolder tmp;
  // The old text is longer than the new one, so a file that was reused without being emptied would
  // keep a tail of it.
  put(tmp / "x.download", "old and longer");
  {
    auto file = platform::NewFile::create(tmp / "x.download");
    ASSERT_TRUE(file.has_value()) << file.error().chain();
    ASSERT_TRUE(file->write("new").has_value());
    ASSERT_TRUE(file->close().has_value());
  }
  EXPECT_EQ(slurp(tmp / "x.download"), "new");
  // A read-only file of an earlier download goes as well.
  ASSERT_TRUE(SetFileAttributesW((tmp / "x.download").c_str(), FILE_ATTRIBUTE_READONLY));
  {
    auto file = platform::NewFile::create(tmp / "x.download");
    ASSERT_TRUE(file.has_value()) << file.error().chain();
    ASSERT_TRUE(file->write("newer").has_value());
    ASSERT_TRUE(file->close().has_value());
  }
  EXPECT_EQ(slurp(tmp / "x.download"), "newer");
  {
    // This one is not closed before it goes out of scope, so the half-written file is removed. The
    // close() calls above are what make the other files stay.
    auto file = platform::NewFile::create(tmp / "y.download");
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("half").has_value());
  }
  EXPECT_FALSE(fs::exists(tmp / "y.download"));
  fs::create_directory(tmp / "folder");
  EXPECT_FALSE(platform::NewFile::create(tmp / "folder").has_value());
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

TEST(FileReplacements, ReplaceOnlyAtCommitAndKeepTheAttributes) {
  tessary::testing::TempFolder tmp;
  const auto target = tmp / "options.txt";
  put(target, "old");
  // The new text arrives in another file that takes over the name, so the hidden attribute
  // survives only if it is carried across.
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
  {
    auto replacement = platform::FileReplacement::begin(target);
    ASSERT_TRUE(replacement.has_value()) << replacement.error().chain();
    ASSERT_TRUE(replacement->write("new ").has_value());
    ASSERT_TRUE(replacement->write("text").has_value());
    // Both pieces are written by now, yet a reader of the target still gets the old text; the
    // commit is what makes the change visible.
    EXPECT_EQ(slurp(target), "old");
    ASSERT_TRUE(replacement->commit().has_value());
  }
  EXPECT_EQ(slurp(target), "new text");
  EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  {
    // Dropped without commit: the target stays, the new file goes.
    auto replacement = platform::FileReplacement::begin(target);
    ASSERT_TRUE(replacement.has_value());
    ASSERT_TRUE(replacement->write("lost").has_value());
  }
  EXPECT_EQ(slurp(target), "new text");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"options.txt"});
  // A replacement needs a regular file to replace: a missing name is refused here, unlike in
  // write_file_atomically, which creates it.
  EXPECT_FALSE(platform::FileReplacement::begin(tmp / "missing").has_value());
  fs::create_directory(tmp / "folder");
  EXPECT_FALSE(platform::FileReplacement::begin(tmp / "folder").has_value());
}

TEST(ReadOnlyFiles, ReadAtAnOffsetKeepsThePosition) {
  tessary::testing::TempFolder tmp;
  put(tmp / "a.zip", "0123456789");
  auto file = platform::ReadOnlyFile::open(tmp / "a.zip");
  ASSERT_TRUE(file.has_value()) << file.error().chain();
  EXPECT_EQ(file->size().value_or(0), 10u);
  char buffer[4];
  // The plain read takes bytes 0 to 3 and leaves the position at 4. read_at(8) gets the last 2
  // bytes of the 10, short of the 4 asked for, and the next plain read has to go on at 4 with
  // "4567". On Windows a read at a given offset through a synchronous handle moves the file
  // pointer, so the position does not keep itself.
  EXPECT_EQ(file->read(buffer).value_or(0), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file->read_at(8, buffer).value_or(0), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(file->read(buffer).value_or(0), 4u);
  EXPECT_EQ(std::string(buffer, 4), "4567");
  // read_chunks starts at the current position, which is 8 by now; without the rewind it would
  // deliver just "89".
  ASSERT_TRUE(file->rewind().has_value());
  std::string all;
  ASSERT_TRUE(platform::read_chunks(*file, [&](std::string_view piece) -> tessary::Status {
                all += piece;
                return {};
              }).has_value());
  EXPECT_EQ(all, "0123456789");
  // Zero bytes mean the end of the file. The fallback is 9, so that an error is not taken for the
  // end.
  EXPECT_EQ(file->read(buffer).value_or(9), 0u);
  // The open file stays the one read when its name is taken over.
  fs::rename(tmp / "a.zip", tmp / "a.zip.old");
  ASSERT_TRUE(platform::write_file_atomically(tmp / "a.zip", "other").has_value());
  // The open file is still the one with the digits, although its name now leads to a file that
  // holds "other".
  EXPECT_EQ(file->read_at(0, buffer).value_or(0), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  fs::create_directory(tmp / "folder");
  EXPECT_FALSE(platform::ReadOnlyFile::open(tmp / "folder").has_value());
  EXPECT_FALSE(platform::ReadOnlyFile::open(tmp / "missing").has_value());
}

TEST(InstanceLocks, OneHolderAtATime) {
  tessary::testing::TempFolder tmp;
  auto first = platform::InstanceLock::try_acquire(tmp / "launcher.lock");
  // Two levels are checked: the outer result says whether the attempt worked, the inner optional
  // whether the lock was obtained. A lock held elsewhere is a normal answer with an empty
  // optional, as the second attempt shows, even when the holder is the same process.
  ASSERT_TRUE(first.has_value() && first->has_value());
  auto second = platform::InstanceLock::try_acquire(tmp / "launcher.lock");
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  // Destroying the held lock releases it, and the third attempt can succeed.
  first->reset();
  auto third = platform::InstanceLock::try_acquire(tmp / "launcher.lock");
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->has_value());
}

TEST(PrivateTempDirs, AreNewEachTimeAndFoundAsTheUsersOwn) {
  auto a = platform::create_private_temp_dir("tessary-own-test-");
  auto b = platform::create_private_temp_dir("tessary-own-test-");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::is_directory(*a));
  // A plain file beside the two folders, with the same prefix in its name. The search must leave
  // it out, because it lists folders.
  put(*a / ".." / "tessary-own-test-file", "not a folder");
  auto found = platform::own_private_temp_dirs("tessary-own-test-");
  std::sort(found.begin(), found.end());
  std::vector<fs::path> expected{*a, *b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // The search is compared with exactly two folders, so one left behind under this prefix would
  // make the next run fail.
  fs::remove_all(*a);
  fs::remove_all(*b);
  fs::remove(*a / ".." / "tessary-own-test-file");
}

TEST(FileOwners, AFileTheUserMadeIsTheUsersAndClosedToOthers) {
  tessary::testing::TempFolder tmp;
  put(tmp / ".env", "KEY=value\n");
  auto file = platform::read_file_with_owner(tmp / ".env", 1024);
  ASSERT_TRUE(file.has_value()) << file.error().chain();
  EXPECT_EQ(file->bytes, "KEY=value\n");
  EXPECT_EQ(file->owner, platform::current_user_id());
  // Owner and user being equal would prove little if both were the administrator's id, so that is
  // ruled out separately.
  EXPECT_NE(platform::current_user_id(), platform::kAdministratorUserId);
  EXPECT_FALSE(file->writable_by_others);
  // The file has 10 bytes and the limit is 4. The whole read is refused instead of being cut to
  // the limit, and the message names the limit that was passed in.
  auto large = platform::read_file_with_owner(tmp / ".env", 4);
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error().message(), (tmp / ".env").string() + " is larger than 4 bytes");
  fs::create_directory(tmp / "dir");
  auto folder = platform::read_file_with_owner(tmp / "dir", 1024);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), (tmp / "dir").string() + " is not a regular file");
}

}  // namespace
