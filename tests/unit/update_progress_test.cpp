/*
 * Checks the percentage a download counter reports after each chunk. One counter takes a row's
 * chunks in order, so every expected value rests on the sum so far; without a usable total it
 * stays 0.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "update/download_progress.hpp"

using namespace tessary;
namespace tt = tessary::testing;

namespace {

struct ChunkCase {
  std::string name;
  std::optional<std::uint64_t> total;
  std::vector<std::uint64_t> chunks;
  std::vector<int> percents;
};

class DownloadPercent : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(DownloadPercent, PerChunk) {
  update::DownloadCounter counter;
  std::vector<int> got;
  // With a total of 1000, the chunks 300, 300 and 400 add up to 300, 600 and 1000 and give 30, 60
  // and 99: a full count stops at 99.
  for (const auto chunk : GetParam().chunks) got.push_back(counter.add_chunk(chunk, GetParam().total));
  EXPECT_EQ(got, GetParam().percents);
}

constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

// In the last row kMax / 4 times 100 saturates to kMax, and dividing that by kMax / 2 gives 2,
// although the real share is about half.
INSTANTIATE_TEST_SUITE_P(Rows, DownloadPercent,
                         ::testing::Values(ChunkCase{"ThirdsOfAThousand", 1000, {300, 300, 400}, {30, 60, 99}},
                                           ChunkCase{"NoTotal", std::nullopt, {300, 300, 400}, {0, 0, 0}},
                                           ChunkCase{"TotalZero", 0, {300, 300}, {0, 0}},
                                           ChunkCase{"Overrun", 100, {50, 100, 1000}, {50, 99, 99}},
                                           // The product saturates first, so a count near the largest gives 1.
                                           ChunkCase{"SaturatingCount", kMax, {kMax, kMax}, {1, 1}},
                                           ChunkCase{"SaturatingProduct", kMax / 2, {kMax / 4}, {2}}),
                         tt::CaseName{});

}  // namespace
