#pragma once

// The properties that the archive fuzz targets check for every input, shared
// with the unit test that replays the kept inputs:
// - the zip reader and the tar reader never crash, whatever the bytes;
// - every entry name gives either no path or a plain relative one, and link
//   targets that are kept resolve inside their folder;
// - unpacking writes nothing outside the destination folder.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "launch/archive_paths.hpp"
#include "launch/runtime_archive.hpp"
#include "launch/zip_archive.hpp"
#include "launch/zip_unpack.hpp"
#include "support/archive_builder.hpp"

namespace tessary::fuzzing {

inline void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "archive fuzz check failed: %s\n", what);
    std::abort();
  }
}

// A folder of its own per process: <tmp>/tessary-archive-fuzz-<pid>/sandbox
// holds the destination and the archive file; nothing else may appear in it.
class ArchiveSandbox {
 public:
  ArchiveSandbox() {
    root_ = std::filesystem::temp_directory_path() / ("tessary-archive-fuzz-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(sandbox());
    std::ofstream(root_ / "canary") << "untouched";
  }
  ~ArchiveSandbox() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path sandbox() const { return root_ / "sandbox"; }
  std::filesystem::path dest() const { return sandbox() / "dest"; }
  std::filesystem::path archive() const { return sandbox() / "archive"; }

  void reset() {
    std::error_code ec;
    std::filesystem::remove_all(dest(), ec);
    std::filesystem::create_directories(dest());
  }

  // Nothing but the destination and the archive in the sandbox, and nothing
  // new beside it.
  void check_confined() const {
    for (const auto& entry : std::filesystem::directory_iterator(sandbox())) {
      const auto name = entry.path().filename();
      require(name == "dest" || name == "archive", "an entry landed beside the destination");
    }
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      const auto name = entry.path().filename();
      require(name == "sandbox" || name == "canary", "an entry landed above the sandbox");
    }
    std::ifstream canary(root_ / "canary");
    std::string text;
    std::getline(canary, text);
    require(text == "untouched", "the canary file changed");
    require(!std::filesystem::is_symlink(dest()), "the destination became a link");
  }

 private:
  std::filesystem::path root_;
};

inline ArchiveSandbox& sandbox() {
  static ArchiveSandbox box;
  return box;
}

inline void check_entry_name(std::string_view name) {
  for (bool strip : {false, true}) {
    const auto rel = launch::confined_relative_path(name, strip);
    if (!rel) continue;
    require(!rel->empty() && rel->is_relative(), "a confined path is empty or absolute");
    for (const auto& part : *rel) {
      require(part != ".." && part != "." && !part.empty(), "a confined path holds a dot component");
    }
    // A link stored at that path to the name itself stays inside.
    if (const auto target = launch::confined_link_target(*rel, name)) {
      const auto resolved = (rel->parent_path() / *target).lexically_normal();
      require(resolved.empty() || resolved == "." || *resolved.begin() != "..", "a link target leads outside");
    }
  }
}

// Entries whose sizes add up to more than this are read but not unpacked.
inline constexpr std::uint64_t kMaxUnpackBytes = 8u << 20;

inline void check_zip_input(std::string_view bytes) {
  auto zip = launch::ZipArchive::open(launch::zip_source_from_memory(bytes));
  if (!zip) return;
  std::uint64_t total = 0;
  std::string buffer(64 * 1024, '\0');
  for (const auto& entry : zip->entries()) {
    check_entry_name(entry.name);
    total += entry.size;
    auto reader = zip->open_entry(entry);
    if (!reader) continue;
    std::uint64_t read = 0;
    while (read < kMaxUnpackBytes) {
      auto n = (*reader)->read(buffer.data(), buffer.size());
      if (!n || *n == 0) break;
      read += *n;
    }
  }
  if (total > kMaxUnpackBytes) return;
  ArchiveSandbox& box = sandbox();
  for (bool strip : {false, true}) {
    box.reset();
    (void)launch::unpack_zip(*zip, box.dest(), launch::ZipUnpackRules{.strip_top = strip, .apply_modes = strip});
    box.check_confined();
  }
}

// The input is an uncompressed tar stream; it is gzipped here, so that the
// fuzzer's changes work on the tar headers rather than on deflate data.
inline void check_tar_input(std::string_view bytes) {
  ArchiveSandbox& box = sandbox();
  box.reset();
  {
    std::ofstream out(box.archive(), std::ios::binary | std::ios::trunc);
    const std::string gz = testing::gzip_bytes(bytes);
    out.write(gz.data(), static_cast<std::streamsize>(gz.size()));
  }
  (void)launch::extract_runtime_tar_gz(box.archive(), box.dest());
  box.check_confined();
}

}  // namespace tessary::fuzzing
