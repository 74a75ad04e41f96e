// The launcher settings record: per-key defaults, the default record and the
// record's JSON forms. The default game directory is the settings store's
// (settings_store_test.cpp).

#include "model/settings_record.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/json_text_reader.hpp"
#include "model/launch_records.hpp"
#include "support/record_cases.hpp"

namespace tessary {
namespace {

using model::LauncherSettings;
using testing::Fails;
using testing::Members;
using testing::WritesBack;

// The per-key defaults, with the values of `set` in their place.
std::string settings_text(const Members& set) {
  // The values are raw JSON, so strings carry their own quotes. The order of the rows is the order
  // in which the record writes its keys, and it matters because the results are compared as text.
  Members all{{"language", R"("ru")"},
              {"gameDirectory", R"(".tessary")"},
              {"javaPath", R"("javaw.exe")"},
              {"ramMb", "4096"},
              {"autoRam", "false"},
              {"theme", R"("tessary-dark")"},
              {"hideLauncherOnGameStart", "false"},
              {"closeToTray", "false"},
              {"debugConsoleEnabled", "false"}};
  // Replaces values in place and keeps the order. A key in `set` that matches no row is dropped
  // without notice, so a misspelt one leaves the default standing.
  for (auto& [key, value] : all) {
    for (const auto& [k, v] : set) {
      if (k == key) value = v;
    }
  }
  std::vector<std::string_view> keys;
  for (const auto& member : all) keys.push_back(member.first);
  return testing::compact_object(keys, all);
}

// Expects a successful read whose record, written again, gives the defaults with these values in
// place.
WritesBack settings(const Members& set) { return WritesBack{settings_text(set)}; }

class SettingsRecord : public ::testing::Test {};

// The whole set is compared, so an operation added to the record fails here as well as one taken
// away.
TEST_F(SettingsRecord, OffersTheOperationsOfItsPart) {
  EXPECT_EQ(testing::offered_ops<LauncherSettings>(),
            json::kFromValue | json::kFromText | json::kWriteCompact | json::kWritePretty);
}

TEST_F(SettingsRecord, ReadsAlikeInBothForms) {
  // Serves as both input and expected output, so it has to stay compact and in the written key
  // order. Its values differ from the defaults, which shows up a key that is not read.
  constexpr const char* every_key =
      R"({"language":"","gameDirectory":"  D:\\Games\\ ","javaPath":"/usr/bin/java","ramMb":1,"autoRam":true,)"
      R"("theme":"light","hideLauncherOnGameStart":true,"closeToTray":true,"debugConsoleEnabled":true})";
  // The last field of a row is the error's position, empty where the read succeeds. It points at
  // the final character of the offending value: in `{"ramMb":4294967296}` the digits fill columns
  // 10 to 19, so column 19 is reported. An array gives the values by position in key order, and
  // elements left out take their defaults. In the array of nine, closeToTray is not listed because
  // its element, false, equals the default.
  testing::run_both_forms_cases<LauncherSettings>({
      {"empty object", "{}", settings({}), ""},
      {"empty array", "[]", settings({}), ""},
      {"only autoRam", R"({"autoRam":true})", settings({{"autoRam", "true"}}), ""},
      {"every key, kept exactly", every_key, WritesBack{every_key}, ""},
      {"array of nine", R"(["en","g","j",0,true,"t",true,false,true])",
       settings({{"language", R"("en")"},
                 {"gameDirectory", R"("g")"},
                 {"javaPath", R"("j")"},
                 {"ramMb", "0"},
                 {"autoRam", "true"},
                 {"theme", R"("t")"},
                 {"hideLauncherOnGameStart", "true"},
                 {"debugConsoleEnabled", "true"}}),
       ""},
      {"array of one", R"(["en"])", settings({{"language", R"("en")"}}), ""},
      {"ramMb 0", R"({"ramMb":0})", settings({{"ramMb", "0"}}), ""},
      {"ramMb at its upper bound", R"({"ramMb":4294967295})", settings({{"ramMb", "4294967295"}}), ""},
      {"ramMb 2^32", R"({"ramMb":4294967296})", Fails{"invalid value: integer `4294967296`, expected u32"},
       "line 1 column 19"},
      {"ramMb -1", R"({"ramMb":-1})", Fails{"invalid value: integer `-1`, expected u32"}, "line 1 column 11"},
      {"ramMb with a fraction", R"({"ramMb":4096.5})", Fails{"invalid type: floating point `4096.5`, expected u32"},
       "line 1 column 15"},
      {"ramMb with an exponent", R"({"ramMb":4e3})", Fails{"invalid type: floating point `4000.0`, expected u32"},
       "line 1 column 12"},
      {"ramMb as a string", R"({"ramMb":"4096"})", Fails{R"(invalid type: string "4096", expected u32)"},
       "line 1 column 15"},
      {"language null", R"({"language":null})", Fails{"invalid type: null, expected a string"}, "line 1 column 16"},
      {"autoRam 1", R"({"autoRam":1})", Fails{"invalid type: integer `1`, expected a boolean"}, "line 1 column 12"},
      {"autoRam as a string", R"({"autoRam":"true"})", Fails{R"(invalid type: string "true", expected a boolean)"},
       "line 1 column 17"},
      {"keys of other spellings are ignored", R"({"Language":"en","game_directory":"x","volume":3})", settings({}), ""},
      {"a string on its own", R"("en")", Fails{R"(invalid type: string "en", expected struct LauncherSettings)"},
       "line 1 column 4"},
      {"array element of the wrong kind", "[5]", Fails{"invalid type: integer `5`, expected a string"},
       "line 1 column 2"},
  });
}

// The input is parsed into a value first, so the array's full length is known when the record is
// read. Of a repeated key only the last value is left by then, and the duplicate goes unnoticed.
TEST_F(SettingsRecord, ValueFormParticulars) {
  testing::run_value_cases<LauncherSettings>({
      {"array of ten", R"(["ru","d","j",1,true,"t",true,true,true,false])",
       Fails{"invalid length 10, expected fewer elements in array"}},
      {"a repeated key keeps its last value", R"({"ramMb":1,"ramMb":2})", settings({{"ramMb", "2"}})},
  });
}

// Here the record is read straight from the text, which gives other errors for the same inputs.
// The array reader stops after nine elements and finds the tenth starting at column 41. A repeated
// key is seen while reading, and column 18 is the closing quote of the second `"ramMb"`.
TEST_F(SettingsRecord, TextFormParticulars) {
  testing::run_text_cases<LauncherSettings>({
      {"array of ten", R"(["ru","d","j",1,true,"t",true,true,true,false])",
       Fails{"trailing characters at line 1 column 41"}},
      {"a repeated key", R"({"ramMb":1,"ramMb":2})", Fails{"duplicate field `ramMb` at line 1 column 18"}},
  });
}

TEST_F(SettingsRecord, DefaultRecordDiffersInTwoFlagsAndTakesItsGameDirectory) {
  EXPECT_EQ(json::to_compact_text(model::default_launcher_settings(".tessary")),
            settings_text({{"autoRam", "true"}, {"hideLauncherOnGameStart", "true"}}));
  EXPECT_EQ(json::to_compact_text(model::default_launcher_settings("/home/player/.tessary")),
            settings_text({{"gameDirectory", R"("/home/player/.tessary")"},
                           {"autoRam", "true"},
                           {"hideLauncherOnGameStart", "true"}}));
  // A record built without arguments holds the per-key defaults, with both flags false and the
  // relative game directory.
  EXPECT_EQ(json::to_compact_text(LauncherSettings{}), settings_text({}));
}

// The defaults handed to a read are used in place of the built-in ones. Both chosen values differ
// from the built-in `.tessary` and 4096, so a reader that ignored the argument would be caught.
TEST_F(SettingsRecord, AReadStartsFromTheGivenDefaults) {
  LauncherSettings defaults;
  defaults.game_directory = "/home/player/.tessary";
  defaults.ram_mb = 1;
  // Objects and arrays are both tried, empty and with one value, since either form can leave keys
  // out.
  for (const char* text : {"{}", "[]", R"({"language":"en"})", R"(["en"])"}) {
    SCOPED_TRACE(text);
    auto from_text = json::from_text<LauncherSettings>(text, defaults);
    ASSERT_TRUE(from_text) << from_text.error().text();
    EXPECT_EQ(from_text->game_directory, "/home/player/.tessary");
    EXPECT_EQ(from_text->ram_mb, 1u);
    auto from_value = json::from_value<LauncherSettings>(*json::parse(text), defaults);
    ASSERT_TRUE(from_value) << from_value.error().text();
    // Comparing whole records also covers the fields not checked one by one above.
    EXPECT_EQ(*from_value, *from_text);
  }
  // A key that is given wins, an empty text included.
  auto given = json::from_text<LauncherSettings>(R"({"gameDirectory":""})", defaults);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->game_directory, "");
  // The defaults reach a nested record, as the settings of a launch request.
  model::LaunchRequest request_defaults;
  request_defaults.settings = defaults;
  // The request's own settings object names ramMb alone. Its 2 wins over the default 1, while the
  // game directory has to come from the settings inside request_defaults.
  auto request = json::from_value<model::LaunchRequest>(
      *json::parse(R"({"profile":{"name":"a"},"session":{"accessToken":"t","expiresAtUnix":1},)"
                   R"("login":"l","password":"p","settings":{"ramMb":2}})"),
      request_defaults);
  ASSERT_TRUE(request) << request.error().text();
  EXPECT_EQ(request->settings.game_directory, "/home/player/.tessary");
  EXPECT_EQ(request->settings.ram_mb, 2u);
}

TEST_F(SettingsRecord, PrettyForm) {
  // The saved settings file has this same layout: two blanks of indent, one key to a line and no
  // line break after the last brace.
  const std::string pretty = json::to_pretty_text(model::default_launcher_settings("/home/player/.tessary"));
  EXPECT_EQ(pretty,
            "{\n"
            "  \"language\": \"ru\",\n"
            "  \"gameDirectory\": \"/home/player/.tessary\",\n"
            "  \"javaPath\": \"javaw.exe\",\n"
            "  \"ramMb\": 4096,\n"
            "  \"autoRam\": true,\n"
            "  \"theme\": \"tessary-dark\",\n"
            "  \"hideLauncherOnGameStart\": true,\n"
            "  \"closeToTray\": false,\n"
            "  \"debugConsoleEnabled\": false\n"
            "}");
  // No defaults are passed for the way back. The text holds all nine keys, so the flags that
  // differ from the per-key defaults must come from the text itself.
  auto back = json::from_text<LauncherSettings>(pretty);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, model::default_launcher_settings("/home/player/.tessary"));
}

}  // namespace
}  // namespace tessary
