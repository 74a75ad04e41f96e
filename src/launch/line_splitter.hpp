#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessary::launch {

// A game line longer than this is logged in pieces of at most this size.
inline constexpr std::size_t kMaxGameLineBytes = std::size_t{1} << 20;

// Cuts a byte stream into lines: a line ends at "\n", which is removed with a
// "\r" right before it; an empty line is a line. A line that grows past the
// cap without "\n" is handed on in pieces of at most the cap, each cut at the
// start of a UTF-8 sequence where one lies in its last 3 bytes.
class LineSplitter {
 public:
  using LineSink = std::function<void(std::string_view)>;
  explicit LineSplitter(std::size_t max_line = kMaxGameLineBytes) : max_line_(max_line) {}
  void feed(std::string_view bytes, const LineSink& sink);
  // The last line when the stream did not end with "\n".
  void finish(const LineSink& sink);

 private:
  std::size_t max_line_;
  std::string pending_;
};

}  // namespace tessary::launch
