#pragma once

// The properties that the archive fuzz targets check for every input, shared
// with the unit test that replays the kept inputs:
// - unpacking a zip or a tar archive never crashes, whatever the bytes;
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

#include <archive.h>
#include <archive_entry.h>

#include "launch/archive_paths.hpp"
#include "launch/archive_unpack.hpp"
#include "launch/runtime_archive.hpp"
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

// What one unpacking of an input may create at most.
inline constexpr launch::UnpackLimits kFuzzLimits{.max_bytes = 8u << 20, .max_entries = 10'000};

inline void write_archive(const ArchiveSandbox& box, std::string_view bytes) {
  std::ofstream out(box.archive(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The entry names the zip reader gives for the archive file.
inline void check_zip_names(const std::filesystem::path& path) {
  archive* a = archive_read_new();
  archive_read_support_format_zip_seekable(a);
  if (archive_read_open_filename(a, path.string().c_str(), 64 * 1024) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    for (std::uint64_t i = 0; i < kFuzzLimits.max_entries && archive_read_next_header(a, &entry) >= ARCHIVE_WARN;
         ++i) {
      if (const char* name = archive_entry_pathname(entry)) check_entry_name(name);
    }
  }
  archive_read_free(a);
}

// The input is a zip archive, unpacked as a native jar and as a runtime
// archive would be.
inline void check_zip_input(std::string_view bytes) {
  ArchiveSandbox& box = sandbox();
  write_archive(box, bytes);
  check_zip_names(box.archive());
  for (bool runtime : {false, true}) {
    box.reset();
    (void)launch::unpack_archive(box.archive(), box.dest(),
                                 launch::ArchiveUnpackRules{.format = launch::ArchiveFormat::Zip,
                                                            .strip_top = runtime,
                                                            .skip_meta_inf = !runtime,
                                                            .apply_modes = runtime,
                                                            .limits = kFuzzLimits});
    box.check_confined();
  }
}

// The input is an uncompressed tar stream; it is gzipped here, so that the
// fuzzer's changes work on the tar headers rather than on deflate data.
inline void check_tar_input(std::string_view bytes) {
  ArchiveSandbox& box = sandbox();
  box.reset();
  write_archive(box, testing::gzip_bytes(bytes));
  (void)launch::extract_runtime_tar_gz(box.archive(), box.dest());
  box.check_confined();
}

}  // namespace tessary::fuzzing
