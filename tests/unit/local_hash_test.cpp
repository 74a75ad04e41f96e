// A worker's hash of a file on disk: it covers the file to its end as the
// reads find it, whatever its size when it was opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/sha256.hpp"
#include "platform/read_only_file.hpp"
#include "support/case_name.hpp"
#include "support/sample_bytes.hpp"
#include "support/temp_dir.hpp"
#include "sync/file_sync.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

struct GrowthCase {
  const char* name;
  std::size_t size;
  // Bytes appended after the open (none: the file is cut to `cut_to`).
  std::size_t appended;
  std::size_t cut_to;
};

class LocalHashOfAFile : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(LocalHashOfAFile, CoversTheFileAsTheReadsFindIt) {
  const GrowthCase& c = GetParam();
  tessary::testing::TempDir dir;
  const fs::path path = dir / "file.bin";
  std::string bytes = tessary::testing::sample_bytes(c.name, c.size);
  tessary::testing::write_file(path, bytes);
  auto file = platform::ReadOnlyFile::open(path);
  ASSERT_TRUE(file);
  if (c.appended > 0) {
    const std::string more = tessary::testing::sample_bytes("more", c.appended);
    std::ofstream(path, std::ios::binary | std::ios::app) << more;
    bytes += more;
  } else if (c.cut_to < c.size) {
    fs::resize_file(path, c.cut_to);
    bytes.resize(c.cut_to);
  }
  sync::LocalHashScratch scratch;
  auto hash = scratch.hash(*file, base::DigestKind::Sha256, {});
  ASSERT_TRUE(hash) << hash.error().message();
  EXPECT_EQ(hash->size, bytes.size());
  EXPECT_EQ(hash->hex, base::sha256_hex_lower(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LocalHashOfAFile,
    ::testing::Values(GrowthCase{"small_as_opened", 1024, 0, 1024}, GrowthCase{"empty", 0, 0, 0},
                      GrowthCase{"whole_pieces", std::size_t{2} << 16, 0, std::size_t{2} << 16},
                      GrowthCase{"pieces_and_a_part", (std::size_t{3} << 16) + 5, 0, (std::size_t{3} << 16) + 5},
                      GrowthCase{"grown_after_the_open", 1024, 500, 0},
                      GrowthCase{"grown_past_a_piece", 1024, std::size_t{1} << 16, 0},
                      GrowthCase{"cut_after_the_open", 4096, 0, 1000}),
    tessary::testing::CaseName{});

}  // namespace
