#include "core/secret_mask.hpp"

#include <gtest/gtest.h>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"

namespace {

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
