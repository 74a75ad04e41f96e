#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::platform {

// The processor description built from the text of /proc/cpuinfo: the first
// processor's vendor, family, model and stepping. x86 processors give
// "{Intel64|AMD64} Family {f} Model {m} Stepping {s}, {vendor_id}" (Intel64
// for GenuineIntel, AMD64 for every other vendor); ARM processors, which name
// their implementer, architecture, part and revision instead, give
// "ARMv{architecture} Family {architecture} Model {part} Revision {revision},
// {implementer}". None when a needed field is missing or blank.
std::optional<std::string> describe_cpuinfo(std::string_view cpuinfo);

}  // namespace tessary::platform
