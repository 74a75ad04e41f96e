/*
 * Feeds small documents to the JSON reader and compares the value it builds, or the text of its
 * failure, which ends in a line and a column. Most tests go through parse, which builds an untyped
 * Value, and check it by looking members up or writing it back as compact text. One test reads
 * into GmlCredentials instead, to reach the path that skips a member no field reads. The tests
 * change no shared state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/account_records.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

using tessary::json::parse;
using tessary::json::Value;

namespace {

struct FailureCase {
  std::string input;
  std::string error;
};

// Syntax failures with the position where reading stopped: a failure at the
// offending byte gives its column; one after a consumed token gives the
// column of the last byte read.
const std::vector<FailureCase> kSyntaxFailures = {
    {"", "EOF while parsing a value at line 1 column 0"},
    {"   ", "EOF while parsing a value at line 1 column 3"},
    {"x", "expected value at line 1 column 1"},
    {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    {"[", "EOF while parsing a list at line 1 column 1"},
    {"[1,", "EOF while parsing a value at line 1 column 3"},
    {"[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"[1,]", "trailing comma at line 1 column 4"},
    {"[,1]", "expected value at line 1 column 2"},
    {"{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"{1:2}", "key must be a string at line 1 column 2"},
    {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"tru", "EOF while parsing a value at line 1 column 3"},
    {"trux", "expected ident at line 1 column 4"},
    {"nul", "EOF while parsing a value at line 1 column 3"},
    {"{\n  \"a\": tru\n}", "expected ident at line 3 column 0"},
    {"01", "invalid number at line 1 column 2"},
    {"-", "EOF while parsing a value at line 1 column 1"},
    {"-a", "invalid number at line 1 column 2"},
    {"1.", "EOF while parsing a value at line 1 column 2"},
    {"1.a", "invalid number at line 1 column 3"},
    {"1e", "EOF while parsing a value at line 1 column 2"},
    {"1e+", "EOF while parsing a value at line 1 column 3"},
    {"1ea", "invalid number at line 1 column 3"},
    {"1e400", "number out of range at line 1 column 5"},
    {"[-1e400]", "number out of range at line 1 column 7"},
    {"1e99999999999", "number out of range at line 1 column 12"},
    {"\"abc", "EOF while parsing a string at line 1 column 4"},
    {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"\"\\x\"", "invalid escape at line 1 column 3"},
    {"\"\\", "EOF while parsing a string at line 1 column 2"},
    {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
    {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
    {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
    {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
    {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
    {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 4"},
    {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
    {"[1] x", "trailing characters at line 1 column 5"},
    {"{} {}", "trailing characters at line 1 column 4"},
    {"[1]\n\n  ]", "trailing characters at line 3 column 3"},
    // A fault inside a string or a number comes before a stray bracket after it.
    {"[\"\x01\"]]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"[\"\\x\"]]", "invalid escape at line 1 column 4"},
    {"[1.]]", "invalid number at line 1 column 4"},
    {"[tru]]", "expected ident at line 1 column 5"},
    {"{\"a\":\"\\u12\"}}", "invalid escape at line 1 column 11"},
    {"[\"a\\\"]", "EOF while parsing a string at line 1 column 6"},
    // Strings longer than a machine word.
    {"[\"abcdefghijklmnop\x01qrst\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 19"},
    {"[\"abcdefghij\xC3\xA9\xFFklmnopqrstuv\"]", "invalid unicode code point at line 1 column 28"},
    {"[\"abcdefghijklmnop", "EOF while parsing a string at line 1 column 18"},
    {"[123456789012345678,-1234567890123456789,007]", "invalid number at line 1 column 43"},
};

}  // namespace

TEST(JsonReader, SyntaxFailuresNameTheProblemAndThePosition) {
  for (const auto& c : kSyntaxFailures) {
    SCOPED_TRACE(c.input);
    auto v = parse(c.input);
    // This has to be an ASSERT: the next line reads the error, which exists only when parsing
    // failed.
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().text(), c.error);
  }
}

// The limit is 127 open containers. The 128th bracket is itself the failing byte, hence column
// 128, and the closing brackets after it are never reached.
TEST(JsonReader, NestingStopsAtTheRecursionLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto v = parse(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().text(), "recursion limit exceeded at line 1 column 128");
  const std::string mixed = std::string(64, '[') + std::string(64, '{');
  EXPECT_FALSE(parse(mixed).has_value());
  // Untrusted input never recurses deeply: a hundred thousand brackets fail cleanly.
  EXPECT_FALSE(parse(std::string(100000, '[')).has_value());
}

// An integer without a sign is kUInt and a negative one is kInt as long as 64 bits hold it; a
// fraction, an exponent or a larger magnitude makes it kDouble. The class matters to the writer,
// which gives a double a fraction or an exponent: 5.0 stays "5.0" and does not become "5".
TEST(JsonReader, NumbersKeepTheirClass) {
  struct Case {
    std::string input;
    Value::Type type;
    std::string written;
  };
  // The pairs around 18446744073709551615 (2^64 - 1) and -9223372036854775808 (-2^63) mark where
  // the integer classes end. -0 is a double because no integer can keep its sign. A number too
  // small for a double becomes zero with its sign kept, unlike one too large, which is a failure;
  // with a zero in front, even a huge exponent gives 0.0.
  const std::vector<Case> cases = {
      {"0", Value::Type::kUInt, "0"},
      {"42", Value::Type::kUInt, "42"},
      {"18446744073709551615", Value::Type::kUInt, "18446744073709551615"},
      {"18446744073709551616", Value::Type::kDouble, "1.8446744073709552e19"},
      {"-7", Value::Type::kInt, "-7"},
      {"-9223372036854775808", Value::Type::kInt, "-9223372036854775808"},
      {"-9223372036854775809", Value::Type::kDouble, "-9.223372036854776e18"},
      {"-0", Value::Type::kDouble, "-0.0"},
      {"5.0", Value::Type::kDouble, "5.0"},
      {"1e3", Value::Type::kDouble, "1000.0"},
      {"1E2", Value::Type::kDouble, "100.0"},
      {"2.5e-3", Value::Type::kDouble, "0.0025"},
      {"1e-400", Value::Type::kDouble, "0.0"},
      {"-1e-400", Value::Type::kDouble, "-0.0"},
      {"0e99999999999", Value::Type::kDouble, "0.0"},
      {"123456789012345678901234567890", Value::Type::kDouble, "1.2345678901234568e29"},
      {"0.1", Value::Type::kDouble, "0.1"},
      {"123456789012345678", Value::Type::kUInt, "123456789012345678"},
      {"1234567890123456789", Value::Type::kUInt, "1234567890123456789"},
      {"-123456789012345678", Value::Type::kInt, "-123456789012345678"},
      {"-1234567890123456789", Value::Type::kInt, "-1234567890123456789"},
      {"[7,-0,0]", Value::Type::kArray, "[7,-0.0,0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto v = parse(c.input);
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_EQ(v->type(), c.type);
    // Writing the value back checks the number itself, which the type alone would not show.
    EXPECT_EQ(tessary::json::to_compact(*v), c.written);
  }
}

TEST(JsonReader, StringsDecodeEscapesAndKeepUtf8) {
  struct Case {
    std::string input;
    std::string text;
  };
  // The surrogate pair D83D DE00 joins into one character: 0x10000 + (0x3D << 10) + 0x200 =
  // U+1F600, four bytes in UTF-8. The decoded zero byte needs std::string with a length, since a
  // plain literal would end there.
  const std::vector<Case> cases = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\u0000")", std::string("\0", 1)},
      {"\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto v = parse(c.input);
    ASSERT_TRUE(v.has_value()) << v.error().text();
    ASSERT_TRUE(v->is_string());
    EXPECT_EQ(*v->string_if(), c.text);
  }
}

TEST(JsonReader, ObjectsKeepByteOrderAndTheLastOfARepeatedKey) {
  auto v = parse(R"({"b":1,"a":2,"B":3,"_":4,"\u00e9":5,"a":6})");
  ASSERT_TRUE(v.has_value());
  std::vector<std::string> keys;
  for (const auto& [k, _] : *v->object_if()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "_", "a", "b", "\xC3\xA9"}));
  EXPECT_EQ(*v->get("a")->uint_if(), 6u);
}

// Keys with escapes stand inside each other three deep here, so the decoded text of an outer key
// must survive while the keys within its value are decoded.
TEST(JsonReader, KeysWithEscapesKeepTheirTextOverNestedValues) {
  auto v = parse(R"({"k\u00e9y":{"n\"e":[{"d\u0065ep":1}],"x":{"y":{"z":2}}},"k2":[2]})");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  // k2 moves to the front because the byte of 2 (32) is below C3. The quote in a key is escaped
  // again on writing, while the other escaped characters come out as plain UTF-8.
  EXPECT_EQ(tessary::json::to_compact(*v), "{\"k2\":[2],\"k\xC3\xA9y\":{\"n\\\"e\":[{\"deep\":1}],\"x\":{\"y\":{\"z\":2}}}}");
  const Value* inner = v->get("k\xC3\xA9y");
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(inner->get("n\"e"), nullptr);
  EXPECT_EQ(*inner->get("n\"e")->array_if()->at(0).get("deep")->uint_if(), 1u);
  EXPECT_EQ(*inner->get("x")->get("y")->get("z")->uint_if(), 2u);
}

TEST(JsonReader, LargeObjectsKeepByteOrderAndTheLastOfARepeatedKey) {
  // 40 members over 20 keys, each key twice: sorted with repeats dropped.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) {
    if (i > 0) text += ",";
    // The key number is 29 - i % 20, so the keys come in falling order, k29 down to k10, and then
    // all again. Every number has two digits, which keeps byte order and number order the same.
    text += "\"k" + std::to_string(19 - i % 20 + 10) + "\":" + std::to_string(i);
  }
  text += "}";
  auto v = parse(text);
  ASSERT_TRUE(v.has_value()) << v.error().text();
  ASSERT_EQ(v->object_if()->size(), 20u);
  std::string previous;
  for (const auto& [key, value] : *v->object_if()) {
    // The strict comparison covers both rules at once: keys rise, and none appears twice. The
    // empty starting string is below any key.
    EXPECT_LT(previous, key);
    previous = key;
  }
  // k29 is written at i = 0 and i = 20, and k10 at i = 19 and i = 39; the later value must win in
  // both.
  EXPECT_EQ(*v->get("k29")->uint_if(), 20u);
  EXPECT_EQ(*v->get("k10")->uint_if(), 39u);
}

// Form feed and vertical tab count as space in C's isspace but not in JSON, so they are refused
// between values and before the document.
TEST(JsonReader, WhiteSpaceIsOnlySpaceTabAndLineEnds) {
  EXPECT_TRUE(parse(" \t\r\n[ 1 , 2 ] \n").has_value());
  EXPECT_FALSE(parse("[1,\f2]").has_value());
  EXPECT_FALSE(parse("\v[]").has_value());
}

// A member whose key names no field is skipped: it must be well formed, but
// its value is not built, so its numbers are not converted and its escapes
// need not form whole characters.
TEST(JsonReader, SkippedMembersMustBeWellFormed) {
  struct Case {
    std::string member;
    std::string error;  // empty: accepted
  };
  // The text before the member is 32 bytes long, so the member starts at column 33 and the `]` of
  // "[1,]" stands at column 36. The enclosing object uses one level of nesting: 126 brackets still
  // fit, and the 127th fails at 32 + 127 = 159. The cut "tru" fails on the closing brace that
  // follows it.
  const std::vector<Case> cases = {
      {R"({"a":[1,{"b":null}],"c":"d"})", ""},
      {"[1e400]", ""},
      {R"("\uDC00")", ""},
      {"[1,]", "trailing comma at line 1 column 36"},
      {"\"\\x\"", "invalid escape at line 1 column 35"},
      {"tru", "expected ident at line 1 column 36"},
      {std::string(130, '[') + std::string(130, ']'), "recursion limit exceeded at line 1 column 159"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    // Both fields come before the skipped member, so a failure can only come from the member and
    // not from a missing field.
    const std::string text = R"({"login":"a","password":"b","x":)" + c.member + "}";
    auto r = tessary::json::from_text<tessary::model::GmlCredentials>(text);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(r->login, "a");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

TEST(JsonReader, ValidatesUtf8) {
  EXPECT_TRUE(tessary::json::is_valid_utf8("plain ascii text, long enough for the fast path"));
  // F4 8F BF BF is U+10FFFF, the highest code point; the F4 90 sequence below is the first one
  // past it.
  EXPECT_TRUE(tessary::json::is_valid_utf8("\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(tessary::json::is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(tessary::json::is_valid_utf8("\xE0\x80\xAF"));      // overlong
  EXPECT_FALSE(tessary::json::is_valid_utf8("abc\xE2\x82"));       // cut off
  // A continuation byte with no lead byte before it.
  EXPECT_FALSE(tessary::json::is_valid_utf8("\x80"));
}

// The string and container scans pass text sixteen and eight bytes at a time:
// a byte that ends or breaks a plain run is found at every place in and
// around those blocks, in a string value, in a key and in a counted array.
TEST(JsonReader, StringStopsAreFoundAtEveryPlaceOfABlock) {
  // A piece of string text that interrupts a plain run, and what reading it must give. An empty
  // error means the string is accepted and decoded holds the result; otherwise decoded is not
  // used.
  struct Stop {
    std::string name;
    std::string bytes;
    // The decoded text of the stop, or empty when the string fails.
    std::string decoded;
    std::string error;  // the failure without its column
    // A negative value marks a failure that is reported at the closing quote instead, wherever the
    // stop stands.
    int column_after;   // the failure's column, counted from the stop's first byte
  };
  // The space (20) and 1F sit on either side of the control-byte limit, and DEL (7F) is the last
  // ASCII byte; a scan that compares many bytes at once must get these edges right.
  const std::vector<Stop> stops = {
      {"an escaped quote", "\\\"", "\"", "", 0},
      {"an escaped backslash", "\\\\", "\\", "", 0},
      {"a unicode escape", "\\u00e9", "\xC3\xA9", "", 0},
      {"two bytes past ASCII", "\xC3\xA9", "\xC3\xA9", "", 0},
      {"a cut sequence past ASCII", "\xC3", "", "invalid unicode code point", -1},
      {"a control byte", "\x1F", "", "control character (\\u0000-\\u001F) found while parsing a string", 1},
      {"a zero byte", std::string(1, '\0'), "", "control character (\\u0000-\\u001F) found while parsing a string", 1},
      {"a byte just past the control bytes", " ", " ", "", 0},
      {"DEL", "\x7F", "\x7F", "", 0},
  };
  for (const Stop& stop : stops) {
    // Up to 34 bytes in front carry the stop through two whole blocks of sixteen and into a third.
    // The tails are shorter and longer than blocks of eight and sixteen, so the stop is also met
    // near the end of the text.
    for (std::size_t before = 0; before <= 34; ++before) {
      for (const std::size_t after :
           {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{17}}) {
        const std::string head(before, 'a');
        const std::string tail(after, 'b');
        const std::string text = head + stop.bytes + tail;
        // The prefixes are 6, 8 and 2 bytes long, so the string also starts at different offsets
        // in the document. The brace marks the case where the text is a key.
        for (const std::string& prefix : {std::string("[\"x\",\""), std::string("{\"k\":1,\""), std::string("[\"")}) {
          const bool as_key = prefix[0] == '{';
          const std::string document = prefix + text + (as_key ? "\":2}" : "\",3]");
          SCOPED_TRACE(stop.name + " after " + std::to_string(before) + " bytes in " + document);
          auto v = parse(document);
          if (stop.error.empty()) {
            ASSERT_TRUE(v) << v.error().text();
            const std::string expected = head + stop.decoded + tail;
            if (as_key) {
              ASSERT_NE(v->get(expected), nullptr);
              EXPECT_EQ(*v->get(expected), Value(2));
            } else {
              const auto& items = *v->array_if();
              // The prefix `["` gives the list of the text and 3, and the longer one puts "x" in
              // front; in both the text is the last item but one.
              ASSERT_EQ(items.size(), prefix == "[\"" ? 2u : 3u);
              EXPECT_EQ(items[items.size() - 2], Value(expected));
            }
            continue;
          }
          ASSERT_FALSE(v);
          // A failure of the UTF-8 check is found at the closing quote.
          const std::size_t column =
              stop.column_after < 0 ? prefix.size() + text.size() + 1 : prefix.size() + before + stop.column_after;
          // For a control byte after three plain bytes behind `["`, the column is 2 + 3 + 1 = 6,
          // the place of the byte itself.
          EXPECT_EQ(v.error().text(), stop.error + " at line 1 column " + std::to_string(column));
        }
      }
    }
  }
}

// A list of short integers is read as a run; an element of another form, a
// gap or a failure in the list leaves the run where the full reading takes over.
TEST(JsonReader, RunsOfShortIntegersEndWhereAnotherFormStarts) {
  struct RunCase {
    std::string input;
    std::string result;  // the compact text, or the failure
  };
  // An element that starts like a short integer must not be cut off there: 1.5 may not end as 1,
  // nor 3e2 as 3. The number of twenty digits still fits 64 bits and stays an integer. Failures
  // must have the same text and column as in the full reading; in "[1,01]" that is the digit after
  // the zero, at column 5.
  const std::vector<RunCase> cases = {
      {"[0,0,0]", "[0,0,0]"},
      {"[-1,-2,-3]", "[-1,-2,-3]"},
      {"[1,-0,2]", "[1,-0.0,2]"},
      {"[1,2,1.5,3]", "[1,2,1.5,3]"},
      {"[1,2,3e2]", "[1,2,300.0]"},
      {"[5,12345678901234567890,6]", "[5,12345678901234567890,6]"},
      {"[1,2 ,3, 4,\n5]", "[1,2,3,4,5]"},
      {"[1,\"a\",2]", "[1,\"a\",2]"},
      {"[1,2,-]", "invalid number at line 1 column 7"},
      {"[1,2,-x]", "invalid number at line 1 column 7"},
      {"[1,2,", "EOF while parsing a value at line 1 column 5"},
      {"[1,2x]", "expected `,` or `]` at line 1 column 5"},
      {"[1,01]", "invalid number at line 1 column 5"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
  };
  for (const RunCase& c : cases) {
    auto v = parse(c.input);
    // One expected text serves both outcomes, since a failure is compared by its message in place
    // of the compact text.
    EXPECT_EQ(v ? tessary::json::to_compact(*v) : v.error().text(), c.result) << c.input;
  }
  // Compact text shows 1 alike for the signed and the unsigned class, so the classes are checked
  // directly. The last element is 2^64 - 1, which only the unsigned one can hold.
  auto classes = parse("[1,-1,18446744073709551615]");
  ASSERT_TRUE(classes);
  EXPECT_EQ((*classes->array_if())[0].type(), Value::Type::kUInt);
  EXPECT_EQ((*classes->array_if())[1].type(), Value::Type::kInt);
  EXPECT_EQ((*classes->array_if())[2].type(), Value::Type::kUInt);
}
