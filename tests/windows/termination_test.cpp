#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/termination_signals.hpp"

namespace platform = tessary::platform;
using namespace std::chrono_literals;

namespace {

// Ctrl+C in the console reaches the waiting thread, and the process goes on.
TEST(TerminationRequests, CtrlCIsReceivedAsAnInterrupt) {
  // The system sends console events only to a process with a console.
  if (GetConsoleWindow() == nullptr && !AllocConsole() && GetLastError() != ERROR_ACCESS_DENIED) {
    GTEST_SKIP() << "no console to send Ctrl+C in";
  }
  platform::hold_termination_requests();
  // Detached: a waiter that never receives anything must not hold the test up.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto received = promise->get_future();
  std::thread([promise] { promise->set_value(platform::wait_for_termination_request()); }).detach();
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) GTEST_SKIP() << "this console takes no Ctrl+C";
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(received.get(), "SIGINT");
}

}  // namespace
