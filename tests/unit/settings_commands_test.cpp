/*
 * Runs the settings commands through the fixture's call helper, which gives back a success flag
 * and a text, and compares that text, the file on disk and the record held in memory. Two sets of
 * defaults run through these tests: the default record for when there is no file, and the per-key
 * defaults that fill gaps in a file that is there. A load or save that succeeds replaces the held
 * record; a refused one must change neither it nor the file. The size limit on arguments, the
 * system memory figure and the folder dialog are covered as well.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/commands.hpp"
#include "core/settings_store.hpp"
#include "platform/os_error.hpp"
#include "support/case_name.hpp"
#include "support/state_fixture.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::read_file;
using tessary::testing::write_file;

namespace {

using SettingsCommands = tessary::testing::StateFixture;

// Records are compared as compact JSON, so a failing comparison prints both records in readable
// form.
std::string compact_settings(const model::LauncherSettings& s) { return json::to_compact_text(s); }

}  // namespace

// A file that cannot be read as settings counts like a missing one at start-up and gives the
// default record. The load command differs: it reports such a file as an error.
TEST_F(SettingsCommands, StartUpUsesTheDefaultRecordOnlyWithoutAValidFile) {
  const model::LauncherSettings per_key = core::SettingsStore::per_key_defaults();
  const std::string file = (config_dir() / "settings.json").string();
  struct Case {
    std::string name;
    std::optional<std::string> content;
    model::LauncherSettings expected;
  };
  // The default record also sets hideLauncherOnGameStart; a file holding autoRam alone must leave
  // that flag at its per-key value, false.
  model::LauncherSettings auto_ram_only = per_key;
  auto_ram_only.auto_ram = true;
  const std::vector<Case> cases = {
      {"no file", std::nullopt, core::SettingsStore::default_record()},
      {"empty object", "{}", per_key},
      {"only autoRam", R"({"autoRam": true})", auto_ram_only},
      {"invalid JSON", "{not json", core::SettingsStore::default_record()},
      {"wrong type", R"({"ramMb": "4096"})", core::SettingsStore::default_record()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the case before; removing a file that does not exist is not an error.
    std::filesystem::remove(file);
    if (c.content) write_file(file, *c.content);
    EXPECT_EQ(compact_settings(core::SettingsStore::read_at_startup()), compact_settings(c.expected));
    // The file is never touched by start-up.
    if (c.content) {
      EXPECT_EQ(read_file(file), *c.content);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(config_dir()));
}

TEST_F(SettingsCommands, LoadGivesTheDefaultRecordOnlyWhenTheFileIsMissing) {
  auto a = call("load_settings");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, compact_settings(core::SettingsStore::default_record()));
  // A load that falls back to the default record does not write it to disk.
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "settings.json"));

  // The column points at the closing quote of the repeated key: two blanks and the ten characters
  // of `"language"` make 12.
  write_file(config_dir() / "settings.json", "{\n  \"language\": \"en\",\n  \"language\": \"uk\"\n}");
  a = call("load_settings");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "duplicate field `language` at line 3 column 12");

  // The unknown key is ignored, and the missing ones come from the per-key defaults, so autoRam is
  // false here and not true as in the default record.
  write_file(config_dir() / "settings.json", R"({"closeToTray": true, "volume": 3})");
  a = call("load_settings");
  ASSERT_TRUE(a.ok) << a.text;
  model::LauncherSettings expected = core::SettingsStore::per_key_defaults();
  expected.close_to_tray = true;
  EXPECT_EQ(a.text, compact_settings(expected));
  EXPECT_EQ(compact_settings(state_->services.settings.current()), compact_settings(expected));
}

TEST_F(SettingsCommands, AFailedLoadLeavesTheSlot) {
  write_file(config_dir() / "settings.json", "not json");
  auto a = call("load_settings");
  EXPECT_FALSE(a.ok);
  // The `n` is taken as the start of `null`, and the `o` after it breaks the word at column 2.
  EXPECT_EQ(a.text, "expected ident at line 1 column 2");
  EXPECT_EQ(compact_settings(state_->services.settings.current()),
            compact_settings(core::SettingsStore::default_record()));
}

TEST_F(SettingsCommands, SaveWritesAllNineKeys) {
  // The argument names one known key. The others are filled in from the per-key defaults, the
  // unknown `volume` is dropped, and the file gets the complete record in a fixed key order.
  auto a = call("save_settings", R"({"settings":{"language":"en","volume":7}})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  // The folder as a JSON string ("\\" for each backslash of a Windows path).
  std::string game_directory;
  for (const char c : (home_ / ".tessary").string()) game_directory += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string expected_file = "{\n  \"language\": \"en\",\n  \"gameDirectory\": \"" + game_directory +
                                    "\",\n  \"javaPath\": \"javaw.exe\",\n  \"ramMb\": 4096,\n"
                                    "  \"autoRam\": false,\n  \"theme\": \"tessary-dark\",\n"
                                    "  \"hideLauncherOnGameStart\": false,\n  \"closeToTray\": false,\n"
                                    "  \"debugConsoleEnabled\": false\n}";
  EXPECT_EQ(read_file(config_dir() / "settings.json"), expected_file);
  EXPECT_EQ(state_->services.settings.current().language, "en");
  a = call("load_settings");
  EXPECT_EQ(*json::parse(a.text)->get("language")->string_if(), "en");
}

// A record or an argument larger than a load reads back is refused at the
// command, and the stored file and the held record stay as they were.
struct OversizeCase {
  std::string name;
  // Made when the case runs: the texts are tens of megabytes, which every
  // test process would build at its start if the table held them.
  std::string (*args)();
  std::string error;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class OversizedSave : public SettingsCommands, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(OversizedSave, IsRefusedAndLeavesTheStoredFile) {
  const std::filesystem::path file = config_dir() / "settings.json";
  // The stored language is `uk` because the refused arguments carry `en` and the default is `ru`:
  // whichever record is found afterwards shows where it came from.
  ASSERT_TRUE(call("save_settings", R"({"settings":{"language":"uk"}})").ok);
  const std::string stored = read_file(file);
  auto a = call("save_settings", GetParam().args());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, GetParam().error);
  EXPECT_EQ(read_file(file), stored);
  EXPECT_EQ(state_->services.settings.current().language, "uk");
  // Reading the file again shows that it is still loadable, beyond having the same bytes.
  a = call("load_settings");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(*json::parse(a.text)->get("language")->string_if(), "uk");
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The folder is pasted in as finished JSON, so the caller supplies the quotes and escapes.
std::string settings_args(std::string_view game_directory_json) {
  return R"({"settings":{"language":"en","gameDirectory":)" + std::string(game_directory_json) + "}}";
}

// In the first two rows the folder text alone passes the limit, by one byte in the first. In the
// last row each escape stands for one character, 3 MiB in all once decoded, but written back at
// six bytes each they make 18 MiB, past the 16 MiB a load accepts.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OversizedSave,
    ::testing::Values(
        // The argument holds more than 16 MiB of text.
        OversizeCase{"argument_past_the_limit",
                     [] { return settings_args("\"" + std::string(16 * kMiB + 1, 'd') + "\""); },
                     "the arguments of save_settings are larger than 16 MiB: refused"},
        OversizeCase{"argument_of_a_hundred_megabytes",
                     [] { return settings_args("\"" + std::string(100 * kMiB, 'd') + "\""); },
                     "the arguments of save_settings are larger than 16 MiB: refused"},
        // Within the argument's limit, but the file would not be: its
        // control characters are written six bytes each.
        OversizeCase{"record_whose_file_would_pass_the_limit",
                     [] { return settings_args("\"" + repeated("\\u0001", 3 * kMiB) + "\""); },
                     "the settings are larger than 16 MiB, which could not be read back: nothing was saved"}),
    tessary::testing::CaseName{});

// Every command's arguments have the same limit.
TEST_F(SettingsCommands, EveryCommandRefusesArgumentsPastTheLimit) {
  for (const char* command : {"pick_game_directory", "login", "install_assembly", "no_such_command"}) {
    SCOPED_TRACE(command);
    auto a = call(command, R"({"x":")" + std::string(16 * kMiB + 1, 'x') + R"("})");
    EXPECT_FALSE(a.ok);
    // An unknown command must fail too, but its message is left open.
    if (std::string_view(command) != "no_such_command") {
      EXPECT_EQ(a.text, fmt::format("the arguments of {} are larger than 16 MiB: refused", command));
    }
  }
}

TEST_F(SettingsCommands, WithoutAConfigFolderBothFail) {
  // A plain file takes the name of the config folder, so creating the folder fails with the
  // system's "already exists" error. The expected wording comes from os_error because it differs
  // between systems.
  write_file(home_ / ".tessary_launcher", "in the way");
  auto saved = call("save_settings", R"({"settings":{}})");
  EXPECT_FALSE(saved.ok);
#ifdef _WIN32
  const std::string exists = platform::os_error(183).message();  // ERROR_ALREADY_EXISTS
#else
  const std::string exists = platform::os_error(17).message();  // EEXIST
#endif
  EXPECT_EQ(saved.text, "failed to create config dir: " + exists);
  auto loaded = call("load_settings");
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.text, "failed to create config dir: " + exists);
}

// A total above 1073741824 is divided by 1048576, anything else by 1024, and results under 2048
// are raised to 2048. So 8388608 gives 8192, and 1073741825 gives 1024, which becomes 2048. A
// missing total gives the same minimum.
TEST(SystemMemory, TotalsAreReadAsBytesAboveOneGibAndAsKibBelow) {
  struct Case {
    std::optional<std::uint64_t> total;
    std::uint64_t mb;
  };
  const std::vector<Case> cases = {
      {17179869184ULL, 16384},   // 16 GiB in bytes
      {1610612736ULL, 2048},     // 1.5 GiB in bytes: 1536, raised
      {8388608ULL, 8192},        // 8 GiB in KiB
      {1073741824ULL, 1048576},  // exactly 1 GiB counts as KiB
      {1073741825ULL, 2048},     // 1024 in bytes, raised
      {std::nullopt, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total.value_or(0));
    EXPECT_EQ(commands::memory_mb_from_total(c.total), c.mb);
  }
}

TEST_F(SettingsCommands, MemoryIsAWholeNumber) {
  auto a = call("get_system_memory_mb");
  ASSERT_TRUE(a.ok);
  auto v = json::parse(a.text);
  ASSERT_TRUE(v && v->uint_if());
  // The figure depends on the machine running the test, so only the lower bound can be checked.
  EXPECT_GE(*v->uint_if(), 2048u);
}

// A missing, null or blank `current` leaves the start folder unset. Any other text is handed on
// unchanged, with the blanks around it.
TEST_F(SettingsCommands, TheFolderDialogStartsWhereThePageAsks) {
  struct Case {
    std::string args;
    std::optional<std::string> start;
  };
  const std::vector<Case> cases = {
      {"{}", std::nullopt},
      {R"({"current":null})", std::nullopt},
      {R"({"current":"   "})", std::nullopt},
      {R"({"current":" D:\\Games "})", " D:\\Games "},
  };
  // The quotes in the folder name check that the answer is escaped as a JSON string.
  app_.set_folder_choice("/home/player/games \"x\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto a = call("pick_game_directory", c.args);
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, R"("/home/player/games \"x\"")");
    EXPECT_EQ(app_.dialog_start_folders().back(), c.start);
  }
  // The answer stays valid JSON for a folder name that is not UTF-8.
  app_.set_folder_choice("/home/player/\xffgames");
  // The byte FF becomes U+FFFD, which is EF BF BD in UTF-8. The hex escapes end where they should
  // because `g` is not a hex digit; a name starting with a letter from a to f would be swallowed
  // by the escape.
  EXPECT_EQ(call("pick_game_directory").text, "\"/home/player/\xEF\xBF\xBDgames\"");
  // With no folder chosen the command still answers, with JSON null.
  app_.set_folder_choice(std::nullopt);
  EXPECT_EQ(call("pick_game_directory").text, "null");
}
