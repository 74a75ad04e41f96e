#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tessary::sync {

// A transfer (or hashing) rate for the progress reports: none for 0 bytes;
// else the bytes over the elapsed time (at least 1 ms) as "{:.1} MB/s" from
// 1048576 bytes a second on, "{:.1} KB/s" below. 3145728 bytes in 2 s give
// "1.5 MB/s", 512000 bytes in 1 s "500.0 KB/s".
std::optional<std::string> format_transfer_speed(std::uint64_t bytes, std::chrono::duration<double> elapsed);

}  // namespace tessary::sync
