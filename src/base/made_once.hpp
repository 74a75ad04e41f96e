#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "base/error.hpp"

namespace tessary::base {

// A value made by the first caller of get() from any thread; every later call
// returns the same value, or the same error, without making it again.
template <class T>
class MadeOnce {
 public:
  explicit MadeOnce(std::string not_made) : made_(fail(std::move(not_made))) {}
  MadeOnce(const MadeOnce&) = delete;
  MadeOnce& operator=(const MadeOnce&) = delete;

  template <class Make>
  Result<T*> get(Make&& make) {
    std::call_once(once_, [&] { made_ = std::forward<Make>(make)(); });
    if (!made_) return std::unexpected(made_.error());
    return &*made_;
  }

  // The value if a get() made it, without making it: nullptr before that or
  // when the making failed.
  T* if_made() { return made_ ? &*made_ : nullptr; }

 private:
  std::once_flag once_;
  Result<T> made_;
};

}  // namespace tessary::base
