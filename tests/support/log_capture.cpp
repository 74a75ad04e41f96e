#include "support/log_capture.hpp"

#include <sstream>

#include "support/test_paths.hpp"

namespace tessary::testing {

std::vector<std::string> LogCapture::lines() const {
  const std::filesystem::path log = config_dir() / "launcher.log";
  std::vector<std::string> out;
  if (!std::filesystem::exists(log)) return out;
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> LogCapture::lines_with(std::string_view part) const {
  std::vector<std::string> out;
  for (std::string& line : lines()) {
    if (line.find(part) != std::string::npos) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace tessary::testing
