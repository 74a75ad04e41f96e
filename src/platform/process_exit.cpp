/*
 * Keeps one process-wide function pointer; the release store and acquire load let the running
 * thread see what the setter prepared.
 */
#include "platform/process_exit.hpp"

#include <atomic>

namespace tessary::platform {

namespace {
std::atomic<ExitFlush> exit_flush{nullptr};
}  // namespace

void set_exit_flush(ExitFlush flush) noexcept { exit_flush.store(flush, std::memory_order_release); }

void run_exit_flush() noexcept {
  if (const ExitFlush flush = exit_flush.load(std::memory_order_acquire)) flush();
}

}  // namespace tessary::platform
