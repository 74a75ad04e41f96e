#pragma once

#include <cstdint>
#include <optional>

namespace tessary::platform {

// The machine's total physical memory in bytes, read afresh; none when the
// system does not tell.
std::optional<std::uint64_t> total_physical_memory();

}  // namespace tessary::platform
