/*
 * Runs the config store on real files below a temporary home folder and compares bytes, error
 * texts and file modes. Calls name a file, and the store finds or creates the config folder on the
 * way, so even a read creates it. Plain JSON files come first, then the protected ones, which the
 * Linux build seals with a key that the first protected write makes in the data folder. The
 * fixture changes the environment and the umask of the whole process, so these tests must not
 * overlap within one process.
 */
#include "core/config_store.hpp"

#include <gtest/gtest.h>

#include "model/account_records.hpp"
#include "model/settings_record.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"
#include "support/case_name.hpp"
#ifndef _WIN32
#include "support/child_process.hpp"
#endif
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using tessary::model::AuthSession;
using tessary::model::GmlCredentials;
using tessary::model::LauncherSettings;
using tessary::testing::read_file;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

using tessary::testing::mode_of;

// That is 0600 for files and 0700 for folders. The check is for equality, so one extra bit for the
// group or others fails it.
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kPrivateDir = fs::perms::owner_all;

// A user profile folder and a data folder of the test's own, under umask 022.
class ConfigStoreTest : public ::testing::Test {
 protected:
  // Only home is created here. The roaming folder stays missing, which the fallback test needs to
  // show that missing parents are made.
  ConfigStoreTest() : folders_(tmp_ / "home", tmp_ / "roaming") {
    fs::create_directories(tmp_ / "home");
    env_.set("XDG_DATA_HOME", (tmp_ / "data").string());
  }
  // Builds the path and creates nothing, so a test can put something else in its place before the
  // store's first call.
  fs::path config() const { return tmp_ / "home/.tessary_launcher"; }

  // Has to stay the first member: folders_ is built from it, and since members are destroyed in
  // reverse order it outlives the scoped settings below.
  tessary::testing::TempDir tmp_;
#ifndef _WIN32
  // 022 takes only write access from group and others, so a file created with default modes would
  // come out as 0644. The private modes expected below must therefore be the store's own doing.
  tessary::testing::ScopedUmask umask_{022};
#endif
  tessary::testing::ScopedKnownFolders folders_;
  tessary::testing::ScopedEnv env_;
};

// The file's mode, where the system has file modes: on Windows the files
// are private by the user's profile folder, and this checks nothing.
void expect_mode(const fs::path& path, fs::perms mode) {
#ifdef _WIN32
  (void)path;
  (void)mode;
#else
  EXPECT_EQ(mode_of(path), mode) << path;
#endif
}

#ifdef _WIN32
// Windows answers an attempt to open a folder as a file with access denied, so this pair differs
// from the Linux one in meaning as well as in number.
const std::string kOpeningAFolder = tessary::platform::os_error(5).message();   // ERROR_ACCESS_DENIED
const std::string kAFileInTheWay = tessary::platform::os_error(183).message();  // ERROR_ALREADY_EXISTS
#else
const std::string kOpeningAFolder = tessary::platform::os_error(21).message();  // EISDIR
const std::string kAFileInTheWay = tessary::platform::os_error(17).message();   // EEXIST
#endif

// Gives success a text of its own, so a call that should have failed shows up as an unequal
// string, and error() is not asked of a result that has none.
template <class T>
std::string error_of(const tessary::Result<T>& r) {
  return r ? std::string("(no error)") : r.error().message();
}

TEST_F(ConfigStoreTest, ConfigDirIsInTheProfileFolderAndPrivate) {
  auto dir = tessary::core::config_dir();
  ASSERT_TRUE(dir) << dir.error().chain();
  EXPECT_EQ(*dir, config());
  EXPECT_TRUE(fs::is_directory(config()));
  expect_mode(config(), kPrivateDir);
}

TEST_F(ConfigStoreTest, ConfigDirFallsBackToRoamingThenToTheCurrentFolder) {
  {
    // Stands in for the fixture's folders until the end of this block. With no profile folder
    // given, the roaming one is next in line.
    tessary::testing::ScopedKnownFolders roaming_only(std::nullopt, tmp_ / "roaming");
    EXPECT_EQ(tessary::core::config_dir(), tmp_ / "roaming/.tessary_launcher");
    EXPECT_TRUE(fs::is_directory(tmp_ / "roaming/.tessary_launcher"));  // parents created too
  }
  tessary::testing::ScopedKnownFolders none(std::nullopt, std::nullopt);
  const auto previous = fs::current_path();
  // With neither folder known the store uses a relative path, so the test moves into its temporary
  // folder to keep the new folder out of wherever the tests were started.
  fs::current_path(tmp_.path());
  auto dir = tessary::core::config_dir();
  // Moved back before the checks, so that nothing after this depends on a folder that goes away
  // with the test.
  fs::current_path(previous);
  EXPECT_EQ(dir, fs::path(".tessary_launcher"));
  EXPECT_TRUE(fs::is_directory(tmp_ / ".tessary_launcher"));
}

TEST_F(ConfigStoreTest, MissingFileReadsAsNoneAndDeletesFine) {
  auto read = tessary::core::read_json_file<LauncherSettings>("settings.json");
  ASSERT_TRUE(read) << read.error().chain();
  // There are two layers: the Result says the read went well, and the empty optional inside it
  // says there was no file. A file with bad content gives an error instead.
  EXPECT_FALSE(read->has_value());
  EXPECT_TRUE(tessary::core::remove_config_file("settings.json"));
  EXPECT_TRUE(fs::is_directory(config()));  // the read created the folder
}

TEST_F(ConfigStoreTest, SettingsWriteIsPrettyByteExactPrivateAndReadsBackEqual) {
  LauncherSettings settings = tessary::model::default_launcher_settings("/games");
  settings.game_directory = "/games/tessary";
  settings.ram_mb = 6144;
  ASSERT_TRUE(tessary::core::write_json_file("settings.json", settings));
  // The whole text counts: the key order, the indent of two spaces and the missing newline after
  // the last brace. gameDirectory and ramMb were set above, the other seven values come from
  // default_launcher_settings.
  EXPECT_EQ(read_file(config() / "settings.json"),
            "{\n"
            "  \"language\": \"ru\",\n"
            "  \"gameDirectory\": \"/games/tessary\",\n"
            "  \"javaPath\": \"javaw.exe\",\n"
            "  \"ramMb\": 6144,\n"
            "  \"autoRam\": true,\n"
            "  \"theme\": \"tessary-dark\",\n"
            "  \"hideLauncherOnGameStart\": true,\n"
            "  \"closeToTray\": false,\n"
            "  \"debugConsoleEnabled\": false\n"
            "}");
  expect_mode(config() / "settings.json", kPrivateFile);
  auto read = tessary::core::read_json_file<LauncherSettings>("settings.json");
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, settings);

  // A rewrite replaces the file whole and leaves no temporary file behind.
  settings.language = "en";
  ASSERT_TRUE(tessary::core::write_json_file("settings.json", settings));
  EXPECT_EQ(tessary::core::read_json_file<LauncherSettings>("settings.json")->value().language, "en");
  EXPECT_EQ(std::distance(fs::directory_iterator(config()), fs::directory_iterator()), 1);
  // A file put in place of another brings its own mode, so the mode is checked again after the
  // rewrite.
  expect_mode(config() / "settings.json", kPrivateFile);
}

TEST_F(ConfigStoreTest, ListOfIdsRoundTrips) {
  const std::vector<std::string> ids{"shaders", "minimap"};
  ASSERT_TRUE(tessary::core::write_json_file("optional_mods_main.json", ids));
  EXPECT_EQ(read_file(config() / "optional_mods_main.json"), "[\n  \"shaders\",\n  \"minimap\"\n]");
  EXPECT_EQ(tessary::core::read_json_file<std::vector<std::string>>("optional_mods_main.json")->value(), ids);
  ASSERT_TRUE(tessary::core::remove_config_file("optional_mods_main.json"));
  EXPECT_FALSE(fs::exists(config() / "optional_mods_main.json"));
}

struct BadFileCase {
  const char* name;
  std::string content;
  std::string error;
};

class ConfigStoreBadFile : public ConfigStoreTest, public ::testing::WithParamInterface<BadFileCase> {};

// Bad content must not pass for a missing file or for default settings: the caller gets an error
// that says what is wrong and, for bad JSON, where.
TEST_P(ConfigStoreBadFile, IsAnErrorOfTheRead) {
  write_file(config() / "settings.json", GetParam().content);
  EXPECT_EQ(error_of(tessary::core::read_json_file<LauncherSettings>("settings.json")), GetParam().error);
}

// Columns count bytes from 1 and name the last byte read. In the cut_off text the opening brace is
// 1, the key with its quotes ends at 11, and the u of ru is 16. In repeated_key the second key
// ends at 20, so the error comes at the key, before its value is read. Column 0 for the empty file
// means that nothing was read at all.
INSTANTIATE_TEST_SUITE_P(
    Contents, ConfigStoreBadFile,
    ::testing::Values(BadFileCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
                      BadFileCase{"bom", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
                      BadFileCase{"trailing_text", "{}\n}", "trailing characters at line 2 column 1"},
                      BadFileCase{"cut_off", "{\"language\": \"ru", "EOF while parsing a string at line 1 column 16"},
                      BadFileCase{"not_utf8", "{\"language\": \"\xff\"}", "stream did not contain valid UTF-8"},
                      BadFileCase{"wrong_type", "{\"ramMb\": \"4096\"}",
                                  "invalid type: string \"4096\", expected u32 at line 1 column 16"},
                      BadFileCase{"repeated_key", "{\"ramMb\": 1, \"ramMb\": 2}",
                                  "duplicate field `ramMb` at line 1 column 20"}),
    tessary::testing::CaseName{});

// The counterpart of the trailing_text case: after the closing brace white space may follow, but
// nothing else. Keys left out of the document are no error either.
TEST_F(ConfigStoreTest, WhiteSpaceAroundTheDocumentIsFine) {
  write_file(config() / "settings.json", " \r\n\t{\"language\": \"uk\"}\n\n ");
  EXPECT_EQ(tessary::core::read_json_file<LauncherSettings>("settings.json")->value().language, "uk");
}

TEST_F(ConfigStoreTest, AFolderNamedLikeTheFileFailsEveryOperation) {
  fs::create_directories(config() / "settings.json");
  const std::string is_a_directory = kOpeningAFolder;
  EXPECT_EQ(error_of(tessary::core::read_json_file<LauncherSettings>("settings.json")), is_a_directory);
  EXPECT_EQ(error_of(tessary::core::write_json_file("settings.json", LauncherSettings{})), is_a_directory);
  // The folder is empty, so a remover built on plain fs::remove would delete it and report
  // success. The check below makes sure it is still there.
  EXPECT_EQ(error_of(tessary::core::remove_config_file("settings.json")), is_a_directory);
  EXPECT_TRUE(fs::is_directory(config() / "settings.json"));
}

TEST_F(ConfigStoreTest, APlainFileInPlaceOfTheFolderFailsEveryOperation) {
  write_file(config(), "not a folder");
  const std::string chain = "failed to create config dir: " + kAFileInTheWay;
  auto dir = tessary::core::config_dir();
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().chain(), chain);
  auto read = tessary::core::read_json_file<LauncherSettings>("settings.json");
  auto protected_read = tessary::core::read_protected_json_file<AuthSession>("session.json");
  auto write = tessary::core::write_json_file("settings.json", LauncherSettings{});
  auto protected_write = tessary::core::write_protected_json_file("session.json", AuthSession{});
  auto remove = tessary::core::remove_config_file("settings.json");
  // Each call needs the config folder first, so all five report the same failure to make it, with
  // no text of their own in front.
  for (const tessary::Error* e :
       {&read.error(), &protected_read.error(), &write.error(), &protected_write.error(), &remove.error()}) {
    EXPECT_EQ(e->chain(), chain);
  }
}

// --- the protected pair

const AuthSession kSession{"access-token-9f8e7d", "refresh-token-6c5b4a", 1900000000, "player"};
const GmlCredentials kCredentials{"player", "correct horse battery staple"};

TEST_F(ConfigStoreTest, ProtectedFilesHoldNoSecretTextAndReadBackEqual) {
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  ASSERT_TRUE(tessary::core::write_protected_json_file("gml_auth.json", kCredentials));

  const auto session_bytes = read_file(config() / "session.json");
  const auto gml_bytes = read_file(config() / "gml_auth.json");
  EXPECT_TRUE(session_bytes.starts_with(tessary::core::kProtectedFileMagic));
  // The field name accessToken is in the list along with the values, so the JSON around the
  // secrets must not show through either.
  for (const auto* secret : {"access-token-9f8e7d", "refresh-token-6c5b4a", "accessToken", "player"}) {
    EXPECT_EQ(session_bytes.find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(gml_bytes.find("correct horse"), std::string::npos);
  expect_mode(config() / "session.json", kPrivateFile);

  EXPECT_EQ(tessary::core::read_protected_json_file<AuthSession>("session.json")->value(), kSession);
  EXPECT_EQ(tessary::core::read_protected_json_file<GmlCredentials>("gml_auth.json")->value(), kCredentials);
  // A protected file never reads as a plain one.
  EXPECT_FALSE(tessary::core::read_json_file<AuthSession>("session.json"));
}

#ifndef _WIN32
// --- the per-user key of the Linux build (a Windows build seals with the
// system's data protection, tests/windows)

TEST_F(ConfigStoreTest, TheKeyIsPrivateAndOutsideTheConfigFolder) {
  // This write also makes the key, as the data folder starts out empty. With the key kept
  // elsewhere, a copy of the config folder alone does not carry it along.
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  const auto key = tmp_ / "data/tessary-launcher/data-protection.key";
  EXPECT_EQ(fs::file_size(key), 32u);
  expect_mode(key, kPrivateFile);
  expect_mode(key.parent_path(), kPrivateDir);
  // Without XDG_DATA_HOME the key lives under the home folder's .local/share.
  env_.unset("XDG_DATA_HOME");
  // The key made above is no longer where the store looks, so this write makes a second one in the
  // new place.
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  EXPECT_TRUE(fs::is_regular_file(tmp_ / "home/.local/share/tessary-launcher/data-protection.key"));
}

#endif

TEST_F(ConfigStoreTest, OlderPlainFilesAreReadByTheProtectedReader) {
  ASSERT_TRUE(tessary::core::write_json_file("gml_auth.json", kCredentials));
  EXPECT_EQ(tessary::core::read_protected_json_file<GmlCredentials>("gml_auth.json")->value(), kCredentials);
  write_file(config() / "session.json", R"({"accessToken": "t", "expiresAtUnix": 5})");
  // The refresh token and the last field are not in the JSON above and read as nullopt, not as
  // empty strings.
  EXPECT_EQ(tessary::core::read_protected_json_file<AuthSession>("session.json")->value(),
            (AuthSession{"t", std::nullopt, 5, std::nullopt}));
  auto missing = tessary::core::read_protected_json_file<AuthSession>("nothing.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

TEST_F(ConfigStoreTest, DamagedMovedOrForeignProtectedFilesAreRejected) {
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  const auto sealed = read_file(config() / "session.json");
  const std::string unreadable =
      "the protected data cannot be read: it is damaged, or it was protected for another user";

  std::string damaged = sealed;
  // Flips one bit and leaves the length as it was, so a check of the size alone would not notice
  // the damage.
  damaged[damaged.size() / 2] ^= 0x01;
  write_file(config() / "session.json", damaged);
  EXPECT_EQ(error_of(tessary::core::read_protected_json_file<AuthSession>("session.json")), unreadable);

  // Keeps the whole magic and ten bytes after it, so the cut falls in the sealed part and the file
  // still starts like a protected one.
  write_file(config() / "session.json", sealed.substr(0, tessary::core::kProtectedFileMagic.size() + 10));
#ifdef _WIN32
  // The system's data protection tells no short blob from a damaged one.
  EXPECT_EQ(error_of(tessary::core::read_protected_json_file<AuthSession>("session.json")), unreadable);
#else
  EXPECT_EQ(error_of(tessary::core::read_protected_json_file<AuthSession>("session.json")),
            "the protected data is damaged: it is too short");
#endif

  // Bound to its name: the same bytes under another name do not read.
  write_file(config() / "gml_auth.json", sealed);
  // Read as an AuthSession, the type that was sealed, so the name is the one thing that does not
  // match.
  EXPECT_EQ(error_of(tessary::core::read_protected_json_file<AuthSession>("gml_auth.json")), unreadable);

#ifndef _WIN32
  // Another user's key: another data folder with a key of its own (the
  // Linux build's key file; on Windows the system binds it to the user).
  write_file(config() / "session.json", sealed);
  env_.set("XDG_DATA_HOME", (tmp_ / "other-data").string());
  // The new data folder holds no key yet, so this message differs from the one for a key that does
  // not fit.
  auto no_key = tessary::core::read_protected_json_file<AuthSession>("session.json");
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().message(), "the protected data cannot be read");
  // Protecting any file here makes the second key. The read below then finds a key, but not the
  // one session.json was sealed with.
  ASSERT_TRUE(tessary::core::write_protected_json_file("other.json", kSession));
  EXPECT_EQ(error_of(tessary::core::read_protected_json_file<AuthSession>("session.json")), unreadable);
#endif
}

#ifndef _WIN32
struct DamagedKeyCase {
  const char* name;
  // Puts the damaged key at the path.
  void (*damage)(const fs::path& key);
};

class DamagedKey : public ConfigStoreTest, public ::testing::WithParamInterface<DamagedKeyCase> {};

// A damaged key blocks no new sign-in: the next protection moves it aside and
// makes a new key; what was sealed before still fails to read, cleanly.
TEST_P(DamagedKey, IsMovedAsideByTheNextProtection) {
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  const auto key = tmp_ / "data/tessary-launcher/data-protection.key";
  // Frees the name first: a folder or a link could not be made where the key file still lies.
  fs::remove(key);
  GetParam().damage(key);

  auto before = tessary::core::read_protected_json_file<AuthSession>("session.json");
  ASSERT_FALSE(before);
  // The same message as for a key that is not there at all.
  EXPECT_EQ(before.error().message(), "the protected data cannot be read");

  ASSERT_TRUE(tessary::core::write_protected_json_file("gml_auth.json", kCredentials));
  EXPECT_EQ(tessary::core::read_protected_json_file<GmlCredentials>("gml_auth.json")->value(), kCredentials);
  // symlink_status does not follow links, so a new key written through the dangling link would
  // fail here although its target is a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(key)));
  EXPECT_EQ(fs::file_size(key), 32u);
  expect_mode(key, kPrivateFile);
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(key.parent_path())) {
    if (entry.path() != key) aside.push_back(entry.path().filename().string());
  }
  // Exactly one other entry means that the damaged key was kept under a new name and that no
  // temporary file was left beside it.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].starts_with("data-protection.key.damaged-")) << aside[0];

  // A working key is in place again, but session.json was sealed with the one removed above, so it
  // now reads like another user's data.
  EXPECT_EQ(error_of(tessary::core::read_protected_json_file<AuthSession>("session.json")),
            "the protected data cannot be read: it is damaged, or it was protected for another user");
}

// The sizes lie on both sides of the 32 bytes a key has, and 33 shows that a longer file is not
// simply cut to fit. The folder has something in it, so a plain remove could not clear it away.
// The dangling link takes up the name although fs::exists says false for it.
INSTANTIATE_TEST_SUITE_P(
    Keys, DamagedKey,
    ::testing::Values(
        DamagedKeyCase{"sixteen_bytes", [](const fs::path& key) { write_file(key, std::string(16, 'k')); }},
        DamagedKeyCase{"thirty_three_bytes", [](const fs::path& key) { write_file(key, std::string(33, 'k')); }},
        DamagedKeyCase{"empty", [](const fs::path& key) { write_file(key, ""); }},
        DamagedKeyCase{"a_folder", [](const fs::path& key) { fs::create_directories(key / "inside"); }},
        DamagedKeyCase{"a_dangling_link",
                       [](const fs::path& key) { fs::create_symlink(key.parent_path() / "gone", key); }}),
    tessary::testing::CaseName{});

TEST_F(ConfigStoreTest, KeyTemporariesOfDeadWritersGoWithTheNextProtection) {
  const auto dir = tmp_ / "data/tessary-launcher";
  // The number in the name tells the writer's process. Linux process numbers stay far below
  // 99999999, so that writer cannot be running, while process 1 always is.
  const auto dead = dir / tessary::platform::temporary_file_name("data-protection.key", 99999999, 0);
  const auto live = dir / tessary::platform::temporary_file_name("data-protection.key", 1, 0);
  // Both files hold the same bytes, so only the name can decide which one goes.
  write_file(dead, std::string(32, 'k'));
  write_file(live, std::string(32, 'k'));
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  // Also when the key exists already.
  write_file(dead, std::string(32, 'k'));
  ASSERT_TRUE(tessary::core::write_protected_json_file("session.json", kSession));
  EXPECT_FALSE(fs::exists(dead));
}

#endif

}  // namespace
