// The platform layer's services through their portable forms. The cases of
// Linux's own means (its error texts, file modes, links and special files,
// thread attributes) are the Linux build's; Windows' forms of those are in
// tests/windows.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#include <sys/stat.h>
#endif

#include <functional>
#include <thread>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/free_space.hpp"
#include "platform/instance_lock.hpp"
#include "platform/new_file.hpp"
#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#ifndef _WIN32
#include "support/child_process.hpp"
#endif
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;

namespace {

#ifndef _WIN32
// The code is passed in and not read from errno, so an earlier failure cannot change the text. The
// message is the system's own words followed by the same number.
TEST(OsError, SystemMessageAndCode) {
  EXPECT_EQ(platform::os_error(2).message(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::os_error(21).message(), "Is a directory (os error 21)");
}

TEST(OsError, KeepsItsKindAndErrnoWhenWrapped) {
  // Wrapping puts a new level of kind Other on top and keeps the system error beneath it as the
  // cause. The errno is therefore found on the cause, and chain() joins the levels from the
  // outermost inwards with ": ".
  const tessary::Error wrapped = platform::os_error(28).wrap("failed to write x");
  EXPECT_EQ(wrapped.kind(), tessary::ErrorKind::Other);
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->kind(), tessary::ErrorKind::System);
  EXPECT_EQ(wrapped.cause()->os_code(), 28);
  EXPECT_EQ(wrapped.chain(), "failed to write x: No space left on device (os error 28)");
}

#endif

TEST(Environment, GetSetAndSetIfUnset) {
  tessary::testing::ScopedEnv env;
  // A value inherited from the shell that started the tests would make the first check fail.
  env.unset("TESSARY_T_VAR");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), std::nullopt);
  platform::set_env_if_unset("TESSARY_T_VAR", "");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), "");  // empty counts as set
  // The variable is already set, though to nothing, so "second" is not stored and the next read
  // still gives the empty text.
  platform::set_env_if_unset("TESSARY_T_VAR", "second");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), "");
  platform::set_env("TESSARY_T_VAR", "third");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), "third");
  // The explicit length 3 keeps the zero byte and the "b"; built from the literal alone, the
  // string would end at "a". Such a value cannot be held in an environment, and the variable stays
  // unset instead of getting the shortened "a".
  platform::set_env_if_unset("TESSARY_T_NUL", std::string("a\0b", 3));
  EXPECT_EQ(platform::get_env("TESSARY_T_NUL"), std::nullopt);
}

TEST(Environment, ProcessFolders) {
  EXPECT_EQ(platform::current_dir(), fs::current_path());
  // The expected folder is made canonical because executable_dir() gives a path with its links
  // resolved. The test program has to lie directly in the build folder for this to hold.
  EXPECT_EQ(platform::executable_dir(), fs::canonical(tessary::testing::build_dir()));
}

// Gives constant times, with different values for the two clocks so that a mix-up of wall and
// monotonic time would show.
class FixedClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  }
  std::chrono::steady_clock::time_point monotonic_now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::seconds(42));
  }
};

TEST(Clock, ReplaceableForTests) {
  // replace_clock hands back the clock it displaced. It is kept because the clock is shared by the
  // whole process, and tests that run later would otherwise see the fixed times.
  const auto system = platform::replace_clock(std::make_shared<FixedClock>());
  EXPECT_EQ(platform::clock()->wall_now().time_since_epoch(), std::chrono::seconds(1700000000));
  EXPECT_EQ(platform::clock()->monotonic_now().time_since_epoch(), std::chrono::seconds(42));
  platform::replace_clock(system);
  // Taken after the system clock is put back, so the reading below cannot be earlier. The fixed
  // time, 1700000000 seconds, lies in November 2023 and would fail the comparison.
  const auto before = std::chrono::system_clock::now();
  EXPECT_GE(platform::clock()->wall_now(), before);
}

#ifndef _WIN32
TEST(PrivateFiles, FoldersAndFilesArePrivateWhateverTheUmask) {
  // 022 is a common mask, 0 removes nothing, and 0777 removes every bit asked for at creation.
  // Under 0777 a folder made with mode 0700 would come out as 0000, so the right result needs the
  // mode to be set apart from the creation.
  for (unsigned mask : {022u, 0u, 0777u}) {
    tessary::testing::TempDir tmp;
    // Declared after tmp, so the temporary folder is made before the mask applies, and this guard
    // is destroyed before the folder is.
    tessary::testing::ScopedUmask umask(mask);
    const auto dir = tmp / "a/b/c";
    ASSERT_TRUE(platform::create_private_dirs(dir));
    ASSERT_TRUE(platform::create_private_dirs(dir));  // existing is fine
    // The levels made on the way are checked as well as the last one: each has to be 0700.
    for (const auto& level : {tmp / "a", tmp / "a/b", dir}) {
      EXPECT_EQ(fs::status(level).permissions() & fs::perms::mask, fs::perms::owner_all) << level << " " << mask;
    }
    ASSERT_TRUE(platform::write_file_atomically(dir / "f", "x"));
    ASSERT_TRUE(platform::append_to_file(dir / "log", "y\n"));
    // The result tells whether this call made the file. The second call finds "k" there, answers
    // false, which is not an error, and leaves "k1" in place.
    EXPECT_EQ(platform::create_private_file(dir / "k", "k1"), true);
    EXPECT_EQ(platform::create_private_file(dir / "k", "k2"), false);
    EXPECT_EQ(platform::read_file(dir / "k"), "k1");
    for (const char* name : {"f", "log", "k"}) {
      EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write)
          << name << " " << mask;
    }
  }
}

TEST(PrivateFiles, ErrorsAreTheSystems) {
  tessary::testing::TempDir tmp;
  // At this level the message is the system's text alone, without a path; a caller that wants the
  // path named has to wrap the error.
  EXPECT_EQ(platform::read_file(tmp / "missing").error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::remove_file(tmp / "missing").error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::write_file_atomically(tmp / "no/such/f", "x").error().message(),
            "No such file or directory (os error 2)");
  tessary::testing::write_file(tmp / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it, and the system answers ENOTDIR
  // (20), not ENOENT (2).
  EXPECT_EQ(platform::create_private_dirs(tmp / "file/sub").error().message(), "Not a directory (os error 20)");
}

// The bits of the file itself, never of a link's target.
fs::perms mode_of(const fs::path& path) { return tessary::testing::mode_of(path, false); }

TEST(PrivateFiles, LooseModesAreMadePrivateAgain) {
  tessary::testing::TempDir tmp;
  const auto dir = tmp / "open/config";
  fs::create_directories(dir);
  // Set explicitly because create_directories is subject to the umask, while a change of
  // permissions is not. Both folders now really are 0777.
  fs::permissions(tmp / "open", fs::perms::all);
  fs::permissions(dir, fs::perms::all);
  ASSERT_TRUE(platform::create_private_dirs(dir));
  EXPECT_EQ(mode_of(dir), fs::perms::owner_all);
  // Only the folder asked for: a parent that was there already is not ours.
  EXPECT_EQ(mode_of(tmp / "open"), fs::perms::all);

  const auto private_file = fs::perms::owner_read | fs::perms::owner_write;
  // The bits add up to 0676: read and write for the owner, everything for the group, read and
  // write for others. The append has to bring "log" down to 0600, and the private read has to do
  // the same for "settings".
  for (const char* name : {"log", "settings"}) {
    tessary::testing::write_file(dir / name, "x\n");
    fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all |
                                    fs::perms::others_read | fs::perms::others_write);
  }
  ASSERT_TRUE(platform::append_to_file(dir / "log", "y\n"));
  EXPECT_EQ(tessary::testing::read_file(dir / "log"), "x\ny\n");
  EXPECT_EQ(platform::read_private_file(dir / "settings"), "x\n");
  for (const char* name : {"log", "settings"}) EXPECT_EQ(mode_of(dir / name), private_file) << name;
  // A narrower mode is the owner's choice and stays.
  fs::permissions(dir / "settings", fs::perms::owner_read);
  EXPECT_EQ(platform::read_private_file(dir / "settings"), "x\n");
  // 0400 gives nothing to group or others, so there is nothing to take away. Code that simply set
  // 0600 on each read would fail here.
  EXPECT_EQ(mode_of(dir / "settings"), fs::perms::owner_read);
}

// One kind of file that must be refused, with the texts expected from a read and from an append.
// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct SpecialFileCase {
  const char* name;
  // Puts the special file at the first path. The second is an ordinary file that a link may point
  // to; kinds that need no target ignore it.
  std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
  std::string read_error;    // {} stands for the path
  std::string append_cause;  // the cause under "failed to open {}"
};

class PrivateFileSpecials : public ::testing::TestWithParam<SpecialFileCase> {};

// Fills in the first "{}" only. A text without one comes back unchanged, as the FIFO's append
// cause does.
std::string with_path(std::string text, const fs::path& path) {
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, path.string());
  return text;
}

// Neither a read nor an append follows a link or opens anything but a regular
// file, and neither waits: the target of a link is left as it was.
TEST_P(PrivateFileSpecials, AreRefusedAtOnce) {
  tessary::testing::TempDir tmp;
  const auto at = tmp / "launcher.log";
  const auto elsewhere = tmp / "elsewhere";
  tessary::testing::write_file(elsewhere, "someone else's\n");
  GetParam().make(at, elsewhere);

  // A blocking open of a FIFO without a writer would hang here, and reading through a link to
  // /dev/zero would never reach an end, so the refusal has to come before any reading.
  auto read = platform::read_private_file(at);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), with_path(GetParam().read_error, at));
  // An append reports on two levels, "failed to open" with the path on top and the reason as its
  // cause, whereas the read above gives the reason as its own message.
  auto appended = platform::append_to_file(at, "a line\n");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message(), "failed to open " + at.string());
  ASSERT_NE(appended.error().cause(), nullptr);
  EXPECT_EQ(appended.error().cause()->message(), with_path(GetParam().append_cause, at));
  EXPECT_EQ(tessary::testing::read_file(elsewhere), "someone else's\n");
}

// Shared by the three link kinds. The text is the same whether the target is a file, a device or
// missing, because the link itself is refused and not what it leads to.
const std::string kLinkRefused = "{} is a symbolic link, which is not followed";

// The last argument names each instance after its case, for example
// Kinds/PrivateFileSpecials.AreRefusedAtOnce/fifo, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrivateFileSpecials,
    ::testing::Values(
        SpecialFileCase{"link_to_a_file", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); },
                        kLinkRefused, kLinkRefused},
        SpecialFileCase{"link_to_dev_zero",
                        [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/zero", at); }, kLinkRefused,
                        kLinkRefused},
        SpecialFileCase{"dangling_link",
                        [](const fs::path& at, const fs::path& to) { fs::create_symlink(to.string() + ".gone", at); },
                        kLinkRefused, kLinkRefused},
        // Nobody reads the FIFO, so it cannot even be opened for writing.
        SpecialFileCase{"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
                        "{} is not a regular file", "No such device or address (os error 6)"}),
    [](const auto& test) { return std::string(test.param.name); });

#endif

TEST(PrivateFiles, ReadsStopAt16MiB) {
  tessary::testing::TempDir tmp;
  const auto path = tmp / "settings.json";
  tessary::testing::write_file(path, "");
  // Growing the file by resizing avoids writing the bytes out. The limit is inclusive: a file of
  // exactly this size is read whole, and one byte more is refused, not cut short.
  fs::resize_file(path, platform::kMaxPrivateFileBytes);
  auto read = platform::read_private_file(path);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->size(), platform::kMaxPrivateFileBytes);
  fs::resize_file(path, platform::kMaxPrivateFileBytes + 1);
  read = platform::read_private_file(path);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), path.string() + " is larger than 16 MiB");
}

}  // namespace

#ifndef _WIN32
TEST(Threads, RunTheBodyOnAThreadWithTheAskedStackAndWait) {
  // 8 << 20 is 8388608 bytes.
  const std::size_t stack = std::size_t{8} << 20;
  std::size_t seen_stack = 0;
  std::thread::id seen_thread;
  // Linux allows a thread name 15 bytes besides the closing zero. A longer one must not stop the
  // thread from running. The body may use these locals by reference because the call returns only
  // after it has ended.
  auto ran = platform::run_on_thread_and_wait(stack, "a-name-longer-than-fifteen", [&]() noexcept {
    seen_thread = std::this_thread::get_id();
    pthread_attr_t attributes;
    // If the attributes cannot be read, seen_stack stays 0 and the comparison below fails. Once
    // filled in, they have to be destroyed, as they may own memory.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &seen_stack);
      pthread_attr_destroy(&attributes);
    }
  });
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_NE(seen_thread, std::this_thread::get_id());
  EXPECT_EQ(seen_stack, stack);

  bool body_ran = false;
  // One byte is below the smallest stack a thread may have, so the system answers EINVAL (22). The
  // call reports that instead of falling back to a default stack, and the body never starts.
  ran = platform::run_on_thread_and_wait(1, "too-small", [&]() noexcept { body_ran = true; });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "Invalid argument (os error 22)");
  EXPECT_FALSE(body_ran);
}

TEST(NewFiles, AreMadeAnewPrivateAndNeverThroughALink) {
  tessary::testing::TempDir tmp;
  tessary::testing::write_file(tmp / "elsewhere", "keep");
  std::filesystem::create_symlink(tmp / "elsewhere", tmp / "x.download");
  {
    // The link already at this path has to give way to a new regular file. Opening the path as it
    // stands would write "new" into "elsewhere".
    auto file = platform::NewFile::create(tmp / "x.download");
    ASSERT_TRUE(file) << file.error().chain();
    ASSERT_TRUE(file->write("new"));
    // Closing is what makes the file stay when the object is destroyed at the end of this block;
    // compare the next block, which leaves it out.
    ASSERT_TRUE(file->close());
  }
  EXPECT_EQ(tessary::testing::read_file(tmp / "elsewhere"), "keep");
  EXPECT_EQ(tessary::testing::read_file(tmp / "x.download"), "new");
  struct stat st {};
  // lstat looks at the entry itself. stat would follow a link and report a regular file even if
  // the link were still there.
  ASSERT_EQ(lstat((tmp / "x.download").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    // Dropped before it was closed: the file goes.
    auto file = platform::NewFile::create(tmp / "y.download");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half"));
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "y.download"));
  std::filesystem::create_directory(tmp / "folder");
  // A link at the path is replaced, but a folder is not: creation fails with EEXIST (17).
  auto refused = platform::NewFile::create(tmp / "folder");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "File exists (os error 17)");
}

#endif

// Two errors are equal when their chains read alike and their kinds and
// errnos agree level by level.
TEST(ErrorEquality, ComparesKindAndErrnoAsWellAsText) {
  using tessary::Error;
  EXPECT_EQ(Error("a", Error("b")), Error("a", Error("b")));
  EXPECT_EQ(Error::system("full", 28).wrap("write"), Error::system("full", 28).wrap("write"));
  // The texts are the same here and in the next two checks; only the kind or the errno differs.
  EXPECT_NE(Error::system("full", 28), Error("full"));
  EXPECT_NE(Error::system("full", 28), Error::system("full", 5));
  EXPECT_NE(Error::stopped("late"), Error("late"));
  // Both chains read "write: full" and their top levels agree. The difference lies in the cause, a
  // system error on one side and a plain one on the other, so the comparison has to go down the
  // chain.
  EXPECT_NE(Error::system("full", 28).wrap("write"), Error("write", Error("full")));
  EXPECT_NE(Error("a", Error("b")), Error("a", Error("c")));
}

TEST(FreeSpace, TheSystemsFigureOrATestsStandIn) {
  tessary::testing::TempDir tmp;
  auto real = platform::free_space_bytes(tmp.path());
  ASSERT_TRUE(real) << real.error().chain();
  EXPECT_GT(*real, 0u);
  // A folder that is not there gives an error, not a figure of 0.
  EXPECT_FALSE(platform::free_space_bytes(tmp / "missing"));
  // The environment cannot set a figure: only a test, in the process.
  tessary::testing::ScopedEnv env;
  env.set("TESSARY_TEST_HOOK_FREE_SPACE_BYTES", "1234");
  EXPECT_NE(platform::free_space_bytes(tmp.path()), 1234u);
  platform::set_free_space_stand_in(1234);
  EXPECT_EQ(platform::free_space_bytes(tmp.path()), 1234u);
  platform::set_free_space_stand_in(0);
  EXPECT_EQ(platform::free_space_bytes(tmp.path()), 0u);
  platform::set_free_space_stand_in(std::nullopt);
  EXPECT_NE(platform::free_space_bytes(tmp.path()), 0u);
}

TEST(InstanceLocks, OneHolderAtATime) {
  tessary::testing::TempDir tmp;
  auto first = platform::InstanceLock::try_acquire(tmp / "launcher.lock");
  // The result has two layers: the outer one is false on an error, the inner one is empty when
  // someone else holds the lock. Being refused is thus a normal outcome, as the second attempt
  // shows.
  ASSERT_TRUE(first && *first);
  // Another open of the file, as another process makes, is refused while the first holds it.
  auto second = platform::InstanceLock::try_acquire(tmp / "launcher.lock");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  // Letting go of the holder frees the lock, and the same path can be locked again at once.
  first->reset();
  auto third = platform::InstanceLock::try_acquire(tmp / "launcher.lock");
  ASSERT_TRUE(third);
  EXPECT_TRUE(*third);
}
