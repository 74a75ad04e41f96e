/*
 * Reads the log file anew on each call, so a later call also sees lines written since.
 */
#include "support/log_capture.hpp"

#include "core/config_files.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

std::vector<std::string> LogCapture::lines() const {
  return lines_of(read_file(config_dir() / core::kLauncherLogFile));
}

std::vector<std::string> LogCapture::lines_with(std::string_view part) const {
  std::vector<std::string> out;
  // lines() returns a fresh vector, so its strings can be moved out.
  for (std::string& line : lines()) {
    if (line.find(part) != std::string::npos) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace tessary::testing
