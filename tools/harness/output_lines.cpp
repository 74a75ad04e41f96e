#include "output_lines.hpp"

#include <chrono>
#include <cstdio>

namespace tessary::harness {

namespace {
constexpr std::size_t kMostWaiting = std::size_t{1} << 20;
// What one line usually adds past the bound.
constexpr std::size_t kLineRoom = std::size_t{64} << 10;
// Woken for a few lines, the writer gives the lines that follow them a
// moment to join them: a burst then costs a write (and a wake) per moment
// rather than per line, and a lone answer waits no longer than this.
constexpr std::size_t kGatherBelow = std::size_t{64} << 10;
constexpr auto kGatherFor = std::chrono::microseconds(200);
}  // namespace

OutputLines::OutputLines() : writer_([this] { run(); }) {
  // Room for all that may wait, taken once: a burst that grew the buffer
  // line by line would copy what waits again at each growth.
  std::lock_guard lock(mutex_);
  waiting_.reserve(kMostWaiting + kLineRoom);
}

OutputLines::~OutputLines() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void OutputLines::write(std::string line) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
  waiting_ += line;
  waiting_ += '\n';
  if (writer_idle_) {
    writer_idle_ = false;
    lock.unlock();
    wake_.notify_one();
  }
}

void OutputLines::write_parts(std::initializer_list<std::string_view> parts) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
  for (const std::string_view part : parts) waiting_ += part;
  waiting_ += '\n';
  if (writer_idle_) {
    writer_idle_ = false;
    lock.unlock();
    wake_.notify_one();
  }
}

void OutputLines::flush() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void OutputLines::run() {
  // The other of the two buffers that take turns.
  std::string out;
  out.reserve(kMostWaiting + kLineRoom);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (waiting_.empty()) {
      if (stop_) return;
      writer_idle_ = true;
      wake_.wait(lock, [this] { return !waiting_.empty() || stop_; });
      writer_idle_ = false;
      continue;
    }
    if (waiting_.size() < kGatherBelow && !stop_) {
      lock.unlock();
      std::this_thread::sleep_for(kGatherFor);
      lock.lock();
    }
    out.swap(waiting_);
    writing_ = true;
    lock.unlock();
    written_.notify_all();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    out.clear();
    lock.lock();
    writing_ = false;
    if (waiting_.empty()) written_.notify_all();
  }
}

}  // namespace tessary::harness
