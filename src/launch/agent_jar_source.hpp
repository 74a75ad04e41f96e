#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.hpp"

namespace tessary::launch {

// Where the game start gets the authentication agent jar that the game is
// started with: its path under the (absolute) game directory, present or
// downloaded now. The commands layer provides it, as it does the GameHost.
using AgentJarSource = std::function<Result<std::filesystem::path>(std::string_view game_directory)>;

}  // namespace tessary::launch
