// What a plan may have to fetch, counted from the files on disk: small plans
// on the calling thread, large ones on several threads, to the same sum; and
// the free-space check that it serves.

#include "sync/disk_space.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "platform/free_space.hpp"
#include "support/case_name.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;
using namespace tessary::sync;
namespace fs = std::filesystem;

namespace {

struct PlanSizeCase {
  const char* name;
  std::size_t entries;
};

class BytesToFetch : public ::testing::TestWithParam<PlanSizeCase> {
 protected:
  tessary::testing::TempDir tmp_;
};

// Entry i's file on disk and what it counts, by i % 6: in place (0), another
// size (the manifest's), missing (the manifest's), a folder at the name (the
// manifest's), a seed in place (0) and a missing seed (the manifest's).
TEST_P(BytesToFetch, CountsEveryFileNotInPlaceOnce) {
  std::vector<SyncPlanEntry> plan;
  std::uint64_t expected = 0;
  for (std::size_t i = 0; i < GetParam().entries; ++i) {
    SyncPlanEntry entry;
    entry.normalized_path = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    const fs::path target = tmp_.path() / base::path_from_utf8(entry.normalized_path);
    fs::create_directories(target.parent_path());
    entry.target = base::utf8_of(target);
    entry.size = 1000 + i;
    switch (i % 6) {
      case 0:
        tessary::testing::write_file(target, std::string(entry.size, 'a'));
        break;
      case 1:
        tessary::testing::write_file(target, "short");
        expected += entry.size;
        break;
      case 2:
        expected += entry.size;
        break;
      case 3:
        fs::create_directory(target);
        expected += entry.size;
        break;
      case 4:
        entry.mode = model::SyncMode::Seed;
        tessary::testing::write_file(target, "edited by the player");
        break;
      case 5:
        entry.mode = model::SyncMode::Seed;
        expected += entry.size;
        break;
    }
    plan.push_back(std::move(entry));
  }
  EXPECT_EQ(bytes_to_fetch(plan), expected);
}

INSTANTIATE_TEST_SUITE_P(Plans, BytesToFetch,
                         ::testing::Values(PlanSizeCase{"empty", 0}, PlanSizeCase{"one", 1},
                                           PlanSizeCase{"on_the_calling_thread", 300},
                                           PlanSizeCase{"on_several_threads", 5003}),
                         tessary::testing::CaseName{});

class FreeSpaceCheck : public ::testing::Test {
 protected:
  // Entry `name` of `size` bytes, its file written with `on_disk` bytes when given.
  SyncPlanEntry entry(const std::string& name, std::uint64_t size, std::optional<std::uint64_t> on_disk) {
    SyncPlanEntry e;
    e.normalized_path = name;
    const fs::path target = tmp_.path() / name;
    e.target = base::utf8_of(target);
    e.size = size;
    if (on_disk) tessary::testing::write_file(target, std::string(*on_disk, 'x'));
    return e;
  }
  ~FreeSpaceCheck() override { platform::set_free_space_stand_in(std::nullopt); }
  Status check(const std::vector<SyncPlanEntry>& plan, std::uint64_t free) {
    platform::set_free_space_stand_in(free);
    return check_free_space(plan, tmp_.path());
  }
  tessary::testing::TempDir tmp_;
};

// Files in place count nothing, also when the whole plan would not fit; what
// is missing must fit.
TEST_F(FreeSpaceCheck, CountsOnlyWhatIsMissingOnceThePlanDoesNotFitWhole) {
  const std::vector<SyncPlanEntry> plan{entry("a", 3 << 20, 3 << 20), entry("b", 1 << 20, std::nullopt)};
  EXPECT_TRUE(check(plan, 4 << 20));
  EXPECT_TRUE(check(plan, 1 << 20));
  const Status short_of_room = check(plan, (1 << 20) - 1);
  ASSERT_FALSE(short_of_room);
  EXPECT_EQ(short_of_room.error().message(),
            fmt::format("not enough free space: 1 MB needed, 0 MB free in {}", base::utf8_of(tmp_.path())));
}

// Sizes a manifest states past any disk add up to the most there is, never
// wrapping round to a small need.
TEST_F(FreeSpaceCheck, SizesPastAnyDiskDoNotWrapRound) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  const std::vector<SyncPlanEntry> plan{entry("a", kHalf, std::nullopt), entry("b", kHalf, std::nullopt),
                                        entry("c", 2, std::nullopt)};
  EXPECT_EQ(bytes_to_fetch(plan), std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(check(plan, std::uint64_t{1} << 40));
}

}  // namespace
