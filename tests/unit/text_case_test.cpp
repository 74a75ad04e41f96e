#include "base/text_case.hpp"

#include <gtest/gtest.h>

using tessary::base::to_lower_unicode;
using tessary::base::trim_lower_unicode;

TEST(TextCase, LowerCasesEveryScript) {
  const struct {
    const char* text;
    const char* lower;
  } cases[] = {
      {"", ""},
      {"Managed", "managed"},
      {"INSTALL_ONCE", "install_once"},
      {"Привет", "привет"},
      {"ЖЁЛТЫЙ", "жёлтый"},
      {"ÄÖÜ", "äöü"},
      {"ΣΟΦΙΑ", "σοφια"},
      // Kelvin sign and capital I with dot above (which lower-cases to two code points)
      {"\xE2\x84\xAA", "k"},
      {"\xC4\xB0x", "i\xCC\x87x"},
      // bytes that are not UTF-8 stay
      {"A\xFF\xC3Z", "a\xFF\xC3z"},
      {"1.2-3_4", "1.2-3_4"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_unicode(c.text), c.lower) << c.text;
}

TEST(TextCase, TrimsUnicodeWhiteSpaceFirst) {
  EXPECT_EQ(trim_lower_unicode("\xE3\x80\x80 Seed\t\xC2\xA0"), "seed");
  EXPECT_EQ(trim_lower_unicode(" \n "), "");
}
