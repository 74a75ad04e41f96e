#pragma once

#include <exception>
#include <mutex>
#include <utility>

namespace tessary::base {

// A value behind its own lock. The lock carries a poisoned mark: when a holder
// leaves by an exception while holding it, the mark is set for good, and the
// users of the value decide what that means (most fail with their own text).
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Lock {
   public:
    explicit Lock(Guarded& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&&) noexcept = default;
    ~Lock() {
      if (owner_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    bool poisoned() const { return owner_->poisoned_; }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Lock lock() { return Lock(*this); }

  // Replaces the value; returns false (and leaves it) while the lock is poisoned.
  bool replace(T value) {
    Lock l = lock();
    if (l.poisoned()) return false;
    *l = std::move(value);
    return true;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

}  // namespace tessary::base
