#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::platform {

// A variable of the environment the process was started with, before any
// `.env` file or other change of this process; none when it was not set then.
std::optional<std::string> get_startup_env(std::string_view name);

}  // namespace tessary::platform
