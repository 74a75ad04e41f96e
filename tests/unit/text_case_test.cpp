#include "base/text_case.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <clocale>
#include <cwctype>
#endif

using tessary::base::simple_lower_case;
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
      // Greek final sigma stays; Georgian Mtavruli; the alternating pairs of Latin Extended
      {"\xCF\x82\xE1\xB2\x90", "\xCF\x82\xE1\x83\x90"},
      {"\xC4\x80\xC4\x81\xC4\x82", "\xC4\x81\xC4\x81\xC4\x83"},
      // beyond 16 bits: Deseret and Adlam capitals
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"\xF0\x9E\xA4\x80", "\xF0\x9E\xA4\xA2"},
      // bytes that are not UTF-8 stay
      {"A\xFF\xC3Z", "a\xFF\xC3z"},
      {"1.2-3_4", "1.2-3_4"},
      // ASCII as a whole, and ASCII before and after the first byte past it
      {"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08",
       "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
      {"AbC\xD0\x96Z", "abc\xD0\xB6z"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_unicode(c.text), c.lower) << c.text;
}

TEST(TextCase, TrimsUnicodeWhiteSpaceFirst) {
  EXPECT_EQ(trim_lower_unicode("\xE3\x80\x80 Seed\t\xC2\xA0"), "seed");
  EXPECT_EQ(trim_lower_unicode(" \n "), "");
}

TEST(TextCase, SimpleMappingsOfSingleCodePoints) {
  const struct {
    char32_t code_point;
    char32_t lower;
  } cases[] = {
      {U'A', U'a'},       {U'z', U'z'},       {0x00C0, 0x00E0},     {0x00D7, 0x00D7}, {0x0178, 0x00FF},
      {0x0130, 0x0069},   {0x212A, U'k'},     {0x2126, 0x03C9},     {0x0400, 0x0450}, {0x10400, 0x10428},
      {0x1E921, 0x1E943}, {0x1E922, 0x1E922}, {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(simple_lower_case(c.code_point), c.lower) << std::hex << static_cast<unsigned>(c.code_point);
}

#ifndef _WIN32
// The table that every build carries is the C library's of the Linux build
// (glibc's C.UTF-8): when this fails, tools/lower_case_table makes it anew.
TEST(TextCase, TheTableIsTheCLibrarysOnLinux) {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = previous != nullptr ? previous : "C";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  int differing = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto expected = static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
    if (simple_lower_case(cp) != expected && ++differing <= 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << " lower-cases to U+"
                    << static_cast<unsigned>(simple_lower_case(cp)) << ", the C library's to U+"
                    << static_cast<unsigned>(expected);
    }
  }
  std::setlocale(LC_CTYPE, kept.c_str());
  EXPECT_EQ(differing, 0);
}
#endif
