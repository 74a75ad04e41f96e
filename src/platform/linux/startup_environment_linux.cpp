#include <fstream>
#include <iterator>

#include "platform/startup_environment.hpp"

namespace tessary::platform {

std::optional<std::string> get_startup_env(std::string_view name) {
  // The kernel keeps the environment block the process was started with; later
  // changes of the process's own environment do not show here.
  std::ifstream in("/proc/self/environ", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\0', start);
    if (end == std::string::npos) end = block.size();
    const std::string_view entry(block.data() + start, end - start);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace tessary::platform
