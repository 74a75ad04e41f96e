/*
 * Checks the ways in which secrets are replaced by three asterisks before a text is shown or
 * logged. Where the secret is unknown, the key name or a Bearer prefix gives it away, in a parsed
 * JSON tree as well as in raw text. Where it is known, its own text is searched for in plain and
 * escaped forms, within one line or across the breaks of a stream. Scopes register known secrets
 * in shared state for as long as they live, so the scope tests rely on nothing being held when
 * they start.
 */
#include "core/secret_mask.hpp"

#include <gtest/gtest.h>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"

namespace {

// Case, underscores and hyphens do not count, so accessToken, access_token and ACCESS-TOKEN are
// one name. The whole name has to match: tokens and passwordHint merely contain a secret name and
// stay visible.
TEST(SecretKeys, NamesInAnyCaseAndSeparatorForm) {
  for (const char* key : {"password", "Password", "confirmPassword", "confirm_password", "token", "accessToken",
                          "access_token", "ACCESS-TOKEN", "refreshToken", "refresh_token", "totpCode", "totp_code",
                          "jwt", "JWT", "id_token", "idToken"}) {
    EXPECT_TRUE(tessary::core::is_secret_key(key)) << key;
  }
  for (const char* key : {"login", "expiresAtUnix", "tokens", "passwordHint", "uuid", "jwts", "id", ""}) {
    EXPECT_FALSE(tessary::core::is_secret_key(key)) << key;
  }
}

// The key alone decides, so null, numbers, booleans and whole objects are replaced by the same
// string, and {"x":1} under token disappears entirely. The words in the list stay because they are
// values, not keys. The expected members stand in byte order, the order in which the tree keeps
// them.
TEST(MaskSecrets, AtAnyDepthWhateverTheValue) {
  auto value = tessary::json::parse(R"({
    "accessToken": "a1", "login": "player", "expiresAtUnix": 5, "refresh_token": null,
    "user": {"profile": [{"password": "p1"}, {"nested": {"totpCode": 123456}}], "token": {"x": 1}},
    "list": ["password", "token"], "jwt": "eyJ.x.y", "id_token": false
  })");
  ASSERT_TRUE(value);
  EXPECT_EQ(tessary::json::to_compact(tessary::core::mask_secrets(std::move(*value))),
            R"({"accessToken":"***","expiresAtUnix":5,"id_token":"***","jwt":"***","list":["password","token"],)"
            R"("login":"player","refresh_token":"***",)"
            R"("user":{"profile":[{"password":"***"},{"nested":{"totpCode":"***"}}],"token":"***"}})");
}

// Within a tree a string is hidden when it begins with Bearer and something follows. The bare word
// and a text with Bearer in the middle stay; the raw-text masking tested below does find it in
// mid-sentence.
TEST(MaskSecrets, BearerTextsUnderAnyKey) {
  auto value = tessary::json::parse(R"({"auth": "Bearer abc", "list": ["Bearer x", "Bearer", "a Bearer b"]})");
  ASSERT_TRUE(value);
  EXPECT_EQ(tessary::json::to_compact(tessary::core::mask_secrets(std::move(*value))),
            R"({"auth":"***","list":["***","Bearer","a Bearer b"]})");
}

struct TextCase {
  const char* name;
  std::string body;
  std::string masked;
};

class MaskSecretsInText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MaskSecretsInText, HidesEverySecretValue) {
  EXPECT_EQ(tessary::core::mask_secrets_in_text(GetParam().body), GetParam().masked);
}

// A body that parses as JSON is masked as a tree and written compactly, so [1, "a"] loses its
// space even without a secret. Anything else is masked in place and keeps its spacing: in the
// cut-off JSON the open string "de becomes "*** with no closing quote added. In plain text a name
// needs = or : after it, so "wrong password or token" is left alone. A value ends at a separator
// such as & or a comma, which keeps the next pair readable.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MaskSecretsInText,
    ::testing::Values(TextCase{"json_body", R"({ "token": "t-1", "user": { "password": "p" } })",
                               R"({"token":"***","user":{"password":"***"}})"},
                      TextCase{"json_without_secrets", R"([1, "a"])", R"([1,"a"])"},
                      TextCase{"cut_off_json", R"({"accessToken": "abc", "refreshToken": "de)",
                               R"({"accessToken": "***", "refreshToken": "***)"},
                      TextCase{"escaped_quote", R"({"password": "a\"b", "x": 1)", R"({"password": "***", "x": 1)"},
                      TextCase{"form", "login=me&password=hunter2&totp_code=111222",
                               "login=me&password=***&totp_code=***"},
                      TextCase{"colon_pairs", "token: abc, other: 1", "token: ***, other: 1"},
                      TextCase{"prose_untouched", "wrong password or token", "wrong password or token"},
                      TextCase{"longer_word_untouched", "tokens=5 passwordHint=x", "tokens=5 passwordHint=x"},
                      TextCase{"bearer_in_prose", "header Authorization: Bearer abc.def, next",
                               "header Authorization: Bearer ***, next"},
                      TextCase{"bearer_in_cut_off_json", R"({"h": "Bearer abc", "x)", R"({"h": "Bearer ***", "x)"},
                      TextCase{"jwt_pair", "jwt=eyJ.x&id_token=abc", "jwt=***&id_token=***"},
                      TextCase{"empty", "", ""}),
    tessary::testing::CaseName{});

}  // namespace

namespace {

// --- secrets by their text

struct SecretTextCase {
  std::string name;
  std::string line;
  // The secret in its plain form, while the line may hold it escaped or percent-encoded.
  std::string secret;
  std::string masked;
};

class MaskSecretText : public ::testing::TestWithParam<SecretTextCase> {};

TEST_P(MaskSecretText, HidesEveryFormOfTheSecret) {
  EXPECT_EQ(tessary::core::mask_secret_text(GetParam().line, GetParam().secret), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MaskSecretText,
    ::testing::Values(SecretTextCase{"under_another_member", R"({"echo":"hunter2","ok":false})", "hunter2",
                                     R"({"echo":"***","ok":false})"},
                      SecretTextCase{"inside_a_longer_text", R"({"message":"wrong password hunter2 for player"})",
                                     "hunter2", R"({"message":"wrong password *** for player"})"},
                      SecretTextCase{"every_occurrence", "hunter2hunter2 hunter2", "hunter2", "****** ***"},
                      SecretTextCase{"percent_encoded", "login=me&p=a%2Fb%2Bc%3D&x=1", "a/b+c=", "login=me&p=***&x=1"},
                      SecretTextCase{"percent_encoded_lower_case", "p=a%2fb%2bc%3d", "a/b+c=", "p=***"},
                      SecretTextCase{"every_byte_percent_encoded", "p=%68%75%6E%74%65%72%32.", "hunter2", "p=***."},
                      SecretTextCase{"json_escaped_quote_and_backslash", R"({"m":"bad pa\"ss\\word"})", "pa\"ss\\word",
                                     R"({"m":"bad ***"})"},
                      SecretTextCase{"json_escaped_control", R"({"m":"a\u001bb and a\nb"})",
                                     "a\x1b"
                                     "b",
                                     R"({"m":"*** and a\nb"})"},
                      SecretTextCase{"log_escaped_control", "x=a\\u{1b}b",
                                     "a\x1b"
                                     "b",
                                     "x=***"},
                      SecretTextCase{"a_start_alone_stays", "hunte hunter", "hunter2", "hunte hunter"},
                      SecretTextCase{"other_case_stays", "HUNTER2", "hunter2", "HUNTER2"},
                      SecretTextCase{"no_secret", "hunter2", "", "hunter2"}),
    tessary::testing::CaseName{});

// While a scope lives, its secrets are masked by the log's own masking; a
// secret two scopes hold stays masked until both have ended.
TEST(SecretTextScope, HoldsItsSecretsForTheLog) {
  // The masking edits its argument in place; taking the line by value lets the same literal be
  // tried again in each state.
  auto masked = [](std::string line) {
    tessary::core::mask_scoped_secrets(line);
    return line;
  };
  EXPECT_FALSE(tessary::core::secret_texts_held());
  EXPECT_EQ(masked("a hunter2 b s3cr3t"), "a hunter2 b s3cr3t");
  {
    // The empty entry among the secrets must have no effect on the masked line.
    const tessary::core::SecretTextScope outer(std::vector<std::string>{"hunter2", "", "s3cr3t"});
    EXPECT_TRUE(tessary::core::secret_texts_held());
    {
      const tessary::core::SecretTextScope inner("hunter2");
      EXPECT_EQ(masked("a hunter2 b s3cr3t"), "a *** b ***");
    }
    // The inner scope has ended, but the outer one still holds hunter2. Ending a scope may
    // therefore give up its own hold and not the text as such.
    EXPECT_EQ(masked("a hunter2 b s3cr3t"), "a *** b ***");
  }
  EXPECT_FALSE(tessary::core::secret_texts_held());
  EXPECT_EQ(masked("a hunter2 b s3cr3t"), "a hunter2 b s3cr3t");
}

// A secret that holds another is masked whole.
TEST(SecretTextScope, ALongerSecretIsMaskedBeforeAShorterOneInsideIt) {
  // The shorter secret is listed first on purpose. Masked in that order, xxabcdxx would turn into
  // xx***xx and show its ends.
  const tessary::core::SecretTextScope scope(std::vector<std::string>{"abcd", "xxabcdxx"});
  std::string line = "1 xxabcdxx 2 abcd";
  tessary::core::mask_scoped_secrets(line);
  EXPECT_EQ(line, "1 *** 2 ***");
}

// A text too short to be told from parts of ordinary words is not looked for.
TEST(SecretTextScope, AShortTextIsNotLookedFor) {
  // If "api" were searched for, the log's own tag [launcher.api] would be damaged. Texts this
  // short are dropped on entry, so the scope counts as holding nothing.
  const tessary::core::SecretTextScope scope(std::vector<std::string>{"api", "p"});
  EXPECT_FALSE(tessary::core::secret_texts_held());
  std::string line = "[launcher.api] login start";
  tessary::core::mask_scoped_secrets(line);
  EXPECT_EQ(line, "[launcher.api] login start");
}

// --- a secret in a stream of lines

struct StreamCase {
  std::string name;
  std::vector<std::string> lines;
  std::string secret;
  // The lines as they come out, in order and equal in number to those fed in, since a secret that
  // spans a break is masked in each line it touches.
  std::vector<std::string> shown;
};

class SecretLines : public ::testing::TestWithParam<StreamCase> {};

// A line that ends with the start of the secret cannot be judged until more input arrives:
// "session=abc" is masked if "def" follows and shown as it is if "xyz" does.
TEST_P(SecretLines, AreMaskedAcrossTheirBreaks) {
  tessary::core::SecretLineMask mask(GetParam().secret);
  std::vector<std::string> shown;
  const auto out = [&shown](std::string_view line) { shown.emplace_back(line); };
  for (const std::string& line : GetParam().lines) mask.line(line, out);
  // Releases what is still undecided at the end of the stream. Without it a last line such as
  // "id=abc" would not come out.
  mask.finish(out);
  EXPECT_EQ(shown, GetParam().shown);
}

// For the secret abcdef, the lines "x ab", "cd" and "ef y" become "x ***", "***" and "*** y". An
// empty line in between does not break the match and is passed on empty. One line can both finish
// an occurrence and start the next, as "abcdef ab" does.
INSTANTIATE_TEST_SUITE_P(
    Streams, SecretLines,
    ::testing::Values(
        StreamCase{"whole_in_one_line", {"a tok-9 b", "c"}, "tok-9", {"a *** b", "c"}},
        StreamCase{"split_over_two_lines", {"session=abc", "def rest"}, "abcdef", {"session=***", "*** rest"}},
        StreamCase{"split_over_three_lines", {"x ab", "cd", "ef y"}, "abcdef", {"x ***", "***", "*** y"}},
        StreamCase{"percent_encoded_and_split", {"t=a%2", "Fb%2Bc%3D&n=1"}, "a/b+c=", {"t=***", "***&n=1"}},
        StreamCase{"a_start_that_goes_another_way", {"abc", "xyz", "abcdef"}, "abcdef", {"abc", "xyz", "***"}},
        StreamCase{"a_start_at_the_end_of_the_stream", {"one", "id=abc"}, "abcdef", {"one", "id=abc"}},
        StreamCase{"empty_lines_between", {"ab", "", "cdef"}, "abcdef", {"***", "", "***"}},
        StreamCase{"no_secret", {"abc", "def"}, "", {"abc", "def"}},
        StreamCase{"a_second_occurrence_after_a_start", {"abcdef ab", "cdef"}, "abcdef", {"*** ***", "***"}}),
    tessary::testing::CaseName{});

// A line past the game's cap comes in pieces; a token at the cut between two
// pieces is masked in both.
TEST(SecretLines, ATokenAtThePiecesCutIsMaskedInBoth) {
  constexpr std::size_t kCap = 64;
  const std::string token = "tok-0123456789";
  // With 59 filler characters the first piece of 64 ends after "tok-0", and the second starts with
  // "123456789". Neither piece holds the whole token.
  const std::string line = std::string(kCap - 5, 'x') + token + " end";
  tessary::core::SecretLineMask mask(token);
  std::vector<std::string> shown;
  const auto out = [&shown](std::string_view piece) { shown.emplace_back(piece); };
  // The pieces as the game's line splitter cuts them.
  for (std::size_t at = 0; at < line.size(); at += kCap) mask.line(std::string_view(line).substr(at, kCap), out);
  mask.finish(out);
  EXPECT_EQ(shown, (std::vector<std::string>{std::string(kCap - 5, 'x') + "***", "*** end"}));
}

}  // namespace
