/*
 * Starts the sample network and reads its output until a line beginning with "#", so that the
 * environment is complete when the constructor returns.
 */
#include "support/devnet_process.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/test_paths.hpp"

namespace tessary::testing {

DevnetProcess::DevnetProcess(const std::filesystem::path& stderr_file)
    : child_(build_dir() / "tessary-devnet", {}, {}, stderr_file) {
  // KEY=value lines up to the line beginning with "#".
  while (auto line = child_.read_line(std::chrono::seconds(10))) {
    if (line->starts_with('#')) return;
    // Splits at the first "=" only: A=b=c gives A the value b=c.
    const auto eq = line->find('=');
    if (eq == std::string::npos) {
      ADD_FAILURE() << "not an environment line: " << *line;
      continue;
    }
    env_[line->substr(0, eq)] = line->substr(eq + 1);
  }
  ADD_FAILURE() << "the sample network did not say that it serves";
  env_.clear();
}

}  // namespace tessary::testing
