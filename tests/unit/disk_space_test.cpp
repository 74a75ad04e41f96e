// What a plan may have to fetch, counted from the files on disk: small plans
// on the calling thread, large ones on several threads, to the same sum.

#include "sync/disk_space.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_text.hpp"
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

}  // namespace
