#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "net/http_client.hpp"

namespace tessary::launch {

// The authentication agent jar under the game directory that the game is
// started with.
Result<std::filesystem::path> launch_agent_jar(const std::filesystem::path& game_dir, const net::HttpClient& http);

}  // namespace tessary::launch
