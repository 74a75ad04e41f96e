/*
 * Keeps one set of keys for the whole process, guarded by a mutex, in which a key's presence means
 * that an operation holds that assembly. Marking inserts the key and returns a move-only mark that
 * owns it; destroying or overwriting the mark erases the key.
 */
#include "core/busy_set.hpp"

#include <fmt/core.h>

#include <mutex>
#include <set>

#include "base/path_text.hpp"

namespace tessary::core {

namespace {

std::mutex busy_mutex;
std::set<std::string>& busy_keys() {
  static std::set<std::string> keys;
  return keys;
}

// One spelling per folder: absolute, symbolic links of the existing part
// resolved, no trailing separator.
std::filesystem::path absolute_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  // An empty game directory stands for the current folder, as in the folder paths.
  const std::filesystem::path given = dir.empty() ? std::filesystem::path(".") : dir;
  std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  if (ec) absolute = given;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  absolute = ec ? absolute.lexically_normal() : std::move(resolved);
  // A trailing separator leaves an empty last part, so "/games/" becomes "/games"; a bare root has
  // no relative part and stays.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

std::string key_of(const std::filesystem::path& game_directory, std::string_view folder_name) {
  std::string key = base::utf8_of(absolute_folder(game_directory));
  // The NUL keeps the two parts apart: without it "/a" with "bc" and "/ab" with "c" would share a
  // key.
  key += '\0';
  key += folder_name;
  return key;
}

}  // namespace

AssemblyBusyMark::AssemblyBusyMark(AssemblyBusyMark&& other) noexcept : key_(std::move(other.key_)) {
  // A moved-from string may keep its text, and the old mark's destructor would then erase the key
  // that the new mark holds.
  other.key_.clear();
}

AssemblyBusyMark& AssemblyBusyMark::operator=(AssemblyBusyMark&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

AssemblyBusyMark::~AssemblyBusyMark() { release(); }

void AssemblyBusyMark::release() noexcept {
  if (key_.empty()) return;
  std::lock_guard lock(busy_mutex);
  busy_keys().erase(key_);
  key_.clear();
}

Result<AssemblyBusyMark> mark_assembly_busy(const std::filesystem::path& game_directory, std::string_view folder_name) {
  // Built before locking, so the file system lookups do not hold up other threads.
  std::string key = key_of(game_directory, folder_name);
  std::lock_guard lock(busy_mutex);
  if (!busy_keys().insert(key).second) return fail(fmt::format("assembly is busy: {}", folder_name));
  return AssemblyBusyMark(std::move(key));
}

bool assembly_is_busy(const std::filesystem::path& game_directory, std::string_view folder_name) {
  const std::string key = key_of(game_directory, folder_name);
  std::lock_guard lock(busy_mutex);
  return busy_keys().contains(key);
}

}  // namespace tessary::core
