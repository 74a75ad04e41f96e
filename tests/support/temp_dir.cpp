#include "support/temp_dir.hpp"

#include <fmt/format.h>

#include <random>
#include <system_error>

namespace tessary::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  do {
    path_ = base / fmt::format("tessary-test-{:016x}", (std::uint64_t{random()} << 32) | random());
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tessary::testing
