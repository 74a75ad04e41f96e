#pragma once

#include <exception>
#include <utility>

namespace tessary::host {

// Logs "[launcher.host] {where} failed: {what}"; never throws.
void log_callback_failure(const char* where, const char* what) noexcept;

// GTK, GLib and WebKit call our handlers from C frames, through which nothing
// may unwind: a handler runs its body through this, and what the body throws
// is logged and the handler gives the toolkit `fallback` (the answer that
// leaves things as they are).
template <class Result, class Body>
Result guarded(const char* where, Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    log_callback_failure(where, e.what());
  } catch (...) {
    log_callback_failure(where, "an unknown exception");
  }
  return fallback;
}

// The same for a handler without an answer; `on_failure` (itself noexcept)
// then settles what the body could not, as a request left unanswered.
template <class Body, class OnFailure>
void guarded_void(const char* where, Body&& body, OnFailure&& on_failure) noexcept {
  try {
    std::forward<Body>(body)();
    return;
  } catch (const std::exception& e) {
    log_callback_failure(where, e.what());
  } catch (...) {
    log_callback_failure(where, "an unknown exception");
  }
  std::forward<OnFailure>(on_failure)();
}

template <class Body>
void guarded_void(const char* where, Body&& body) noexcept {
  guarded_void(where, std::forward<Body>(body), [] {});
}

}  // namespace tessary::host
