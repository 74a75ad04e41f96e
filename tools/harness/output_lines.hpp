#pragma once

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tessary::harness {

// Standard output, one whole line at a time from any thread, in the order
// the lines are written. A line is put after the ones still waiting and a
// writer thread of its own writes whatever is waiting when it is free, after
// a moment for more to join: a burst (the events of an install) takes one
// write for many lines instead of one each, and a lone line waits 0.2 ms. Up
// to 1 MiB waits; a writer of more waits until the reader has taken some.
class OutputLines {
 public:
  OutputLines();
  OutputLines(const OutputLines&) = delete;
  OutputLines& operator=(const OutputLines&) = delete;
  ~OutputLines();

  // `line` without its line feed, which is added here.
  void write(std::string line);
  // The line made of the parts, one after another, without a text of its own.
  void write_parts(std::initializer_list<std::string_view> parts);
  // Returns once every line written so far is out (standard output flushed).
  void flush();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string waiting_;
  bool writer_idle_ = false;
  bool writing_ = false;
  bool stop_ = false;
  std::thread writer_;
};

}  // namespace tessary::harness
