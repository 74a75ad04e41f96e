#include "launch/unpack_limits.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace tessary::launch {

Status UnpackBudget::take_entry(std::string_view archive) {
  if (++entries_ > limits_.max_entries) {
    return fail(fmt::format("{} holds more than {} entries", archive, limits_.max_entries));
  }
  return {};
}

Status UnpackBudget::take_bytes(std::string_view archive, std::uint64_t bytes) {
  // Compared before it is added: a sparse entry's hole may be near any size.
  if (bytes > limits_.max_bytes - std::min(bytes_, limits_.max_bytes)) {
    return fail(fmt::format("{} unpacks to more than {} bytes", archive, limits_.max_bytes));
  }
  bytes_ += bytes;
  return {};
}

}  // namespace tessary::launch
