/*
 * Checks the wrappers that keep exceptions inside a handler: guarded returns the body's value or
 * the given fallback, and guarded_void runs its last argument only after a throw. The log lines
 * compared at the end follow the order of the throws, so another throwing call needs its line
 * there.
 */
#include "host/webkitgtk/callback_guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace host = tessary::host;

namespace {

// What the toolkit's handlers run their bodies through: a body that throws
// gives the fallback and a log line, and nothing leaves the handler.
TEST(CallbackGuard, ABodyThatThrowsGivesTheFallbackAndIsLogged) {
  tessary::testing::LogCapture log;
  // An exception that reached the edge of a noexcept function would end the process, so the
  // catching has to happen inside.
  static_assert(noexcept(host::guarded<int>("x", 0, [] { return 1; })));
  static_assert(noexcept(host::guarded_void("x", [] {})));

  EXPECT_EQ(host::guarded<int>("answer", -1, [] { return 7; }), 7);
  EXPECT_EQ(host::guarded<int>("answer", -1, []() -> int { throw std::runtime_error("boom"); }), -1);
  // An int has no what(), hence the fixed text in the log.
  EXPECT_EQ(host::guarded<int>("answer", -1, []() -> int { throw 5; }), -1);

  std::vector<std::string> steps;
  host::guarded_void(
      "request", [&] { steps.push_back("body"); }, [&]() noexcept { steps.push_back("settled"); });
  host::guarded_void(
      "request",
      [&] {
        steps.push_back("body");
        throw std::length_error("too long");
      },
      [&]() noexcept { steps.push_back("settled"); });
  EXPECT_EQ(steps, (std::vector<std::string>{"body", "body", "settled"}));

  EXPECT_EQ(log.lines_with("[launcher.host]"),
            (std::vector<std::string>{"[launcher.host] answer failed: boom",
                                      "[launcher.host] answer failed: an unknown exception",
                                      "[launcher.host] request failed: too long"}));
}

}  // namespace
