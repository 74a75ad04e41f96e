#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tessary::base {

// An unbounded channel between threads. It breaks when every sender is gone
// (the receiver then drains what is left and gets none) or the receiver is
// gone (sending then fails).
template <class T>
class Channel {
  struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
    Sender(const Sender& other) : Sender(other.shared_) {}
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      std::lock_guard lock(shared_->mutex);
      if (--shared_->senders == 0) shared_->ready.notify_all();
    }
    // False when the receiver has ended; the message is dropped then.
    bool send(T message) const {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(message));
      shared_->ready.notify_one();
      return true;
    }

   private:
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (!shared_) return;
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      shared_->queue.clear();
    }
    // The next message in the order sent; none once the channel is broken.
    std::optional<T> receive() {
      std::unique_lock lock(shared_->mutex);
      shared_->ready.wait(lock, [this] { return !shared_->queue.empty() || shared_->senders == 0; });
      if (shared_->queue.empty()) return std::nullopt;
      T message = std::move(shared_->queue.front());
      shared_->queue.pop_front();
      return message;
    }

   private:
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> open() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace tessary::base
