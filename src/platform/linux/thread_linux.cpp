/*
 * Runs a function on a new thread with a chosen stack size and returns once it has finished.
 */
#include <pthread.h>

#include <string>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace tessary::platform {

namespace {

// The system's limit on a thread name, without its terminating zero.
constexpr std::size_t kMaxThreadName = 15;

void* run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

Status run_on_thread_and_wait(std::size_t stack_bytes, std::string_view name, std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int err = pthread_attr_init(&attributes); err != 0) return std::unexpected(os_error(err));
  int err = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  // Passing the address of the local `body` works because the join below outlasts the thread's use
  // of it.
  if (err == 0) err = pthread_create(&thread, &attributes, &run_body, &body);
  pthread_attr_destroy(&attributes);
  if (err != 0) return std::unexpected(os_error(err));
  // Cut to 15 bytes, as a longer name would be refused; a failure to set it is ignored.
  const std::string short_name(name.substr(0, kMaxThreadName));
  pthread_setname_np(thread, short_name.c_str());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace tessary::platform
