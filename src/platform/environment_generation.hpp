#pragma once

#include <cstdint>

namespace tessary::platform {

// A number that changes each time the process environment or the
// known-folders service is changed through this layer, so that what is made
// from them (the configuration folder's path) can be kept until then.
std::uint64_t environment_generation();

// Called by the functions that change either.
void note_environment_change();

}  // namespace tessary::platform
