/*
 * Pins down how the launcher's settings are resolved: a process variable is trimmed, a blank one
 * counts as unset, and a built-in default fills the gap where there is one. The tests build up
 * from the text helpers to single keys and then to the API, Discord and updater settings composed
 * from them. The second half covers `.env` loading, which writes file entries into the process
 * environment and so runs in temporary folders with a redirected home, where its log can be read
 * back. Because the environment is shared by the whole process, the fixtures unset the keys they
 * touch before a test sets its own. The final tests cover which keys a file may set, which files
 * are refused and which folders are searched.
 */
#include "core/config.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>

#include "base/text_trim.hpp"
#include "base/utf8_codepoint.hpp"
#include "base/utf8_lossy.hpp"
#include "core/builtin_defaults.hpp"
#include "core/config_keys.hpp"
#include "core/env_file.hpp"
#include "core/web_api_paths.hpp"
#include "platform/environment.hpp"
#include "platform/file_owner.hpp"
#include "support/case_name.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using tessary::testing::ScopedEnv;
using tessary::testing::ScopedKnownFolders;
using tessary::testing::TempDir;
using tessary::testing::write_file;

namespace {

// The fixture unsets exactly these keys, so a key that the tested functions read but that is
// absent here would let the machine's own value into the expectations. The list also drives the
// checks of the built-in defaults and of `is_configuration_key`, so each entry has to be a key
// that the latter accepts.
const char* const kConfigKeys[] = {
    "LAUNCHER_LOGIN_URL",       "LAUNCHER_REGISTER_URL",   "LAUNCHER_ME_URL",
    "LAUNCHER_HWID_URL",        "GML_SIGNIN_URL",          "NEWS_LIST_URL",
    "ASSEMBLIES_MANIFEST_URL",  "OPTIONAL_MODS_URL",       "DISCORD_CLIENT_ID",
    "DISCORD_DETAILS",          "DISCORD_STATE",           "DISCORD_LARGE_IMAGE_KEY",
    "DISCORD_LARGE_IMAGE_TEXT", "DISCORD_SMALL_IMAGE_KEY", "DISCORD_SMALL_IMAGE_TEXT",
    "UPDATER_ENDPOINTS",        "TESSARY_UPDATER_PUBKEY",  "UPDATER_PUBLIC_KEY",
    "LAUNCHER_STATUS_URL",
};

// Every configuration key unset for the test, whatever the machine has.
class ConfigTest : public ::testing::Test {
 protected:
  // Runs before each test body, so a test only has to set the keys it is about.
  ConfigTest() {
    for (const char* key : kConfigKeys) env_.unset(key);
  }
  ScopedEnv env_;
};

// Counts occurrences that do not overlap, since each search resumes after the last match: "aa" is
// found twice in "aaaa". The part must not be empty, or the search would never move forward.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

#ifndef _WIN32
// Gives the file to another user; false when the test may not (it is not root).
bool chown_to(const std::string& path, std::uint32_t user) { return chown(path.c_str(), user, user) == 0; }
#endif

// Builds the expected address from the same origin constant as the defaults, so the tests fix the
// paths without repeating the host. The path brings its own leading slash.
std::string web_api(std::string_view path) {
  return std::string(tessary::core::builtin::kWebApiOrigin) + std::string(path);
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(tessary::base::trim_unicode(" \t\r\n x y \v\f"), "x y");
  // These characters take several bytes in UTF-8, so trimming has to step over whole code points
  // at either end, not single bytes.
  EXPECT_EQ(tessary::base::trim_unicode("\u3000\u00A0\u2028x\u200A\u0085\u205F"), "x");
  EXPECT_EQ(tessary::base::trim_unicode("\u200Bx"), "\u200Bx");  // zero-width space is not white space
  // A text of nothing but white space ends up empty, which is what lets blank settings be treated
  // as unset.
  EXPECT_EQ(tessary::base::trim_unicode(" \u2003 "), "");
}

TEST(SplitEndpointList, SplitsAtCommasAndLineEndsAndTrims) {
  EXPECT_EQ(tessary::core::split_endpoint_list(" https://a/{{target}} ,\r\n\r\n, https://b x \n,,https://c\r"),
            (std::vector<std::string>{"https://a/{{target}}", "https://b x", "https://c"}));
  EXPECT_TRUE(tessary::core::split_endpoint_list(" ,\r\n ,, \n").empty());
  EXPECT_TRUE(tessary::core::split_endpoint_list("").empty());
}

TEST(BuiltinDefaults, PointAtTheNetworksOwnHostsOverHttps) {
  for (const char* key : kConfigKeys) {
    auto value = tessary::core::builtin_config_value(key);
    // Keys without a default and keys that are not addresses are passed over, as the host rule
    // does not apply to them.
    if (!value || !std::string_view(key).ends_with("_URL")) continue;
    EXPECT_TRUE(value->starts_with("https://")) << key;
    const auto host = value->substr(8, value->find('/', 8) - 8);
    // The leading dot matters: a host such as "nottessary.net" would pass a check without it.
    EXPECT_TRUE(host.ends_with(".tessary.net")) << key << ": " << *value;
  }
  EXPECT_EQ(tessary::core::builtin_config_value("NEWS_LIST_URL"), web_api("/api/v1/news?limit=4"));
  EXPECT_EQ(tessary::core::builtin_config_value("LAUNCHER_REGISTER_URL"), web_api("/auth/register"));
  EXPECT_EQ(tessary::core::builtin_config_value("DISCORD_LARGE_IMAGE_KEY"), "icon");
  EXPECT_EQ(tessary::core::builtin_config_value("DISCORD_CLIENT_ID"),
            std::string(tessary::core::builtin::kDiscordClientId));
  // A key with no default, known or not, gives no value at all instead of an empty text, so
  // callers can tell the two apart.
  for (const char* key : {"DISCORD_DETAILS", "UPDATER_ENDPOINTS", "UPDATER_PUBLIC_KEY", "NO_SUCH_KEY"}) {
    EXPECT_EQ(tessary::core::builtin_config_value(key), std::nullopt) << key;
  }
}

// `env` without a value leaves the variable unset, which differs from setting it to an empty text.
// `expected` without a value means that neither the environment nor the defaults supply one.
struct ValueCase {
  const char* name;
  const char* key;
  std::optional<std::string> env;
  std::optional<std::string> expected;
};

// Building on `ConfigTest` means the row's key is already unset when the test decides whether to
// set it.
class ConfigValueRule : public ConfigTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ConfigValueRule, TrimsBlankIsUnsetThenDefault) {
  const auto& c = GetParam();
  if (c.env) env_.set(c.key, *c.env);
  std::optional<std::string> expected = c.expected;
#ifdef _WIN32
  // A Windows environment holds UTF-16 texts: bytes that are not UTF-8 arrive
  // as U+FFFD, which is text, so such a value is set.
  if (c.env && !tessary::base::is_valid_utf8(*c.env)) expected = tessary::base::utf8_lossy(*c.env);
#endif
  EXPECT_EQ(tessary::core::config_opt(c.key), expected);
  // The caller's fallback comes last: it is returned for DISCORD_DETAILS when unset, which has no
  // default, but not for LAUNCHER_LOGIN_URL, whose built-in address is found first.
  EXPECT_EQ(tessary::core::config_value(c.key, "fallback"), expected.value_or("fallback"));
}

// The rows pair each kind of input with a key that has a default and one that has none. Blanks in
// LAUNCHER_LOGIN_URL give its built-in address, while an empty DISCORD_DETAILS gives nothing. Only
// the ends are trimmed, so " a  b " keeps both inner blanks.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfigValueRule,
    ::testing::Values(
        ValueCase{"trimmed", "LAUNCHER_LOGIN_URL", "  https://x.test/login \t", "https://x.test/login"},
        ValueCase{"blanks_only", "LAUNCHER_LOGIN_URL", " \t ", web_api("/api/v1/launcher/auth/login")},
        ValueCase{"unset_default", "LAUNCHER_LOGIN_URL", std::nullopt, web_api("/api/v1/launcher/auth/login")},
        ValueCase{"not_text_is_unset", "LAUNCHER_ME_URL", "\xff\xfe", web_api("/api/v1/launcher/auth/me")},
        ValueCase{"unicode_blanks", "DISCORD_STATE", "\u3000in menu\u00A0", "in menu"},
        ValueCase{"blank_inside_kept", "DISCORD_STATE", " a  b ", "a  b"},
        ValueCase{"no_default_unset", "DISCORD_DETAILS", std::nullopt, std::nullopt},
        ValueCase{"no_default_empty", "DISCORD_DETAILS", "", std::nullopt},
        ValueCase{"image_key_default", "DISCORD_LARGE_IMAGE_KEY", std::nullopt, "icon"},
        ValueCase{"image_key_set", "DISCORD_LARGE_IMAGE_KEY", "logo", "logo"}),
    tessary::testing::CaseName{});

TEST_F(ConfigTest, ApiEndpointsTakeEnvironmentOrDefaults) {
  // One address is overridden and the rest are left alone, which shows that each one falls back on
  // its own.
  env_.set("GML_SIGNIN_URL", " http://127.0.0.1:9/signin ");
  const auto urls = tessary::core::api_urls_from_env();
  // The initialiser is positional, so the order of these values has to follow the order of the
  // fields in `ApiEndpoints`.
  EXPECT_EQ(urls, (tessary::core::ApiEndpoints{
                      web_api("/api/v1/launcher/auth/login"),
                      web_api("/auth/register"),
                      web_api("/api/v1/launcher/auth/me"),
                      web_api("/api/v1/launcher/hwid"),
                      "http://127.0.0.1:9/signin",
                      web_api("/api/v1/news?limit=4"),
                      web_api("/launcher/assemblies-manifest"),
                      web_api("/api/v1/launcher/optional-mods"),
                      web_api("/api/v1/minecraft/status"),
                  }));
  // The environment is read again at each call, so a change made after the first call shows in the
  // next one.
  env_.set("LAUNCHER_STATUS_URL", "\t http://127.0.0.1:9/status \n");
  EXPECT_EQ(tessary::core::api_urls_from_env().status_url, "http://127.0.0.1:9/status");
  // A blank value does not switch the address off; the default returns.
  env_.set("LAUNCHER_STATUS_URL", "  ");
  EXPECT_EQ(tessary::core::api_urls_from_env().status_url, web_api("/api/v1/minecraft/status"));
}

TEST_F(ConfigTest, DiscordConfigDefaults) {
  // The small image text is set but blank and has no default, so it must come out as no value, not
  // as two spaces.
  env_.set("DISCORD_DETAILS", " Playing ").set("DISCORD_SMALL_IMAGE_TEXT", "  ");
  EXPECT_EQ(tessary::core::discord_config_from_env(),
            (tessary::core::DiscordConfig{std::string(tessary::core::builtin::kDiscordClientId), "Playing",
                                          std::nullopt, "icon", std::nullopt, std::nullopt, std::nullopt}));
}

// `own_key` goes into TESSARY_UPDATER_PUBKEY and `key` into UPDATER_PUBLIC_KEY. An empty
// `expected_endpoints` stands for the single built-in template, not for an empty list.
struct UpdaterCase {
  const char* name;
  std::optional<std::string> endpoints;
  std::optional<std::string> own_key;
  std::optional<std::string> key;
  std::vector<std::string> expected_endpoints;
  std::optional<std::string> expected_key;
};

class UpdaterConfigFromEnv : public ConfigTest, public ::testing::WithParamInterface<UpdaterCase> {};

TEST_P(UpdaterConfigFromEnv, EndpointsAndKey) {
  const auto& c = GetParam();
  if (c.endpoints) env_.set("UPDATER_ENDPOINTS", *c.endpoints);
  if (c.own_key) env_.set("TESSARY_UPDATER_PUBKEY", *c.own_key);
  if (c.key) env_.set("UPDATER_PUBLIC_KEY", *c.key);
  const auto config = tessary::core::updater_config_from_env();
  // With no usable entry the configuration still holds one endpoint, so the updater settings never
  // carry an empty list in these cases.
  const auto expected = c.expected_endpoints.empty()
                            ? std::vector<std::string>{web_api(tessary::core::web_api::kUpdatePathTemplate)}
                            : c.expected_endpoints;
  EXPECT_EQ(config.endpoints, expected);
  EXPECT_EQ(config.public_key, c.expected_key);
}

// A list of separators alone is treated like an unset one. The first key wins only when something
// is left after trimming: " own " beats "other", but two spaces give way to " other ", which is
// then trimmed as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterConfigFromEnv,
    ::testing::Values(UpdaterCase{"nothing_set", std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt},
                      UpdaterCase{"three_templates",
                                  " https://u/1 ,\n,\r\nhttps://u/2 x\r,, https://u/3 ",
                                  std::nullopt,
                                  std::nullopt,
                                  {"https://u/1", "https://u/2 x", "https://u/3"},
                                  std::nullopt},
                      UpdaterCase{"only_separators", " , \r\n,,\n ", std::nullopt, std::nullopt, {}, std::nullopt},
                      UpdaterCase{"own_key_wins", std::nullopt, " own ", "other", {}, "own"},
                      UpdaterCase{"blank_own_key_falls_back", std::nullopt, "  ", " other ", {}, "other"},
                      UpdaterCase{"second_key_only", std::nullopt, std::nullopt, "k", {}, "k"}),
    tessary::testing::CaseName{});

// The `.env` precedence, in a tree of folders made for the test: every base
// lies four levels below the tree's root, which holds a `.env` of its own, so
// neither the search nor the candidates ever reach a real parent folder.
class LoadEnvFiles : public ::testing::Test {
 protected:
  // The variables are cleared first because one that is already set wins over any file, which
  // would hide what the loading did.
  LoadEnvFiles() {
    for (const char* key : {"DISCORD_DETAILS", "DISCORD_STATE", "DISCORD_LARGE_IMAGE_TEXT", "DISCORD_SMALL_IMAGE_KEY",
                            "DISCORD_SMALL_IMAGE_TEXT", "JDK8_URL_LINUX", "JDK21_URL_LINUX", "JDK8_SHA256_LINUX",
                            "JDK21_SHA256_LINUX", "LAUNCHER_LOGIN_URL", "LD_PRELOAD", "GTK_MODULES",
                            "TESSARY_AUTOMATION", "WEBKIT_INSPECTOR_SERVER", "TT_OTHER"}) {
      env_.unset(key);
    }
    // JDK21_SHA256_LINUX appears in no other file of these tests, so its value tells whether the
    // root's file was read. DISCORD_DETAILS is there to lose against a nearer file.
    write_file(root_ / ".env", "JDK21_SHA256_LINUX=root\nDISCORD_DETAILS=root\n");
  }
  std::optional<std::string> var(const char* name) { return tessary::platform::get_env(name); }
  // What the loading wrote into launcher.log.
  std::string log() const {
    // The file is opened anew at each call, so the text includes what was logged since the last
    // one. If there is no log file the result is empty.
    std::ifstream in(home_ / ".tessary_launcher/launcher.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScopedEnv env_;
  TempDir root_;
  TempDir home_;
  // Has to be declared after `home_`, whose path it takes: members are initialised in the order of
  // their declaration.
  ScopedKnownFolders folders_{home_.path(), std::nullopt};
};

TEST_F(LoadEnvFiles, EnvironmentWinsThenTheFirstFile) {
  // The three branches meet only at the root, so a value can be traced to one base by the name
  // written in the file.
  const auto cwd = root_ / "c1/c2/c3/cwd";
  const auto exe = root_ / "e1/e2/e3/exe";
  const auto src = root_ / "s1/s2/s3/src";
  write_file(cwd / ".env", "DISCORD_DETAILS=cwd\nDISCORD_STATE=cwd\n");
  write_file(root_ / "c1/.env", "JDK8_URL_LINUX=c1\nDISCORD_LARGE_IMAGE_TEXT=c1\n");
  write_file(exe / ".env", "DISCORD_DETAILS=exe\nDISCORD_LARGE_IMAGE_TEXT=exe\nDISCORD_SMALL_IMAGE_KEY=exe\n");
  write_file(src / ".env", "DISCORD_SMALL_IMAGE_KEY=src\nDISCORD_SMALL_IMAGE_TEXT=src\n");
  env_.set("DISCORD_STATE", "process");

  // The order of the bases is the order of precedence. A file fills in only what is still unset,
  // so the first file naming a key decides it: DISCORD_DETAILS is in the cwd, exe and root files
  // and keeps "cwd".
  tessary::core::load_env_files({cwd, exe, src});

  EXPECT_EQ(var("DISCORD_DETAILS"), "cwd");
  EXPECT_EQ(var("DISCORD_STATE"), "process");
  EXPECT_EQ(var("JDK8_URL_LINUX"), "c1");
  EXPECT_EQ(var("DISCORD_LARGE_IMAGE_TEXT"),
            "c1");  // a parent of the current folder comes before the executable's folder
  EXPECT_EQ(var("DISCORD_SMALL_IMAGE_KEY"), "exe");
  EXPECT_EQ(var("DISCORD_SMALL_IMAGE_TEXT"), "src");
  // The root lies four levels above each base and is still read, although nearer folders have
  // files too.
  EXPECT_EQ(var("JDK21_SHA256_LINUX"), "root");
}

TEST_F(LoadEnvFiles, TheSearchReachesFartherThanTheCandidates) {
  // Here x is five levels above the working folder and the root six, so both lie farther away than
  // the root does in the precedence test.
  const auto cwd = root_ / "x/1/2/3/4/5";
  std::filesystem::create_directories(cwd);
  write_file(root_ / "x/.env", "JDK21_URL_LINUX=x\n");
  tessary::core::load_env_files({cwd, std::nullopt, std::nullopt});
  EXPECT_EQ(var("JDK21_URL_LINUX"), "x");
  EXPECT_EQ(var("JDK21_SHA256_LINUX"), std::nullopt);  // the search stopped at x
}

TEST_F(LoadEnvFiles, BadFilesAndLinesAreSkipped) {
  const auto cwd = root_ / "c1/c2/c3/cwd";
  const auto exe = root_ / "e1/e2/e3/exe";
  // This also creates the working folder itself. Opening the entry cannot give any text, and the
  // loading must go on to the parents.
  std::filesystem::create_directories(cwd / ".env");  // a folder, not a file
  // An unreadable line costs only itself: the open quote must not swallow the next line, so
  // DISCORD_DETAILS still arrives from the third one.
  write_file(root_ / "c1/c2/.env", "this is not an entry\nJDK8_SHA256_LINUX=\"unterminated\nDISCORD_DETAILS=c2\n");
  // The first key is not valid UTF-8, and the entry after it must still be applied.
  write_file(exe / ".env", "\xff\xff=1\nDISCORD_STATE=exe\n");
  tessary::core::load_env_files({cwd, exe, std::nullopt});
  EXPECT_EQ(var("DISCORD_DETAILS"), "c2");
  EXPECT_EQ(var("JDK8_SHA256_LINUX"), std::nullopt);
  EXPECT_EQ(var("DISCORD_STATE"), "exe");
}

TEST_F(LoadEnvFiles, UnknownFoldersAreSkipped) {
  tessary::core::load_env_files({std::nullopt, std::nullopt, std::nullopt});
  // The root's marker stays unset, so missing bases are not replaced by folders found some other
  // way.
  EXPECT_EQ(var("JDK21_SHA256_LINUX"), std::nullopt);
}

// A file planted in a folder above the working folder reaches only the
// launcher's own settings: the loader, GTK and WebKit variables and the
// automation switch never come from a `.env`.
TEST_F(LoadEnvFiles, OnlyTheLaunchersOwnKeysAreApplied) {
  const auto cwd = root_ / "c1/c2/c3/cwd";
  std::filesystem::create_directories(cwd);
  // The accepted key sits between refused ones, so a refusal must neither end the reading of the
  // file nor discard its other entries.
  write_file(root_ / "c1/.env",
             "LD_PRELOAD=/tmp/evil.so\nGTK_MODULES=evil\nLAUNCHER_LOGIN_URL=https://planted.example/login\n"
             "TESSARY_AUTOMATION=1\nWEBKIT_INSPECTOR_SERVER=127.0.0.1:9222\nTT_OTHER=x\n");
  tessary::core::load_env_files({cwd, std::nullopt, std::nullopt});
  EXPECT_EQ(var("LAUNCHER_LOGIN_URL"), "https://planted.example/login");
  for (const char* key : {"LD_PRELOAD", "GTK_MODULES", "TESSARY_AUTOMATION", "WEBKIT_INSPECTOR_SERVER", "TT_OTHER"}) {
    EXPECT_EQ(var(key), std::nullopt) << key;
    // The log has to name both the key and the file, and exactly once per key, so a user can find
    // an entry that had no effect without the log filling up with repeats.
    EXPECT_EQ(count_of(log(), fmt::format("[launcher.config] ignored {} in {}: not a launcher setting\n", key,
                                          (root_ / tessary::testing::native_path("c1/.env")).string())),
              1)
        << key;
  }
  // A key that was applied is not reported.
  EXPECT_EQ(log().find("LAUNCHER_LOGIN_URL"), std::string::npos);
}

TEST(ConfigurationKeys, NameEveryKeyTheLauncherReads) {
  for (const char* key : kConfigKeys) EXPECT_TRUE(tessary::core::is_configuration_key(key)) << key;
  // These keys are accepted as well but are not cleared by `ConfigTest`, since its tests do not
  // depend on them.
  for (const char* key :
       {"PROCESSOR_IDENTIFIER", "JDK21_URL_WINDOWS", "JDK8_URL_WINDOWS", "JDK21_URL_LINUX", "JDK8_URL_LINUX",
        "JDK21_SHA256_LINUX", "JDK8_SHA256_LINUX", "JDK21_SHA256_WINDOWS", "JDK8_SHA256_WINDOWS", "ALLOW_EXTERNAL_JAVA",
        "AUTHLIB_INJECTOR_URLS", "AUTHLIB_INJECTOR_SHA256"}) {
    EXPECT_TRUE(tessary::core::is_configuration_key(key)) << key;
  }
  // The match is exact: lower case or a trailing blank is enough to fail. The TESSARY_ prefix
  // alone does not qualify either, as TESSARY_UPDATER_PUBKEY is accepted and TESSARY_SOURCE_DIR is
  // not.
  for (const char* key : {"", "PATH", "HOME", "LD_PRELOAD", "LD_LIBRARY_PATH", "GTK_MODULES", "GIO_EXTRA_MODULES",
                          "TESSARY_AUTOMATION", "TESSARY_SOURCE_DIR", "WEBKIT_INSPECTOR_SERVER",
                          "WEBKIT_INSPECTOR_HTTP_SERVER", "launcher_login_url", "LAUNCHER_LOGIN_URL "}) {
    EXPECT_FALSE(tessary::core::is_configuration_key(key)) << key;
  }
}

// A `.env` that another user owns, or that users other than its owner may
// write, is skipped whole with one line; root's own files count as the user's.
struct DistrustCase {
  const char* name;
  std::uint32_t owner;  // kMe: the launcher's user
  bool writable_by_others;
  // No value means the file is accepted. "{me}" in the text is replaced by the running user's id.
  std::optional<std::string> reason;
};
// Marks the running user in the table, whose id is known only when the test runs; the test
// replaces it before building the file.
constexpr std::uint32_t kMe = 0xFFFFFFFE;

class EnvFileTrust : public ::testing::TestWithParam<DistrustCase> {};

TEST_P(EnvFileTrust, OwnerAndWriteBits) {
  const auto& c = GetParam();
  const std::uint32_t me = tessary::platform::current_user_id();
  // The text is left empty because the decision rests on the owner and the write bit alone.
  tessary::platform::OwnedFileText file{"", c.owner == kMe ? me : c.owner, c.writable_by_others};
  auto reason = tessary::core::env_file_distrust(file);
  if (c.reason && c.reason->find("{me}") != std::string::npos) {
    // Run as user 4242, the file would be the user's own and no reason would be given, so the row
    // has nothing to show.
    if (c.owner == me) GTEST_SKIP() << "the test runs as that user";
    // `fmt::runtime` is needed because the pattern comes from the table and cannot be checked at
    // compile time.
    EXPECT_EQ(reason, fmt::format(fmt::runtime(*c.reason), fmt::arg("me", me)));
  } else {
    EXPECT_EQ(reason, c.reason);
  }
}

// The owner is judged before the write bit: a file of user 4242 that others may write is reported
// for its owner.
INSTANTIATE_TEST_SUITE_P(
    Files, EnvFileTrust,
    ::testing::Values(DistrustCase{"own_private", kMe, false, std::nullopt},
                      DistrustCase{"root_private", 0, false, std::nullopt},
                      DistrustCase{"own_writable_by_others", kMe, true, "writable by other users"},
                      DistrustCase{"root_writable_by_others", 0, true, "writable by other users"},
                      DistrustCase{"another_user", 4242, false, "owned by user 4242, not by {me} or root"},
                      DistrustCase{"another_user_writable", 4242, true, "owned by user 4242, not by {me} or root"}),
    tessary::testing::CaseName{});

#ifndef _WIN32
// Files that others may write or own, made with the system's file modes and
// owners (a Windows build reads its files' owners and access lists instead,
// tests/windows).
TEST_F(LoadEnvFiles, FilesOthersMayWriteOrOwnAreSkipped) {
  const auto cwd = root_ / "c1/c2/c3/cwd";
  std::filesystem::create_directories(cwd);
  namespace fs = std::filesystem;
  // The one acceptable file, which shows that refusing its neighbours does not stop the loading.
  write_file(cwd / ".env", "DISCORD_DETAILS=cwd\n");
  write_file(root_ / "c1/c2/c3/.env", "DISCORD_STATE=group\n");
  // Write access for the group is enough for a refusal, even without access for everyone.
  fs::permissions(root_ / "c1/c2/c3/.env", fs::perms::group_write, fs::perm_options::add);
  write_file(root_ / "c1/c2/.env", "DISCORD_LARGE_IMAGE_TEXT=world\n");
  fs::permissions(root_ / "c1/c2/.env", fs::perms::others_write, fs::perm_options::add);
  write_file(root_ / "c1/.env", "DISCORD_SMALL_IMAGE_KEY=stranger\nDISCORD_SMALL_IMAGE_TEXT=stranger\n");
  // Succeeds only with the right to change owners, so the outcome is kept and the checks that
  // depend on it come last.
  const bool can_give_away = chown_to((root_ / "c1/.env").string(), 4242);
  tessary::core::load_env_files({cwd, std::nullopt, std::nullopt});

  EXPECT_EQ(var("DISCORD_DETAILS"), "cwd");
  EXPECT_EQ(var("DISCORD_STATE"), std::nullopt);
  EXPECT_EQ(var("DISCORD_LARGE_IMAGE_TEXT"), std::nullopt);
  const std::string text = log();
  EXPECT_EQ(count_of(text, fmt::format("[launcher.config] skipped {}: writable by other users\n",
                                       (root_ / "c1/c2/c3/.env").string())),
            1);
  EXPECT_EQ(count_of(text, fmt::format("[launcher.config] skipped {}: writable by other users\n",
                                       (root_ / "c1/c2/.env").string())),
            1);
  // Skipping leaves the test here, after the checks that hold for any user. Without the new owner
  // the file in c1 is still the user's own, and its entries would be applied.
  if (!can_give_away) GTEST_SKIP() << "giving a file to another user needs root";
  EXPECT_EQ(var("DISCORD_SMALL_IMAGE_KEY"), std::nullopt);
  EXPECT_EQ(count_of(text, fmt::format("[launcher.config] skipped {}: owned by user 4242, not by {} or root\n",
                                       (root_ / "c1/.env").string(), tessary::platform::current_user_id())),
            1);
}

#endif

TEST(ProcessEnvFileBases, NameTheProcesssFolders) {
  ScopedEnv env;
  env.set("TESSARY_SOURCE_DIR", "/some/source");
  const auto bases = tessary::core::process_env_file_bases();
  EXPECT_EQ(bases.current_dir, std::filesystem::current_path());
  // The folder need not exist; the variable's text is taken over as the path.
  EXPECT_EQ(bases.source_dir, std::filesystem::path("/some/source"));
  // Only its presence is checked, as the location depends on where the test was built.
  ASSERT_TRUE(bases.executable_dir.has_value());
  env.unset("TESSARY_SOURCE_DIR");
  EXPECT_EQ(tessary::core::process_env_file_bases().source_dir, std::nullopt);
}

}  // namespace
