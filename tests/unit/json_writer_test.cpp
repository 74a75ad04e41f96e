/*
 * Checks the text made from values: the shortest float forms, string escapes, compact and pretty
 * layout, and the short descriptions used to name a value. Most cases sit in tables of input and
 * expected text. Finite floats are also parsed back, so the text must be exact and not just look
 * right.
 */
#include "model/json_writer.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/json_describe.hpp"
#include "model/json_text_reader.hpp"

using namespace tessary::json;

TEST(JsonWriter, FloatsUseTheFewestDigitsInPlainOrExponentForm) {
  struct Case {
    double value;
    std::string text;
  };
  // The cases mark the limits of the plain form: 0.00001 and 9999999999999998.0 are plain, 1e-6
  // and 1e16 take an exponent. Whole numbers in plain form keep ".0", so they read back as
  // doubles. JSON has no NaN or infinity, so these become null.
  const std::vector<Case> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {100.0, "100.0"},
      {12.5, "12.5"},
      {0.001, "0.001"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.234e33, "1.234e33"},
      {123456789012345680000.0, "1.2345678901234568e20"},
      {5e-324, "5e-324"},
      {DBL_MAX, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_double(c.value), c.text);
    if (std::isfinite(c.value)) {
      auto back = parse(c.text);
      ASSERT_TRUE(back.has_value());
      // Zero and minus zero compare equal, so the sign of -0.0 is checked by the text above, not
      // here.
      EXPECT_EQ(*back->double_if(), c.value);
    }
  }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters) {
  std::string out;
  // The length of 15 is given so that the closing zero byte counts as part of the string.
  write_escaped_string(out, std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\0", 15));
  EXPECT_EQ(out, "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xC3\xA9\\u0000\"");
}

// Plain runs are passed a word at a time: a byte to escape is found at every
// place of a word, after runs of every length, also past a non-ASCII byte.
TEST(JsonWriter, FindsEveryByteToEscapeWhereverItStands) {
  const struct {
    char byte;
    std::string_view written;
  } stops[] = {{'"', "\\\""},       {'\\', "\\\\"},      {'\n', "\\n"},
               {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}, {'\0', "\\u0000"}};
  for (const auto& stop : stops) {
    for (std::size_t length = 1; length <= 24; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        // A lone 0xE9 byte is not valid UTF-8 and must still pass through unchanged. When the byte
        // to escape falls on the last place, it overwrites this one.
        if (length > 3) text[length - 1] = '\xE9';
        text[at] = stop.byte;
        std::string expected = "\"";
        expected += text.substr(0, at);
        expected += stop.written;
        expected += text.substr(at + 1);
        expected += "\"";
        std::string out;
        write_escaped_string(out, text);
        ASSERT_EQ(out, expected) << "byte " << int(stop.byte) << " at " << at << " of " << length;
      }
    }
  }
}

TEST(JsonWriter, CompactAndPrettyForms) {
  auto v = parse(R"({"b":[1,{"c":[],"d":{}},"x"],"a":null,"e":-3,"f":2.5,"g":true})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(to_compact(*v), R"({"a":null,"b":[1,{"c":[],"d":{}},"x"],"e":-3,"f":2.5,"g":true})");
  EXPECT_EQ(to_pretty(*v),
            "{\n"
            "  \"a\": null,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": [],\n"
            "      \"d\": {}\n"
            "    },\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"e\": -3,\n"
            "  \"f\": 2.5,\n"
            "  \"g\": true\n"
            "}");
  EXPECT_EQ(to_pretty(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty(Value("x")), "\"x\"");
}

TEST(JsonDescribe, NamesWhatWasFound) {
  struct Case {
    std::string input;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"42", "integer `42`"},
      {"-7", "integer `-7`"},
      {"2.5", "floating point `2.5`"},
      {"5.0", "floating point `5.0`"},
      {"1e20", "floating point `1e20`"},
      {R"("5")", "string \"5\""},
      {R"("a\"b\\c\n\t\u0001")", "string \"a\\\"b\\\\c\\n\\t\\u{1}\""},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto v = parse(c.input);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(describe(*v), c.description);
  }
}
