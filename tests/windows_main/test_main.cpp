// The main of the test binaries that run under wine. The process ends as the
// launcher's does (exit_process): the results written and flushed, then at
// once, without the library clean-up that a background thread stopped at the
// exit while holding a lock (a child's waiter, a delayed task) would block.
#include <gtest/gtest.h>

#include "platform/process_exit.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  tessary::platform::exit_process(failed);
}
