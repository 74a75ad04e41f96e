/*
 * Feeds a fresh crash counter made-up times, without waiting, and checks its answer after each
 * crash: the limit is reached once the latest three lie less than 60 seconds apart.
 */
#include "host/page_crashes.hpp"

#include <gtest/gtest.h>

using namespace tessary;
using namespace std::chrono_literals;

// Offsets in seconds of the page's crashes, and which of them reach the limit.
struct CrashCase {
  std::vector<int> at;
  // Runs parallel to `at`; the loop indexes it by that list's size, so both need equal lengths.
  std::vector<bool> limit;
};

class PageCrashesCases : public ::testing::TestWithParam<CrashCase> {};

TEST_P(PageCrashesCases, TheThirdWithinAMinuteReachesTheLimit) {
  host::PageCrashes crashes;
  const auto start = host::PageCrashes::Clock::time_point{} + 1000s;
  for (std::size_t i = 0; i < GetParam().at.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(crashes.note(start + std::chrono::seconds(GetParam().at[i])), GetParam().limit[i]);
  }
}

// In the last row 0, 50, 70 spans 70 seconds, but 50, 70, 100 spans 50.
INSTANTIATE_TEST_SUITE_P(Table, PageCrashesCases,
                         ::testing::Values(CrashCase{{0, 1, 2}, {false, false, true}},
                                           CrashCase{{0, 30, 59}, {false, false, true}},
                                           CrashCase{{0, 30, 60}, {false, false, false}},
                                           CrashCase{{0, 100, 200, 300}, {false, false, false, false}},
                                           CrashCase{{0, 50, 70, 100}, {false, false, false, true}}));
