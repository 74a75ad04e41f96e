#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing {

// The repository's test data folder (tests/data).
std::filesystem::path test_data_dir();
// The build folder, where every binary lands.
std::filesystem::path build_dir();
// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);
// The permission bits of a file; of a link itself unless `follow_links`.
std::filesystem::perms mode_of(const std::filesystem::path& path, bool follow_links = true);
// A relative path written with "/" (UTF-8), in the system's own form: the
// launcher joins the parts of the paths it makes with the system's separator
// ("\\" on Windows), and so does this.
std::filesystem::path native_path(std::string_view generic);
// The symbolic links that a test makes, or false where the system makes none:
// wine 8's CreateSymbolicLinkW reports success and makes nothing (and
// mingw's std::filesystem makes no links at all), so the tests of how links
// are treated run on Linux only.
bool can_make_links();
#ifdef _WIN32
// The Windows tests' child program (tests/windows/child/child_helper.cpp),
// built beside the test binaries.
std::string child_helper();
// A copy of it at `folder / (name + ".exe")` that does `operations` (one word
// a line) whatever it is started with; its path.
std::string scripted_child(const std::filesystem::path& folder, std::string_view name,
                           std::string_view operations);
// The bytes written as two hexadecimal digits each, for its "out-hex".
std::string hex_of(std::string_view bytes);
#endif
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace tessary::testing
