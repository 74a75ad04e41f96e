// Replays the fuzz target's checks on the inputs kept in the repository: the
// seeds, and every input that once made a reader crash or break a property.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/json_fuzz_checks.hpp"
#include "support/test_paths.hpp"

TEST(JsonFuzzRegressions, KeptInputsPassEveryCheck) {
  std::size_t count = 0;
  for (const auto& folder : {tessary::testing::test_data_dir() / "fuzz-regressions",
                             tessary::testing::test_data_dir().parent_path() / "fuzz" / "seeds"}) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      tessary::fuzzing::check_input(tessary::testing::read_file(entry.path()));
      ++count;
    }
  }
  EXPECT_GT(count, 0u);
}
