#include "launch/line_splitter.hpp"

namespace tessary::launch {

namespace {

// Where a piece of at most `cap` bytes of the text ends: the cap, moved back
// to the start of a UTF-8 sequence that would be cut.
std::size_t piece_end(std::string_view text, std::size_t cap) {
  for (std::size_t back = 0; back < 4 && back < cap; ++back) {
    const std::size_t at = cap - back;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return at;
  }
  return cap;
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, const LineSink& sink) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view head = bytes.substr(0, newline);
    pending_.append(head);
    while (pending_.size() > max_line_) {
      const std::size_t end = piece_end(pending_, max_line_);
      sink(std::string_view(pending_).substr(0, end));
      pending_.erase(0, end);
    }
    if (newline == std::string_view::npos) return;
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    sink(pending_);
    pending_.clear();
    bytes.remove_prefix(newline + 1);
  }
}

void LineSplitter::finish(const LineSink& sink) {
  if (pending_.empty()) return;
  sink(pending_);
  pending_.clear();
}

}  // namespace tessary::launch
