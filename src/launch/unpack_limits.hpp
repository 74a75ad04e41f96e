#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.hpp"

namespace tessary::launch {

// What unpacking one archive may create at most: a small archive may claim to
// unpack to any size, so the bytes written and the entries taken are counted
// against a ceiling while the unpacking runs.
struct UnpackLimits {
  std::uint64_t max_bytes = std::uint64_t{1} << 30;
  std::uint64_t max_entries = 100'000;
};

// The running count of one unpacking against its limits.
class UnpackBudget {
 public:
  explicit UnpackBudget(UnpackLimits limits) : limits_(limits) {}

  // One more entry: "{archive} holds more than {max} entries" past the limit.
  Status take_entry(std::string_view archive);
  // That many more bytes (written, or a sparse entry's hole):
  // "{archive} unpacks to more than {max} bytes" past the limit.
  Status take_bytes(std::string_view archive, std::uint64_t bytes);

 private:
  UnpackLimits limits_;
  std::uint64_t entries_ = 0;
  std::uint64_t bytes_ = 0;
};

// The permission bits an archive's file or folder gets from the bits it
// stores: no set-id or sticky bits, and never writable by group or others,
// whatever the archive or the umask say.
constexpr std::uint32_t archive_mode(std::uint32_t stored) { return stored & 0755; }

}  // namespace tessary::launch
