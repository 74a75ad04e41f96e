// The hashes taken ahead of the plan: which tracked files are hashed, and
// when a worker may take such a hash for the file it opened.

#include "sync/hashes_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/path_text.hpp"
#include "base/sha256.hpp"
#include "support/sample_bytes.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;
using namespace tessary::sync;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kLocalLimit = 180s;

model::TrackedProfileFile record(std::string scope, std::string path, std::uint64_t size,
                                 model::SyncMode mode = model::SyncMode::Managed, std::string sha256 = "ab") {
  model::TrackedProfileFile file;
  file.scope = std::move(scope);
  file.normalized_path = std::move(path);
  file.mode = mode;
  file.sha256 = std::move(sha256);
  file.size = size;
  file.source = "base-assembly";
  return file;
}

std::string target_of(const fs::path& folder, std::string_view rel) {
  return base::utf8_of((folder / base::path_from_utf8(rel)).make_preferred());
}

TEST(HashAheadItems, AreTheLargerManagedFilesWithADigestAtThePlansTargets) {
  model::ProfileSyncState state;
  state.files = {record("assembly", "mods/big.jar", kHashAheadMinBytes),
                 record("game", "resourcepacks/pack.zip", 5 << 20),
                 record("assembly", "config/small.txt", kHashAheadMinBytes - 1),
                 record("assembly", "saves/world.dat", 1 << 20, model::SyncMode::Seed),
                 record("assembly", "mods/nodigest.jar", 1 << 20, model::SyncMode::Managed, ""),
                 record("assembly", "../outside.jar", 1 << 20),
                 record("other", "mods/unknown-scope.jar", 1 << 20)};
  const TrackedFilesMap tracked = take_tracked_files(state);
  const fs::path data = fs::path("data") / "assembly";
  const fs::path game = fs::path("game") / "assembly";
  std::vector<HashAheadItem> items = hash_ahead_items(tracked, data, game);
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.target < b.target; });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].target, target_of(data, "mods/big.jar"));
  EXPECT_EQ(items[0].size, kHashAheadMinBytes);
  EXPECT_EQ(items[1].target, target_of(game, "resourcepacks/pack.zip"));
}

class HashesAheadOfTheWorkers : public ::testing::Test {
 protected:
  // A file of `size` bytes named `name`, and its item.
  HashAheadItem file(const std::string& name, std::size_t size) {
    const fs::path path = tmp_ / name;
    tessary::testing::write_file(path, tessary::testing::sample_bytes(name, size));
    return HashAheadItem{base::utf8_of(path), size};
  }
  platform::FileStamp stamp_now(const HashAheadItem& item) const {
    auto opened = platform::ReadOnlyFile::open(base::path_from_utf8(item.target));
    EXPECT_TRUE(opened);
    auto stamp = opened->stamp();
    EXPECT_TRUE(stamp) << stamp.error().message();
    return *stamp;
  }
  static void wait_until_hashed(const HashesAhead& ahead, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (ahead.hashed() < count && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(ahead.hashed(), count);
  }
  HashesAhead::Taken take(HashesAhead& ahead, const HashAheadItem& item) {
    return ahead.take(item.target, stamp_now(item), nullptr, std::chrono::steady_clock::now() + 20s);
  }
  tessary::testing::TempDir tmp_;
};

// Taken once, with the digest of the bytes and the time the hash took, while
// the file is the one hashed; a file written again or put anew under its name
// is left to the worker.
TEST_F(HashesAheadOfTheWorkers, AHashIsTakenOnceWhileTheFileIsTheOneHashed) {
  const HashAheadItem kept = file("kept.bin", 300000);
  const HashAheadItem rewritten = file("rewritten.bin", 200000);
  const HashAheadItem replaced = file("replaced.bin", 100000);
  // Each file's change lies before the hashes by more than they ask for.
  std::this_thread::sleep_for(80ms);
  HashesAhead ahead({kept, rewritten, replaced}, 2, kLocalLimit, 50ms);
  wait_until_hashed(ahead, 3);

  const HashesAhead::Taken taken = take(ahead, kept);
  ASSERT_EQ(taken.found, HashesAhead::Found::Hashed);
  EXPECT_EQ(taken.hash.hex, base::sha256_hex_lower(tessary::testing::sample_bytes("kept.bin", 300000)));
  EXPECT_EQ(taken.hash.size, 300000u);
  EXPECT_GT(taken.took.count(), 0);
  EXPECT_EQ(take(ahead, kept).found, HashesAhead::Found::None);

  tessary::testing::write_file(base::path_from_utf8(rewritten.target),
                               tessary::testing::sample_bytes("other content", 200000));
  EXPECT_EQ(take(ahead, rewritten).found, HashesAhead::Found::None);

  fs::remove(base::path_from_utf8(replaced.target));
  file("replaced.bin", 100000);
  EXPECT_EQ(take(ahead, replaced).found, HashesAhead::Found::None);
}

// A file that changed shortly before its hash began might change again
// within the same tick of the file clock, unseen: its hash is not taken.
TEST_F(HashesAheadOfTheWorkers, AFileChangedShortlyBeforeItsHashIsLeftToTheWorker) {
  const HashAheadItem fresh = file("fresh.bin", 100000);
  HashesAhead ahead({fresh}, 1, kLocalLimit, std::chrono::hours(1));
  wait_until_hashed(ahead, 1);
  EXPECT_EQ(take(ahead, fresh).found, HashesAhead::Found::None);
}

// A file not begun yet is the caller's: none is given, and none is hashed;
// nor is a target that was not asked for ahead.
TEST_F(HashesAheadOfTheWorkers, AFileNotBegunIsLeftToTheCaller) {
  const HashAheadItem waiting = file("waiting.bin", 100000);
  const HashAheadItem elsewhere = file("elsewhere.bin", 100000);
  HashesAhead ahead({waiting}, 0, kLocalLimit, 0ns);
  EXPECT_EQ(take(ahead, waiting).found, HashesAhead::Found::None);
  EXPECT_EQ(take(ahead, elsewhere).found, HashesAhead::Found::None);
  EXPECT_EQ(ahead.hashed(), 0u);
}

}  // namespace
