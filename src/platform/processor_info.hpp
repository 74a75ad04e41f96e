#pragma once

#include <optional>
#include <string>

namespace tessary::platform {

// A text that names the machine's processor model in the form the system's
// processor identifier takes, for example
// "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel"; read afresh on every
// call; none when the system does not describe its processor.
std::optional<std::string> processor_description();

// How many logical processors this process may run on (its affinity mask,
// not the machine's core count); none when the system does not tell.
std::optional<unsigned> available_processor_count();

}  // namespace tessary::platform
