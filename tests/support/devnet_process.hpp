#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/child_process.hpp"

namespace tessary::testing {

// build/tessary-devnet, the sample network, as a child process that serves
// from construction until destruction, with the environment it printed to
// point the launcher at it.
class DevnetProcess {
 public:
  explicit DevnetProcess(const std::filesystem::path& stderr_file);

  // KEY=value pairs; empty (with a test failure added) when the network did
  // not say that it serves.
  const std::map<std::string, std::string>& env() const { return env_; }
  PipedChild& child() { return child_; }

 private:
  PipedChild child_;
  std::map<std::string, std::string> env_;
};

}  // namespace tessary::testing
