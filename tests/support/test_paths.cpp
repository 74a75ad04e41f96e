/*
 * Locates test data and build products, reads files and permission bits, and splits text into
 * lines for the tests. On Windows it also makes scripted copies of the child program:
 * scripted_child puts the program and its operations side by side under one name.
 */
#include "support/test_paths.hpp"

#include <fstream>
#include <sstream>

#include "base/path_text.hpp"

namespace tessary::testing {

std::filesystem::path test_data_dir() { return TESSARY_TEST_DATA_DIR; }

std::filesystem::path build_dir() { return TESSARY_BUILD_DIR; }

// A file that cannot be opened gives an empty string, not an error, so a file can be polled before
// it exists.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path native_path(std::string_view generic) {
  return base::path_from_utf8(generic).make_preferred();
}

bool can_make_links() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

#ifdef _WIN32
std::string child_helper() { return base::utf8_of(build_dir() / "child-helper.exe"); }

std::string scripted_child(const std::filesystem::path& folder, std::string_view name, std::string_view operations) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / base::path_from_utf8(std::string(name) + ".exe");
  std::filesystem::copy_file(base::path_from_utf8(child_helper()), program,
                             std::filesystem::copy_options::overwrite_existing);
  // The temporary stream closes at the end of this statement, so the operations are written before
  // the path is returned.
  std::ofstream(folder / base::path_from_utf8(std::string(name) + ".ops"), std::ios::binary) << operations;
  return base::utf8_of(program);
}

std::string hex_of(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // A char may be signed, hence the cast: byte 0xE9 becomes 233, whose high half is 14 and low
    // half 9, giving "e9".
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}
#endif

std::filesystem::perms mode_of(const std::filesystem::path& path, bool follow_links) {
  const auto status = follow_links ? std::filesystem::status(path) : std::filesystem::symlink_status(path);
  return status.permissions() & std::filesystem::perms::mask;
}

// "a\n\nb\n" gives "a", "" and "b": empty lines inside stay, and a final line end adds none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace tessary::testing
