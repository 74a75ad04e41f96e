#pragma once

#include <string>
#include <string_view>

namespace tessary::core {

// The source text of the hardware id when the processor cannot be named.
inline constexpr std::string_view kHwidFallbackText = "tessary_launcher_unknown_hwid_v2";

// The hardware id that sign-in and the game launch send: 64 upper-case
// hexadecimal digits of the SHA-256 of the processor identifier
// (PROCESSOR_IDENTIFIER as it stands, when it is Unicode text that is not
// blank; else the processor description of the platform), or of
// kHwidFallbackText when neither names the processor. Read afresh on every
// call; never fails.
std::string compute_hwid();

}  // namespace tessary::core
