// Replays the archive fuzz targets' checks on the inputs kept in the
// repository (tests/fuzz/seeds/zip-archive and tar-archive).
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/archive_fuzz_checks.hpp"
#include "support/test_paths.hpp"

namespace {

template <class Check>
std::size_t replay(const char* kind, Check check) {
  const auto folder = tessary::testing::test_data_dir().parent_path() / "fuzz" / "seeds" / kind;
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    check(tessary::testing::read_file(entry.path()));
    ++count;
  }
  return count;
}

TEST(ArchiveFuzzRegressions, KeptZipInputsPassEveryCheck) {
  EXPECT_GT(replay("zip-archive", tessary::fuzzing::check_zip_input), 0u);
}

TEST(ArchiveFuzzRegressions, KeptTarInputsPassEveryCheck) {
  EXPECT_GT(replay("tar-archive", tessary::fuzzing::check_tar_input), 0u);
}

}  // namespace
