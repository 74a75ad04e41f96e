/*
 * Seals bytes and opens them again, checking that the round trip is exact and that the sealed form
 * shows none of the marked text it holds. The context string given at sealing has to be given
 * again at opening: another one or an empty one is refused, as are bytes that were changed, cut
 * short or not sealed in the first place. One test also takes the sealed bytes through a file on
 * disk.
 */
#include "platform/data_protection.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"
#include "temp_folder.hpp"

namespace platform = tessary::platform;

namespace {

const std::string kSecret = R"({"accessToken": "tok-Секрет-123", "password": "hunter2"})";

TEST(DataProtection, ARoundTripGivesTheBytesBackAndHidesThem) {
  auto sealed = platform::protect_for_user(kSecret, "session.json");
  ASSERT_TRUE(sealed.has_value()) << sealed.error().chain();
  EXPECT_EQ(sealed->find("hunter2"), std::string::npos);
  EXPECT_EQ(sealed->find("tok-"), std::string::npos);
  EXPECT_NE(sealed->front(), '{');
  auto plain = platform::unprotect_for_user(*sealed, "session.json");
  ASSERT_TRUE(plain.has_value()) << plain.error().chain();
  EXPECT_EQ(*plain, kSecret);
  // Empty bytes and binary ones come back as they went in.
  for (const std::string& bytes : {std::string(), std::string("\0\x01\xff", 3)}) {
    // The binary case is three bytes long because its length is given; the NUL at its start would
    // otherwise end the string at once.
    auto again = platform::unprotect_for_user(platform::protect_for_user(bytes, "x").value(), "x");
    ASSERT_TRUE(again.has_value()) << again.error().chain();
    EXPECT_EQ(*again, bytes);
  }
}

TEST(DataProtection, ASealedFileIsReadBackFromDisk) {
  tessary::testing::TempFolder tmp;
  ASSERT_TRUE(platform::write_file_atomically(tmp / "gml_auth.json",
                                              platform::protect_for_user(kSecret, "gml_auth.json").value())
                  .has_value());
  auto bytes = platform::read_private_file(tmp / "gml_auth.json");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(platform::unprotect_for_user(*bytes, "gml_auth.json").value_or(""), kSecret);
}

// How one refused case comes about. damage works on its own copy of the sealed bytes, so a case
// does not spoil the next one, and context is what is passed at opening. The first two cases leave
// the bytes alone and change the context; the rest keep the sealing context and change the bytes.
struct RefusedCase {
  const char* name;
  std::string (*damage)(std::string sealed);
  const char* context;
};

TEST(DataProtection, DamagedBytesOrAnotherContextAreRefused) {
  const RefusedCase cases[] = {
      {"another context", [](std::string s) { return s; }, "profile.json"},
      {"no context", [](std::string s) { return s; }, ""},
      {"a flipped byte at the end",
       [](std::string s) {
         s.back() = static_cast<char>(s.back() ^ 0x40);
         return s;
       },
       "session.json"},
      {"a flipped byte in the middle",
       [](std::string s) {
         s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x01);
         return s;
       },
       "session.json"},
      {"cut short", [](std::string s) { return s.substr(0, s.size() / 2); }, "session.json"},
      {"empty", [](std::string) { return std::string(); }, "session.json"},
      {"plain JSON", [](std::string) { return kSecret; }, "session.json"},
  };
  const std::string sealed = platform::protect_for_user(kSecret, "session.json").value();
  for (const RefusedCase& c : cases) {
    auto plain = platform::unprotect_for_user(c.damage(sealed), c.context);
    ASSERT_FALSE(plain.has_value()) << c.name;
    EXPECT_TRUE(plain.error().message().starts_with("the protected data")) << c.name << ": " << plain.error().chain();
  }
}

}  // namespace
