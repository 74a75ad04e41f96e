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

}  // namespace tessary::testing
