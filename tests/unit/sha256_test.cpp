/*
 * Checks SHA-256 over text in memory, over input fed in parts and over files, against known
 * digests or against each other. The file tests write into a temporary directory, hash the file
 * through the file-hash functions and compare digest and size, or look at the error for a missing
 * file, a directory and a deadline that has passed.
 */
#include "base/sha256.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_hash.hpp"
#include "support/temp_dir.hpp"

using namespace tessary;

namespace {

constexpr const char* kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Returns the path so that a call can sit inside the hash call. The stream is a temporary that
// closes at the end of its statement, so the bytes are written out before the path is handed back;
// binary mode keeps them unchanged on Windows.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(base::sha256_hex_lower(""), kEmptyDigest);
  EXPECT_EQ(base::sha256_hex_lower("abc"), kAbcDigest);
  EXPECT_EQ(base::sha256_hex_upper("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(Sha256, IncrementalEqualsWholeAndStartsOverAfterFinish) {
  base::Sha256 hasher;
  hasher.update("a");
  hasher.update("");
  hasher.update("bc");
  EXPECT_EQ(base::hex_lower(hasher.finish()), kAbcDigest);
  // Finishing has reset the hasher, so a second finish gives the digest of no input.
  EXPECT_EQ(hasher.finish_hex_lower(), kEmptyDigest);
}

TEST(Sha256, FileAcrossPieceBoundaries) {
  std::string bytes;
  // Makes 131079 bytes: two runs of 65536 and 7 more, so the end falls on no multiple of 65536.
  for (std::size_t i = 0; i < 65536 * 2 + 7; ++i) bytes += static_cast<char>(i * 131 % 256);
  tessary::testing::TempDir dir;
  auto digest = base::sha256_file_hex(write_file(dir / "pieces", bytes));
  ASSERT_TRUE(digest) << digest.error().chain();
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(*digest, (base::FileDigest{base::sha256_hex_lower(bytes), bytes.size()}));
}

TEST(Sha256, EmptyFile) {
  tessary::testing::TempDir dir;
  auto digest = base::sha256_file_hex(write_file(dir / "empty", ""));
  ASSERT_TRUE(digest) << digest.error().chain();
  EXPECT_EQ(*digest, (base::FileDigest{kEmptyDigest, 0}));
}

TEST(Sha256, MissingFileFailsToOpen) {
  tessary::testing::TempDir dir;
  const auto path = dir / "missing";
  auto digest = base::sha256_file_hex(path);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().message(), "failed to open " + path.string());
}

TEST(Sha256, DirectoryIsAReadError) {
  tessary::testing::TempDir dir;
  auto digest = base::sha256_file_hex(dir.path());
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().cause(), nullptr);
}

TEST(Sha256, AHashPastItsDeadlineSaysItStopped) {
  tessary::testing::TempDir dir;
  const auto path = write_file(dir / "f", std::string(1 << 20, 'x'));
  // The deadline is already a second old when hashing starts, so the result does not depend on the
  // machine's speed.
  const base::FileHashStop stop{nullptr, std::chrono::steady_clock::now() - std::chrono::seconds(1)};
  auto digest = base::hash_file_hex(path, base::DigestKind::Sha256, stop);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error().kind(), ErrorKind::Stopped);
  EXPECT_EQ(digest.error().message(), base::kFileHashStopped);
}
