/*
 * Reads and changes the process environment through the C library, and asks the system for the
 * executable's folder and the current one. Both setters share one helper, and a name or value that
 * passes the NUL check is followed by a change note, even when the variable kept its old value.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/environment_generation.hpp"

namespace tessary::platform {

namespace {

// setenv and friends need NUL-terminated texts; a name or value holding a NUL
// cannot be stored and is ignored.
bool storable(std::string_view text) { return text.find('\0') == std::string_view::npos; }

void set(std::string_view name, std::string_view value, int overwrite) {
  if (!storable(name) || !storable(value)) return;
  // The temporary strings supply the ending NUL that a string_view may lack.
  setenv(std::string(name).c_str(), std::string(value).c_str(), overwrite);
  note_environment_change();
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  if (!storable(name)) return std::nullopt;
  const char* value = getenv(std::string(name).c_str());
  // A variable set to an empty text gives an empty string, not none.
  if (value == nullptr) return std::nullopt;
  // Copied at once, since a later setenv or unsetenv may invalidate the pointer.
  return std::string(value);
}

void set_env(std::string_view name, std::string_view value) { set(name, value, 1); }

void set_env_if_unset(std::string_view name, std::string_view value) { set(name, value, 0); }

void unset_env(std::string_view name) {
  if (!storable(name)) return;
  unsetenv(std::string(name).c_str());
  note_environment_change();
}

std::optional<std::filesystem::path> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return std::nullopt;
  return exe.parent_path();
}

std::optional<std::filesystem::path> current_dir() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    // ERANGE means the path did not fit: 4096 bytes become 8192, then 16384.
    buf.resize(buf.size() * 2);
  }
  // A current folder that has been removed is reported as "(unreachable)/...".
  if (buf[0] != '/') return std::nullopt;
  return std::filesystem::path(buf.data());
}

}  // namespace tessary::platform
