#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessary::testing {

// The repository's test data folder (tests/data).
std::filesystem::path test_data_dir();
// The build folder, where every binary lands.
std::filesystem::path build_dir();
// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);
// The permission bits of a file; of a link itself unless `follow_links`.
std::filesystem::perms mode_of(const std::filesystem::path& path, bool follow_links = true);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace tessary::testing
