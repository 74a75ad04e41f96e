/*
 * Checks that sleep_for answers true after the whole time and false once the token is cancelled,
 * before or during the sleep.
 */
#include "base/cancel_token.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(CancelToken, SleepsTheWholeTimeWhenNotCancelled) {
  tessary::base::CancelToken token;
  EXPECT_TRUE(token.sleep_for(5ms));
  EXPECT_FALSE(token.cancelled());
}

TEST(CancelToken, CancelledTokenDoesNotSleep) {
  tessary::base::CancelToken token;
  token.cancel();
  EXPECT_TRUE(token.cancelled());
  EXPECT_FALSE(token.sleep_for(1h));
}

TEST(CancelToken, CancelWakesASleeper) {
  tessary::base::CancelToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(10ms);
    token.cancel();
  });
  // A cancel that comes before the sleep starts gives false too.
  EXPECT_FALSE(token.sleep_for(1h));
  canceller.join();
}
