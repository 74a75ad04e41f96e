/*
 * Makes a randomly named folder for one test, deletes it with its contents on destruction, and
 * writes files together with their parent folders. The constructor throws when it gets no folder,
 * while the destructor's file system calls put errors into an error code.
 */
#include "support/temp_dir.hpp"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "base/path_text.hpp"

namespace tessary::testing {

std::filesystem::path TempDir::operator/(std::string_view name) const { return path_ / base::path_from_utf8(name); }

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("tessary-test-" + std::to_string(rd()));
    // An existing folder gives false, so a name already in use leads to another random number
    // instead of a shared folder.
    if (std::filesystem::create_directory(candidate)) {
      // The canonical form, so that paths compare equal to what the system reports.
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders without permissions behind.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    // Done before the iterator steps on, because that step opens this folder and needs the rights
    // added here.
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessary::testing
