#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#include "support/child_process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;

namespace {

TEST(OsError, SystemMessageAndCode) {
  EXPECT_EQ(platform::os_error(2).message(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::os_error(21).message(), "Is a directory (os error 21)");
}

TEST(Environment, GetSetAndSetIfUnset) {
  tessary::testing::ScopedEnv env;
  env.unset("TESSARY_T_VAR");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), std::nullopt);
  platform::set_env_if_unset("TESSARY_T_VAR", "");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), "");  // empty counts as set
  platform::set_env_if_unset("TESSARY_T_VAR", "second");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), "");
  platform::set_env("TESSARY_T_VAR", "third");
  EXPECT_EQ(platform::get_env("TESSARY_T_VAR"), "third");
  platform::set_env_if_unset("TESSARY_T_NUL", std::string("a\0b", 3));
  EXPECT_EQ(platform::get_env("TESSARY_T_NUL"), std::nullopt);
}

TEST(Environment, ProcessFolders) {
  EXPECT_EQ(platform::current_dir(), fs::current_path());
  EXPECT_EQ(platform::executable_dir(), fs::canonical(tessary::testing::build_dir()));
}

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
  const auto system = platform::replace_clock(std::make_shared<FixedClock>());
  EXPECT_EQ(platform::clock()->wall_now().time_since_epoch(), std::chrono::seconds(1700000000));
  EXPECT_EQ(platform::clock()->monotonic_now().time_since_epoch(), std::chrono::seconds(42));
  platform::replace_clock(system);
  const auto before = std::chrono::system_clock::now();
  EXPECT_GE(platform::clock()->wall_now(), before);
}

TEST(PrivateFiles, FoldersAndFilesArePrivateWhateverTheUmask) {
  for (unsigned mask : {022u, 0u, 0777u}) {
    tessary::testing::TempDir tmp;
    tessary::testing::ScopedUmask umask(mask);
    const auto dir = tmp / "a/b/c";
    ASSERT_TRUE(platform::create_private_dirs(dir));
    ASSERT_TRUE(platform::create_private_dirs(dir));  // existing is fine
    for (const auto& level : {tmp / "a", tmp / "a/b", dir}) {
      EXPECT_EQ(fs::status(level).permissions() & fs::perms::mask, fs::perms::owner_all) << level << " " << mask;
    }
    ASSERT_TRUE(platform::write_file_atomically(dir / "f", "x"));
    ASSERT_TRUE(platform::append_to_file(dir / "log", "y\n"));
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
  EXPECT_EQ(platform::read_file(tmp / "missing").error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::remove_file(tmp / "missing").error().message(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::write_file_atomically(tmp / "no/such/f", "x").error().message(),
            "No such file or directory (os error 2)");
  tessary::testing::write_file(tmp / "file", "x");
  EXPECT_EQ(platform::create_private_dirs(tmp / "file/sub").error().message(), "Not a directory (os error 20)");
}

}  // namespace

TEST(Threads, RunTheBodyOnAThreadWithTheAskedStackAndWait) {
  const std::size_t stack = std::size_t{8} << 20;
  std::size_t seen_stack = 0;
  std::thread::id seen_thread;
  auto ran = platform::run_on_thread_and_wait(stack, "a-name-longer-than-fifteen", [&]() noexcept {
    seen_thread = std::this_thread::get_id();
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &seen_stack);
      pthread_attr_destroy(&attributes);
    }
  });
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_NE(seen_thread, std::this_thread::get_id());
  EXPECT_EQ(seen_stack, stack);

  bool body_ran = false;
  ran = platform::run_on_thread_and_wait(1, "too-small", [&]() noexcept { body_ran = true; });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "Invalid argument (os error 22)");
  EXPECT_FALSE(body_ran);
}
