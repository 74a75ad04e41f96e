// The rules that every record follows, shown on a few records: member matching,
// the array form, strict kinds, the failure texts with and without position,
// the command-argument texts and the output forms.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/account_records.hpp"
#include "model/command_args.hpp"
#include "model/settings_record.hpp"
#include "support/scoped_env.hpp"
#include "support/record_cases.hpp"

namespace tessary {
namespace {

using model::AuthPayload;
using model::AuthSession;
using model::GmlCredentials;
using model::UserProfile;
using testing::Fails;
using testing::WritesBack;

// The compact output for token "t" and expiry 5. Optional members are written as null even when
// the input left them out, so inputs spelled in different ways can share this one expectation.
constexpr const char* kSessionT5 = R"({"accessToken":"t","refreshToken":null,"expiresAtUnix":5,"login":null})";

// Runs one table through both readers, the one over a parsed value and the one over raw text. The
// last column of a row is the position that the text reader adds to the message; it is empty for
// rows that succeed. A behaviour belongs here when the two readers agree apart from that position,
// otherwise in one of the two tests that follow.
TEST(RecordConventions, ReadsAlikeInBothForms) {
  // Columns count from 1 and name the last character read: in ["tok",null,600] the closing bracket
  // is character 16, so the short array fails there. An array or object in place of a text is
  // refused before its bracket is consumed, so the column is that of the character before it, 15
  // for the colon or 16 with a space after it. Integers that fit 64 unsigned bits stay integers,
  // so 2^63 is an invalid value for i64; 2^64 no longer fits, becomes a float and is an invalid
  // type.
  testing::run_both_forms_cases<AuthSession>({
      {"a key that names no field is skipped",
       R"({"accessToken":"t","extra":{"nested":[1,{"x":null}]},"expiresAtUnix":5})", WritesBack{kSessionT5}, ""},
      {"keys are case-sensitive", R"({"AccessToken":"x","accessToken":"t","expiresAtUnix":5})", WritesBack{kSessionT5},
       ""},
      {"a key is compared after its escapes are decoded", R"({"access\u0054oken":"t","expiresAtUnix":5})",
       WritesBack{kSessionT5}, ""},
      {"optional members given as null", R"({"accessToken":"t","refreshToken":null,"expiresAtUnix":5,"login":null})",
       WritesBack{kSessionT5}, ""},
      {"array form with every element", R"(["tok",null,600,null])",
       WritesBack{R"({"accessToken":"tok","refreshToken":null,"expiresAtUnix":600,"login":null})"}, ""},
      {"array form one element short", R"(["tok",null,600])",
       Fails{"invalid length 3, expected struct AuthSession with 4 elements"}, "line 1 column 16"},
      {"array form empty", "[]", Fails{"invalid length 0, expected struct AuthSession with 4 elements"},
       "line 1 column 2"},
      {"array form element of the wrong kind", R"(["tok","r","600",null])",
       Fails{R"(invalid type: string "600", expected i64)"}, "line 1 column 16"},
      {"array form null for a required field", "[null,null,1,null]", Fails{"invalid type: null, expected a string"},
       "line 1 column 5"},
      {"empty object", "{}", Fails{"missing field `accessToken`"}, "line 1 column 2"},
      {"the first missing field in declaration order", R"({"login":"l"})", Fails{"missing field `accessToken`"},
       "line 1 column 13"},
      {"a later required field missing", R"({"accessToken":"t"})", Fails{"missing field `expiresAtUnix`"},
       "line 1 column 19"},
      {"a wrong member is reported before a missing one", R"({"login":5})",
       Fails{"invalid type: integer `5`, expected a string"}, "line 1 column 10"},
      {"i64 given 5.0", R"({"accessToken":"t","expiresAtUnix":5.0})",
       Fails{"invalid type: floating point `5.0`, expected i64"}, "line 1 column 38"},
      {"i64 given an exponent", R"({"accessToken":"t","expiresAtUnix":1e3})",
       Fails{"invalid type: floating point `1000.0`, expected i64"}, "line 1 column 38"},
      {"i64 given 2^63", R"({"accessToken":"t","expiresAtUnix":9223372036854775808})",
       Fails{"invalid value: integer `9223372036854775808`, expected i64"}, "line 1 column 54"},
      {"i64 given 2^64", R"({"accessToken":"t","expiresAtUnix":18446744073709551616})",
       Fails{"invalid type: floating point `1.8446744073709552e19`, expected i64"}, "line 1 column 55"},
      {"i64 given the string 5", R"({"accessToken":"t","expiresAtUnix":"5"})",
       Fails{R"(invalid type: string "5", expected i64)"}, "line 1 column 38"},
      {"i64 given a boolean", R"({"accessToken":"t","expiresAtUnix":true})",
       Fails{"invalid type: boolean `true`, expected i64"}, "line 1 column 39"},
      {"i64 given null", R"({"accessToken":"t","expiresAtUnix":null})", Fails{"invalid type: null, expected i64"},
       "line 1 column 39"},
      {"i64 at its lower bound", R"({"accessToken":"t","expiresAtUnix":-9223372036854775808})",
       WritesBack{R"({"accessToken":"t","refreshToken":null,"expiresAtUnix":-9223372036854775808,"login":null})"}, ""},
      {"required text given null", R"({"accessToken":null,"expiresAtUnix":1})",
       Fails{"invalid type: null, expected a string"}, "line 1 column 19"},
      {"optional text given a number", R"({"accessToken":"t","expiresAtUnix":1,"login":5})",
       Fails{"invalid type: integer `5`, expected a string"}, "line 1 column 46"},
      {"text given an array", R"({"accessToken":["t"],"expiresAtUnix":1})",
       Fails{"invalid type: sequence, expected a string"}, "line 1 column 15"},
      {"text given an object after white space", R"({"accessToken": {"t":1},"expiresAtUnix":1})",
       Fails{"invalid type: map, expected a string"}, "line 1 column 16"},
      {"a number where the record stands", "5", Fails{"invalid type: integer `5`, expected struct AuthSession"},
       "line 1 column 1"},
      {"a negative number where the record stands", "-7",
       Fails{"invalid type: integer `-7`, expected struct AuthSession"}, "line 1 column 2"},
      {"a float where the record stands", "2.5",
       Fails{"invalid type: floating point `2.5`, expected struct AuthSession"}, "line 1 column 3"},
      {"a string where the record stands", R"("session")",
       Fails{R"(invalid type: string "session", expected struct AuthSession)"}, "line 1 column 9"},
      {"null where the record stands", "null", Fails{"invalid type: null, expected struct AuthSession"},
       "line 1 column 4"},
      {"a boolean where the record stands", "true", Fails{"invalid type: boolean `true`, expected struct AuthSession"},
       "line 1 column 4"},
      {"a failure on a later line", "{\n  \"accessToken\": \"t\",\n  \"expiresAtUnix\": \"soon\"\n}",
       Fails{R"(invalid type: string "soon", expected i64)"}, "line 3 column 25"},
      {"a missing field after a closing brace on its own line", "{\n  \"accessToken\": \"t\"\n}",
       Fails{"missing field `expiresAtUnix`"}, "line 3 column 1"},
  });
}

// Here the JSON has already been parsed into a tree, which keeps one value per key and orders the
// keys by bytes. A repeated key is therefore gone before the record is read, and the last value
// has won.
TEST(RecordConventions, ValueFormParticulars) {
  // With two wrong members the text order is lost: "accessToken" sorts before "login", so its
  // boolean is reported although login came first. The tree also knows the whole array length,
  // which is why a fifth element is reported as length 5.
  testing::run_value_cases<AuthSession>({
      {"a repeated key keeps its last value", R"({"accessToken":"t","expiresAtUnix":5,"login":"x","login":"y"})",
       WritesBack{R"({"accessToken":"t","refreshToken":null,"expiresAtUnix":5,"login":"y"})"}},
      {"one element too many", R"(["tok",null,600,null,1])",
       Fails{"invalid length 5, expected fewer elements in array"}},
      {"of two wrong members the first in byte order of the keys",
       R"({"login":5,"accessToken":true,"expiresAtUnix":1})", Fails{"invalid type: boolean `true`, expected a string"}},
  });
}

// The text reader takes members as they come and so sees what a parsed tree hides: repeated keys,
// the order of the members and what follows the document.
TEST(RecordConventions, TextFormParticulars) {
  testing::run_text_cases<AuthSession>({
      {"a repeated key", R"({"accessToken":"t","expiresAtUnix":5,"login":"x","login":"y"})",
       Fails{"duplicate field `login` at line 1 column 56"}},
      {"a repeated key whose first value was null",
       R"({"login":null,"accessToken":"a","expiresAtUnix":1,"login":null})",
       Fails{"duplicate field `login` at line 1 column 57"}},
      {"a repeated key that names no field", R"({"x":1,"x":2,"accessToken":"t","expiresAtUnix":5})",
       WritesBack{kSessionT5}},
      {"one element too many", R"(["tok",null,600,null,1])", Fails{"trailing characters at line 1 column 22"}},
      {"a comma before the closing bracket", R"(["tok",null,600,null,])", Fails{"trailing comma at line 1 column 22"}},
      {"of two wrong members the first in the text", R"({"login":5,"accessToken":true,"expiresAtUnix":1})",
       Fails{"invalid type: integer `5`, expected a string at line 1 column 10"}},
      {"a skipped value must be well-formed", R"({"extra":tru,"accessToken":"t","expiresAtUnix":5})",
       Fails{"expected ident at line 1 column 13"}},
      {"empty text", "", Fails{"EOF while parsing a value at line 1 column 0"}},
      {"only white space", "  \n", Fails{"EOF while parsing a value at line 2 column 0"}},
      {"white space around the document", " \r\n\t{\"accessToken\":\"t\",\"expiresAtUnix\":5}\n\t \r\n",
       WritesBack{kSessionT5}},
      {"text after the document", R"({"accessToken":"t","expiresAtUnix":5} x)",
       Fails{"trailing characters at line 1 column 39"}},
      {"a byte-order mark is not skipped", "\xEF\xBB\xBF{\"accessToken\":\"t\",\"expiresAtUnix\":5}",
       Fails{"expected value at line 1 column 1"}},
  });
}

// This record can be read from text but not from a parsed value, as the last test of this file
// asserts, so it has a text table alone.
TEST(RecordConventions, FileRecordFailuresCarryThePosition) {
  // Expected for both the object and the array form, which shows that the two decode to the same
  // record.
  const GmlCredentials lp{"l", "p"};
  // A repeated key is refused even when both values are equal, because the check is on the key and
  // not on its value. The column restarts after a line break: in the third line the second "login"
  // follows two spaces and ends at column 9.
  testing::run_text_cases<GmlCredentials>({
      {"both fields", R"({"login":"l","password":"p"})", lp},
      {"empty object", "{}", Fails{"missing field `login` at line 1 column 2"}},
      {"only the login", R"({"login":"l"})", Fails{"missing field `password` at line 1 column 13"}},
      {"only the password", R"({"password":"p"})", Fails{"missing field `login` at line 1 column 16"}},
      {"a key repeated with the same value", "{\n  \"login\": \"l\",\n  \"login\": \"l\",\n  \"password\": \"p\"\n}",
       Fails{"duplicate field `login` at line 3 column 9"}},
      {"null for a required text", R"({"login":null,"password":"p"})",
       Fails{"invalid type: null, expected a string at line 1 column 13"}},
      {"array form", R"(["l","p"])", lp},
      {"array form one short", R"(["l"])",
       Fails{"invalid length 1, expected struct GmlCredentials with 2 elements at line 1 column 5"}},
      {"array form one too many", R"(["l","p","x"])", Fails{"trailing characters at line 1 column 10"}},
  });
}

// There is no coercion to a boolean: null does not become false and 1 does not become true. This
// record is read from values alone, so the messages carry no position.
TEST(RecordConventions, NullForARequiredBoolean) {
  testing::run_value_cases<AuthPayload>({
      {"null remember", R"({"login":"l","password":"p","remember":null})",
       Fails{"invalid type: null, expected a boolean"}},
      {"1 is not a boolean", R"({"login":"l","password":"p","remember":1})",
       Fails{"invalid type: integer `1`, expected a boolean"}},
  });
}

// The valid range is 0 to 4294967295. A whole number outside it, such as -1 or 4294967296, has the
// right kind and is reported as an invalid value, while 5.0 is a float and so an invalid type even
// though it has no fraction.
TEST(RecordConventions, UnsignedIntegerBounds) {
  // Fixes the home folder to a known path while the cases run, so the settings do not depend on
  // the machine. It has to stay in scope until the table is done.
  testing::ScopedKnownFolders folders(std::filesystem::path("/home/player"), std::nullopt);
  testing::run_both_forms_cases<model::LauncherSettings>({
      {"u32 given -1", R"({"ramMb":-1})", Fails{"invalid value: integer `-1`, expected u32"}, "line 1 column 11"},
      {"u32 given 2^32", R"({"ramMb":4294967296})", Fails{"invalid value: integer `4294967296`, expected u32"},
       "line 1 column 19"},
      {"u32 given 5.0", R"({"ramMb":5.0})", Fails{"invalid type: floating point `5.0`, expected u32"},
       "line 1 column 12"},
  });
}

// Unlike the integer fields, which refuse 5.0, a float field takes whole numbers too. They are
// written back as floats, so 7 returns as 7.0 and -3 as -3.0. A string of digits is still refused.
TEST(RecordConventions, FloatsAcceptAnyNumber) {
  // Takes the money as text rather than as a number, so that the exact spelling, 7.0 as against 7,
  // is part of the expectation.
  auto with_money = [](const char* money) {
    return std::string(R"({"id":null,"uuid":null,"nickname":null,"email":null,"roleId":null,)") +
           R"("roleName":null,"roleColor":null,"money":)" + money + R"(,"donateRoles":null})";
  };
  testing::run_both_forms_cases<UserProfile>({
      {"an integer", R"({"money":7})", WritesBack{with_money("7.0")}, ""},
      {"a fraction", R"({"money":7.25})", WritesBack{with_money("7.25")}, ""},
      {"a negative integer", R"({"money":-3})", WritesBack{with_money("-3.0")}, ""},
      {"null", R"({"money":null})", WritesBack{with_money("null")}, ""},
      {"a string of digits", R"({"money":"7"})", Fails{R"(invalid type: string "7", expected f64)"},
       "line 1 column 12"},
      {"a boolean", R"({"money":true})", Fails{"invalid type: boolean `true`, expected f64"}, "line 1 column 13"},
  });
}

// JSON has no spelling for NaN or the infinities, so the compact text, the pretty text and the
// value tree must each fall back to null. The loop covers both signs of infinity as well as NaN.
TEST(RecordConventions, NonFiniteFloatsAreWrittenAsNull) {
  for (const double money : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(money);
    UserProfile profile;
    profile.money = money;
    EXPECT_EQ(json::to_compact_text(profile),
              R"({"id":null,"uuid":null,"nickname":null,"email":null,"roleId":null,"roleName":null,)"
              R"("roleColor":null,"money":null,"donateRoles":null})");
    // The line breaks, indent and comma in the pattern tie the match to the whole line of this
    // member.
    EXPECT_NE(json::to_pretty_text(profile).find("\n  \"money\": null,\n"), std::string::npos);
    const json::Value value = json::to_value(profile);
    // The member must be present and hold null, not be left out of the tree. The assertion also
    // guards the dereference below.
    ASSERT_NE(value.get("money"), nullptr);
    EXPECT_TRUE(value.get("money")->is_null());
  }
}

// An empty list closes on the line of its key, with no line break between the brackets.
TEST(RecordConventions, PrettyFormWritesAnEmptyListOnItsKeysLine) {
  UserProfile profile;
  // An engaged optional that holds an empty list is not the same as an empty optional: the first
  // is written as [], the second as null like the members above it.
  profile.donate_roles.emplace();
  EXPECT_EQ(json::to_pretty_text(profile),
            "{\n"
            "  \"id\": null,\n"
            "  \"uuid\": null,\n"
            "  \"nickname\": null,\n"
            "  \"email\": null,\n"
            "  \"roleId\": null,\n"
            "  \"roleName\": null,\n"
            "  \"roleColor\": null,\n"
            "  \"money\": null,\n"
            "  \"donateRoles\": []\n"
            "}");
}

// One command call: the arguments as JSON text and the outcome expected from decoding them.
struct ArgCase {
  std::string name;
  std::string args;
  // The exact rejection, or empty when the argument decodes.
  std::string error;
};

// A rejection starts with the argument and the command name, then gives the reason. Arguments that
// are not an object, such as an array around a valid record, count as lacking the key. A key that
// is present with null is not missing: the null goes to the record reader, which refuses it by
// type.
TEST(RecordConventions, CommandArgumentTexts) {
  const std::vector<ArgCase> cases{
      {"no arguments", "{}", "invalid args `payload` for command `login`: command login missing required key payload"},
      {"arguments not an object", R"([{"login":"l","password":"p","remember":true}])",
       "invalid args `payload` for command `login`: command login missing required key payload"},
      {"the key is case-sensitive", R"({"Payload":{"login":"l","password":"p","remember":true}})",
       "invalid args `payload` for command `login`: command login missing required key payload"},
      {"a boolean where the record stands", R"({"payload":true})",
       "invalid args `payload` for command `login`: invalid type: boolean `true`, expected struct AuthPayload"},
      {"null where the record stands", R"({"payload":null})",
       "invalid args `payload` for command `login`: invalid type: null, expected struct AuthPayload"},
      {"a missing field", R"({"payload":{"login":"l","password":"p"}})",
       "invalid args `payload` for command `login`: missing field `remember`"},
      {"members that no argument uses are ignored",
       R"({"payload":{"login":"l","password":"p","remember":true},"unused":1})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = model::decode_arg<AuthPayload>("login", testing::parse_value(c.args), "payload");
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << decoded.error().message();
      // The last field is an optional member that the arguments leave out, so it must come back
      // empty rather than cause a rejection.
      EXPECT_EQ(*decoded, (AuthPayload{"l", "p", true, std::nullopt}));
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message(), c.error);
    }
  }
}

// For an optional argument a missing key and an explicit null mean the same, an empty value. A
// value of the wrong kind is still an error and is not quietly turned into an empty one.
TEST(RecordConventions, OptionalCommandArguments) {
  // An empty error selects the success branch; the value of a rejected case is not compared.
  struct Case {
    std::string name;
    std::string args;
    std::optional<std::string> value;
    std::string error;
  };
  const std::vector<Case> cases{
      {"missing key", "{}", std::nullopt, ""},
      {"null", R"({"path":null})", std::nullopt, ""},
      {"a value", R"({"path":"x"})", "x", ""},
      {"a wrong kind", R"({"path":5})", std::nullopt,
       "invalid args `path` for command `open`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = model::decode_optional_arg<std::string>("open", testing::parse_value(c.args), "path");
    if (c.error.empty()) {
      ASSERT_TRUE(decoded) << decoded.error().message();
      EXPECT_EQ(*decoded, c.value);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message(), c.error);
    }
  }
  // The same null that the optional form accepts is refused here, and the text names the expected
  // kind instead of speaking of a missing key.
  auto required = model::decode_arg<std::string>("open", testing::parse_value(R"({"path":null})"), "path");
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().message(),
            "invalid args `path` for command `open`: invalid type: null, expected a string");
}

// These checks run at compile time, so a mismatch stops the build. They compare the full set of
// flags for equality: granting a record one more operation breaks them just as removing one does.
TEST(RecordConventions, OnlyTheListedOperationsCanBeCalled) {
  // The login payload can be read from a command's parsed arguments but has no way to be written
  // out, which keeps its password out of generated JSON.
  static_assert(testing::offered_ops<AuthPayload>() == json::kFromValue);
  // The credentials are read from text and written in the pretty form; a compact form or a value
  // tree is not offered.
  static_assert(testing::offered_ops<GmlCredentials>() == (json::kFromText | json::kWritePretty));
  // Lists and plain kinds offer every operation.
  static_assert(testing::offered_ops<std::vector<std::string>>() ==
                (json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty | json::kToValue));
}

}  // namespace
}  // namespace tessary
