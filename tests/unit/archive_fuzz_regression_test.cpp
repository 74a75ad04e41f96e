// Replays the archive fuzz targets' checks on the inputs kept in the
// repository: their seeds (tests/fuzz/seeds/zip-archive and tar-archive) and
// the findings kept apart from the seeds, since fuzzing around them is slow
// (tests/data/fuzz-regressions/zip-archive: an LZMA entry that declares a
// 4 GiB dictionary, which liblzma allocates whole).
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/archive_fuzz_checks.hpp"
#include "support/test_paths.hpp"

namespace {

template <class Check>
std::size_t replay_folder(const std::filesystem::path& folder, Check check) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    check(tessary::testing::read_file(entry.path()));
    ++count;
  }
  return count;
}

template <class Check>
std::size_t replay(const char* kind, Check check) {
  const auto folder = tessary::testing::test_data_dir().parent_path() / "fuzz" / "seeds" / kind;
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  return replay_folder(folder, check);
}

TEST(ArchiveFuzzRegressions, KeptZipInputsPassEveryCheck) {
  EXPECT_GT(replay("zip-archive", tessary::fuzzing::check_zip_input), 0u);
  EXPECT_GT(replay_folder(tessary::testing::test_data_dir() / "fuzz-regressions" / "zip-archive",
                          tessary::fuzzing::check_zip_input),
            0u);
}

TEST(ArchiveFuzzRegressions, KeptTarInputsPassEveryCheck) {
  EXPECT_GT(replay("tar-archive", tessary::fuzzing::check_tar_input), 0u);
}

}  // namespace
