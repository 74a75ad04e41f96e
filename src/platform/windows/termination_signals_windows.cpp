#include <windows.h>

#include <atomic>

#include "platform/termination_signals.hpp"

namespace tessary::platform {

namespace {

// Set once the first request has come: whether it was Ctrl+C or Ctrl+Break.
std::atomic<int> received{0};
constexpr int kInterrupt = 1;
constexpr int kTerminate = 2;

HANDLE request_event() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// Runs on a thread of the system's own. Ctrl+C and Ctrl+Break ask the program
// to end; closing the console, signing out and shutting down end it once the
// handler returns, so the handler holds the process for the few seconds the
// system grants while the waiting thread stops the program cleanly.
BOOL WINAPI on_console_event(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  int expected = 0;
  received.compare_exchange_strong(expected, interrupt ? kInterrupt : kTerminate);
  SetEvent(request_event());
  if (!interrupt) Sleep(5000);
  return TRUE;
}

}  // namespace

void hold_termination_requests() {
  (void)request_event();
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

std::string wait_for_termination_request() {
  WaitForSingleObject(request_event(), INFINITE);
  return received.load() == kInterrupt ? "SIGINT" : "SIGTERM";
}

}  // namespace tessary::platform
