#include "base/text_escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessary::base {
namespace {

struct EscapeCase {
  std::string text;
  std::string escaped;
};

TEST(TextEscape, ControlCharactersAreWrittenOutAndTheRestKept) {
  const EscapeCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0end", 7), "nul\\0end"},
      {"\x1b[31mred", "\\u{1b}[31mred"},
      {"del\x7f", "del\\u{7f}"},
      // C1 controls are two bytes in UTF-8: 0xC2 0x80..0x9F.
      {"c1 \xC2\x9B and \xC2\x80", "c1 \\u{9b} and \\u{80}"},
      // 0xC2 before anything else is a letter's first byte, kept.
      {"\xC2\xAB quoted \xC2\xBB", "\xC2\xAB quoted \xC2\xBB"},
      {"ends in \xC2", "ends in \xC2"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      // The bidirectional formatting characters, which turn what follows
      // them around on screen.
      {"exe.\u202Etxt", "exe.\\u{202e}txt"},
      {"\u202A\u202B\u202C\u202D \u200E\u200F \u2066\u2067\u2068\u2069 \u061C",
       "\\u{202a}\\u{202b}\\u{202c}\\u{202d} \\u{200e}\\u{200f} \\u{2066}\\u{2067}\\u{2068}\\u{2069} \\u{61c}"},
      // Their neighbours and other characters of the same first bytes stay.
      {"\u2026 \u2014 \u201C\u201D \u202F \u2065 \u206A \u200D \u0618 \u20AC",
       "\u2026 \u2014 \u201C\u201D \u202F \u2065 \u206A \u200D \u0618 \u20AC"},
      {"cut \xE2\x80", "cut \xE2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.escaped;
    EXPECT_EQ(has_control_chars(c.text), c.text != c.escaped) << c.escaped;
  }
}

// The scan passes plain bytes a word at a time: a control is found at every
// place of a word and after runs of every length.
TEST(TextEscape, FindsAControlWhereverItStands) {
  const EscapeCase stops[] = {{"\n", "\\n"},           {"\x01", "\\u{1}"},      {"\x7f", "\\u{7f}"},
                              {"\xC2\x85", "\\u{85}"}, {"\u202E", "\\u{202e}"}, {"\u2069", "\\u{2069}"},
                              {"\u061C", "\\u{61c}"}};
  for (const auto& stop : stops) {
    for (std::size_t length = 0; length <= 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'x');
        if (length > 2) text[length - 1] = '\xC2';  // a lone 0xC2 at the end is no control
        text.insert(at, stop.text);
        std::string expected = text.substr(0, at) + stop.escaped + text.substr(at + stop.text.size());
        ASSERT_EQ(escape_controls(text), expected) << "at " << at << " of " << length;
        ASSERT_TRUE(has_control_chars(text));
        std::string appended = "kept:";
        append_escaping_controls(appended, text);
        ASSERT_EQ(appended, "kept:" + expected);
      }
    }
  }
}

// The quoting form: each run between quotes and backslashes escaped as
// escape_controls escapes it, each quote and backslash after a backslash.
std::string quoted_by_runs(std::string_view text) {
  std::string out;
  std::size_t run = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '"' && text[i] != '\\') continue;
    out += escape_controls(text.substr(run, i - run));
    if (i < text.size()) {
      out += '\\';
      out += text[i];
    }
    run = i + 1;
  }
  return out;
}

TEST(TextEscape, QuotesAndBackslashesAreWrittenAfterABackslash) {
  std::vector<std::string> texts{"",        "\"",          "\\",          "a\"b\\c\n\"",    "\xE2\x80\"x",
                                 "\xC2\"",  "\"\u202E\"", "\\\x1b[1m", "say \"\xC2\x9B\"", "\xD0\x9F\"\xD1\x80"};
  for (const char* piece : {"\n", "\x7f", "\xC2\x85", "\u202E", "\u061C", "\"", "\\", "\xC2", "\xE2\x80"}) {
    for (std::size_t length = 0; length <= 18; ++length) {
      for (std::size_t at = 0; at <= length; at += 3) {
        std::string text(length, 'y');
        if (length > 4) text[length / 2] = '"';
        text.insert(at, piece);
        texts.push_back(text);
      }
    }
  }
  for (const std::string& text : texts) {
    std::string out = "kept:";
    append_escaping_controls_and_quotes(out, text);
    ASSERT_EQ(out, "kept:" + quoted_by_runs(text)) << quoted_by_runs(text);
  }
}

}  // namespace
}  // namespace tessary::base
