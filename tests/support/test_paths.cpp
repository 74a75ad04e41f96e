#include "support/test_paths.hpp"

#include <fstream>
#include <sstream>

namespace tessary::testing {

std::filesystem::path test_data_dir() { return TESSARY_TEST_DATA_DIR; }

std::filesystem::path build_dir() { return TESSARY_BUILD_DIR; }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::perms mode_of(const std::filesystem::path& path, bool follow_links) {
  const auto status = follow_links ? std::filesystem::status(path) : std::filesystem::symlink_status(path);
  return status.permissions() & std::filesystem::perms::mask;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace tessary::testing
