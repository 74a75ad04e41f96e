// The file lock that launchers sharing a game folder take (one holder at a
// time, made anew after its holder removed it) and the assembly's lock on top
// of it, on real files.

#include "core/assembly_lock.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/game_folders.hpp"
#include "platform/file_lock.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;
using namespace std::chrono_literals;
using tessary::testing::TempDir;
namespace fs = std::filesystem;

TEST(FileLock, OneHolderAtATime) {
  TempDir dir;
  const fs::path path = dir / "some.lock";
  // The result has two layers: the outer one tells whether the attempt worked at all, the inner
  // optional whether the lock was obtained. A lock held elsewhere is thus an empty optional and
  // not an error.
  auto first = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(first) << first.error().chain();
  ASSERT_TRUE(first->has_value());
  auto second = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(second) << second.error().chain();
  EXPECT_FALSE(second->has_value());
  // Clearing the optional destroys the lock object, and that releases the lock.
  first->reset();
  auto third = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
}

TEST(FileLock, AHolderMayRemoveItsFileAndTheNextMakesItAnew) {
  TempDir dir;
  const fs::path path = dir / "some.lock";
  auto first = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(first && first->has_value());
  (*first)->remove_and_release();
  EXPECT_FALSE(fs::exists(path));
  auto next = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(next && next->has_value());
  EXPECT_TRUE(fs::exists(path));
  // The file made anew must exclude others as the first one did, so a further attempt comes back
  // empty.
  auto another = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(another);
  EXPECT_FALSE(another->has_value());
}

TEST(FileLock, AWaitEndsWhenTheHolderLetsGoOrAfterItsTime) {
  TempDir dir;
  const fs::path path = dir / "some.lock";
  auto held = platform::FileLock::try_acquire(path);
  ASSERT_TRUE(held && held->has_value());
  // Running out of time is not an error either: the wait succeeds with an empty optional.
  auto none = core::wait_for_file_lock(path, 100ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  std::thread letting_go([&held] {
    std::this_thread::sleep_for(200ms);
    held->reset();
  });
  // The holder lets go after about 200 ms; the 60 s are a generous bound for slow machines, not
  // the expected wait.
  auto taken = core::wait_for_file_lock(path, 60s);
  // Joined before the ASSERT: a failing ASSERT leaves the function, and destroying a thread that
  // is still joinable ends the whole program.
  letting_go.join();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->has_value());
}

TEST(AssemblyLock, TheDataFolderIsMadeAndASecondHolderIsToldWhoseItIs) {
  TempDir dir;
  const std::string games = (dir / "games").string();
  // A missing or blank server name falls back to the profile's name, both for display and in the
  // refusal.
  const struct {
    std::optional<std::string> server_name;
    const char* shown;
  } rows[] = {{"Survival", "Survival"}, {std::nullopt, "Tessary Test"}, {"  ", "Tessary Test"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    model::ServerProfile profile;
    profile.name = "Tessary Test";
    profile.server_name = row.server_name;
    EXPECT_EQ(core::assembly_display_name(profile), row.shown);
    const core::AssemblyFolders folders = core::assembly_folders(games, profile);
    // The three rows share one profile name and so one folder. The lock goes out of scope at the
    // end of a pass, which lets the next row take it again.
    auto first = core::lock_assembly_folder(profile, folders, 0ms);
    ASSERT_TRUE(first) << first.error().chain();
    EXPECT_EQ(first->path(), folders.data_dir / core::kAssemblyLockFileName);
    auto second = core::lock_assembly_folder(profile, folders, 100ms);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), std::string("another launcher is installing ") + row.shown);
    // Another assembly of the same game folder is not held.
    model::ServerProfile other = profile;
    // The folder follows the name, not the server name, so changing the name is enough to get a
    // different lock.
    other.name = "Other";
    EXPECT_TRUE(core::lock_assembly_folder(other, core::assembly_folders(games, other), 0ms));
  }
}
