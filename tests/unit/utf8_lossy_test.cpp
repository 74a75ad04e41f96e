/*
 * Checks that utf8_lossy keeps well-formed UTF-8 as it is and puts one replacement character in
 * place of each maximal ill-formed piece, by a table of byte strings and expected texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf8_lossy.hpp"

namespace {

// U+FFFD, the replacement character, in UTF-8.
const std::string R = "\xEF\xBF\xBD";

struct LossyCase {
  std::string bytes;
  std::string text;
};

class Utf8LossyTest : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8LossyTest, ReplacesEachMaximalIllFormedSequence) {
  EXPECT_EQ(tessary::base::utf8_lossy(GetParam().bytes), GetParam().text);
}

// F0 9F 98 begins a valid character, so it is one piece and gives one R; A0 cannot follow ED, so
// ED A0 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8LossyTest,
    ::testing::Values(LossyCase{"plain ascii", "plain ascii"}, LossyCase{"caf\xC3\xA9", "caf\xC3\xA9"},
                      LossyCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, LossyCase{"a\xFF" "b", "a" + R + "b"},
                      LossyCase{"\xC0\xAF", R + R},              // overlong lead
                      LossyCase{"\xE0\x80", R + R},              // overlong three-byte form
                      LossyCase{"\xED\xA0\x80", R + R + R},      // surrogate
                      LossyCase{"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
                      LossyCase{"\xF0\x9F\x98", R},              // truncated at the end
                      LossyCase{"\xF0\x9F\x98x", R + "x"}, LossyCase{std::string("\0", 1), std::string("\0", 1)}));

}  // namespace
