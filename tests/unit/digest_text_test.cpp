/*
 * Checks that a `DigestText` can replace a plain string without any visible change: whatever text
 * goes in comes out again through each way of reading it, and comparison stays exact. The inputs
 * include proper digests and texts that only resemble them, because a digest may be held as bytes
 * or as text. The last test carries the same promise through a saved sync state, written, read
 * back and written again.
 */
#include "base/digest_text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "model/sync_state_records.hpp"

using namespace tessary;

namespace {

// 64 lower-case hexadecimal digits; the near misses below are made by altering this text.
constexpr const char* kLower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Every text comes back as it was given, whether it is held as bytes or not.
class DigestTextRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(DigestTextRoundTrip, GivesBackTheSameText) {
  const std::string& text = GetParam();
  const base::DigestText digest(text);
  // `text` works with a buffer supplied by the caller, while `str` needs none; both must agree.
  base::DigestText::Buffer buffer;
  EXPECT_EQ(digest.text(buffer), text);
  EXPECT_EQ(digest.str(), text);
  EXPECT_EQ(fmt::format("{}", digest), text);
  EXPECT_EQ(digest.size(), text.size());
  EXPECT_EQ(digest.empty(), text.empty());
  EXPECT_TRUE(digest == text);
  EXPECT_TRUE(digest == base::DigestText(std::string(text)));
  // One more character must make the two unequal, even where the digest is all zeros and the
  // addition is another zero.
  EXPECT_FALSE(digest == text + "0");
}

// Two of the near misses keep the full 64 characters and spoil only the first, so a check of the
// length would not catch them. The 64 zeros must not be taken for the empty text.
INSTANTIATE_TEST_SUITE_P(Texts, DigestTextRoundTrip,
                         ::testing::Values(std::string(kLower),
                                           // Upper case, one digit short, one too many, not hexadecimal.
                                           "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
                                           std::string(kLower).substr(1), std::string(kLower) + "a",
                                           "ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                                           " a7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "",
                                           "abc", std::string(64, '0'), std::string(64, 'f')));

TEST(DigestText, TextsThatDifferInCaseDiffer) {
  std::string upper(kLower);
  // The cast to `unsigned char` keeps the argument within the range that `toupper` is defined for.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(base::DigestText(kLower) == base::DigestText(upper));
  EXPECT_FALSE(base::DigestText(kLower) == upper);
  base::DigestText cleared(kLower);
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  // Clearing must leave nothing of the earlier digest that a comparison could notice.
  EXPECT_TRUE(cleared == base::DigestText());
}

// A record's digest is read and written as the text it was.
TEST(DigestText, StateRecordKeepsItsText) {
  // A full digest, a short upper-case text and an empty one: none may be normalised or dropped on
  // the way through the file.
  for (const std::string& digest : {std::string(kLower), std::string("ABCDEF"), std::string()}) {
    model::ProfileSyncState state;
    state.files.push_back({"game", std::nullopt, model::SyncMode::Managed, "mods/a.jar", digest, 3, "base-game"});
    const std::string text = model::serialize_profile_sync_state(state);
    EXPECT_NE(text.find(fmt::format("\"sha256\": \"{}\"", digest)), std::string::npos) << text;
    auto back = model::deserialize_profile_sync_state_from_slice(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->files.at(0).sha256, digest);
    // Writing the record again must give identical text, so loading and saving a state does not
    // alter it.
    EXPECT_EQ(model::serialize_profile_sync_state(*back), text);
  }
}

}  // namespace
