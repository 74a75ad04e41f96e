#include "core/secret_mask.hpp"

#include <gtest/gtest.h>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"

namespace {

TEST(SecretKeys, NamesInAnyCaseAndSeparatorForm) {
  for (const char* key : {"password", "Password", "confirmPassword", "confirm_password", "token", "accessToken",
                          "access_token", "ACCESS-TOKEN", "refreshToken", "refresh_token", "totpCode", "totp_code"}) {
    EXPECT_TRUE(tessary::core::is_secret_key(key)) << key;
  }
  for (const char* key : {"login", "expiresAtUnix", "tokens", "passwordHint", "uuid", ""}) {
    EXPECT_FALSE(tessary::core::is_secret_key(key)) << key;
  }
}

TEST(MaskSecrets, AtAnyDepthWhateverTheValue) {
  auto value = tessary::json::parse(R"({
    "accessToken": "a1", "login": "player", "expiresAtUnix": 5, "refresh_token": null,
    "user": {"profile": [{"password": "p1"}, {"nested": {"totpCode": 123456}}], "token": {"x": 1}},
    "list": ["password", "token"]
  })");
  ASSERT_TRUE(value);
  EXPECT_EQ(
      tessary::json::to_compact(tessary::core::mask_secrets(std::move(*value))),
      R"({"accessToken":"***","expiresAtUnix":5,"list":["password","token"],"login":"player",)"
      R"("refresh_token":null,"user":{"profile":[{"password":"***"},{"nested":{"totpCode":"***"}}],"token":"***"}})");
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
                      TextCase{"empty", "", ""}),
    tessary::testing::CaseName{});

}  // namespace
