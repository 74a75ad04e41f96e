// The main of the test binaries that run under wine. The process ends as the
// launcher's does (exit_process): the results written and flushed, then at
// once, without the library clean-up that a background thread stopped at the
// exit while holding a lock (a child's waiter, a delayed task) would block.
//
// Its last line tells ctest that every test ran: a binary that dies on the
// way does not say so by its exit code under wine (one whose main thread's
// stack overflowed ended with 0), so ctest passes a run on this line only
// (tests/windows.cmake).
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/process_exit.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  std::printf("%s\n", failed == 0 ? "test binary ended: every test passed" : "test binary ended: tests failed");
  tessary::platform::exit_process(failed);
}
