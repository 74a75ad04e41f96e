#pragma once

#include <chrono>

namespace tessary::base {

// A limit in whole seconds, for the texts that name it ("after 900s").
inline long long whole_seconds(std::chrono::milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// The seconds since `start`, with their fraction, for the timing lines.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tessary::base
