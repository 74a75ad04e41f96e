#pragma once

#include <cstdint>
#include <optional>

namespace tessary::update {

// The bytes of an update download so far, as the progress reports count them.
class DownloadCounter {
 public:
  // Adds a received chunk (saturating at the largest count) and gives the
  // percent to report: downloaded * 100 / total (saturating, integer
  // division) capped at 99 while a total above 0 is known, otherwise 0.
  std::uint8_t add_chunk(std::uint64_t chunk, std::optional<std::uint64_t> total);

 private:
  std::uint64_t downloaded_ = 0;
};

}  // namespace tessary::update
