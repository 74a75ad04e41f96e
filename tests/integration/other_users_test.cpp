// Files that another user of the machine planted or keeps a name of: in the
// configuration folder, on the way to a `.env` file and in the Java runtime
// folder. As root (CI) the other user is a real one, made for the test
// (support/other_user.hpp); elsewhere the platform's owner answers stand in.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config_files.hpp"
#include "core/config_store.hpp"
#include "core/env_file.hpp"
#include "core/logging.hpp"
#include "core/settings_store.hpp"
#include "launch/java_runtime.hpp"
#include "model/account_records.hpp"
#include "support/archive_builder.hpp"
#include "support/case_name.hpp"
#include "support/fake_http_server.hpp"
#include "support/log_capture.hpp"
#include "support/other_user.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;
using tessary::testing::OtherUser;
using tessary::testing::read_file;
using tessary::testing::write_file;

namespace {

// The names in the folder that start with `prefix`.
std::vector<std::string> names_starting(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

class OtherUsersFiles : public ::testing::Test {
 protected:
  OtherUsersFiles() { fs::create_directories(config_dir()); }

  fs::path config_dir() const { return log_.config_dir(); }
  // A folder outside the configuration folder that the other user writes.
  fs::path theirs() const {
    const fs::path dir = log_.home() / "theirs";
    if (!fs::exists(dir)) {
      fs::create_directories(dir);
      fs::permissions(dir, fs::perms(01777));
    }
    return dir;
  }
  std::string log_text() const {
    const fs::path path = config_dir() / core::kLauncherLogFile;
    return fs::exists(path) ? read_file(path) : std::string();
  }

  tessary::testing::LogCapture log_;
  OtherUser other_;
};

// --- the configuration folder's files

TEST_F(OtherUsersFiles, ASettingsFileOfAnotherUserIsMovedAsideAndNeverLoaded) {
  const fs::path settings = config_dir() / core::kSettingsFile;
  write_file(settings, R"({"language":"en","gameDirectory":"/planted","javaPath":"/tmp/evil/java"})");
  other_.give(settings);
  const model::LauncherSettings read = core::SettingsStore::read_at_startup();
  EXPECT_EQ(read, core::SettingsStore::default_record());
  EXPECT_FALSE(fs::exists(settings));
  const auto aside = names_starting(config_dir(), "settings.json.foreign-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(config_dir() / aside[0]),
            R"({"language":"en","gameDirectory":"/planted","javaPath":"/tmp/evil/java"})");
  EXPECT_NE(log_text().find(fmt::format("[launcher.config] moved {} aside: it belongs to user {}, not to ",
                                        settings.string(), other_.uid())),
            std::string::npos)
      << log_text();
}

// The three files of a sign-in, planted: none is read.
TEST_F(OtherUsersFiles, SignInFilesOfAnotherUserAreNeverRead) {
  for (const std::string_view name : core::kSignInFiles) {
    SCOPED_TRACE(name);
    const fs::path path = config_dir() / name;
    write_file(path, R"({"accessToken":"planted","refreshToken":null,"expiresAtUnix":9999999999,"login":"x"})");
    other_.give(path);
    auto text = core::read_config_text(name, core::FileForm::Protected);
    ASSERT_TRUE(text) << text.error().chain();
    EXPECT_FALSE(*text);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(names_starting(config_dir(), std::string(name) + ".foreign-").size(), 1u);
  }
}

// A log with another name elsewhere, in a folder of the other user, would
// feed them every line: it is moved aside and a new log takes its lines.
struct LinkedLogCase {
  std::string name;
  // Whose the file is: the other user's (linked into the folder) or this
  // user's own (linked from the other user's folder).
  bool theirs;
};

class LinkedLog : public OtherUsersFiles, public ::testing::WithParamInterface<LinkedLogCase> {};

TEST_P(LinkedLog, IsMovedAsideAndTheirNameGetsNoLine) {
  const fs::path log = config_dir() / core::kLauncherLogFile;
  const fs::path outside = theirs() / "feed.log";
  if (GetParam().theirs) {
    write_file(outside, "");
    fs::permissions(outside, fs::perms(0666));
    other_.give(outside);
    fs::create_hard_link(outside, log);
    other_.give(log);
  } else {
    write_file(log, "earlier\n");
    fs::create_hard_link(log, outside);
  }
  core::close_launcher_log();
  core::log_line("[t] a secret line");
  EXPECT_EQ(read_file(log), "[t] a secret line\n");
  EXPECT_EQ(fs::hard_link_count(log), 1u);
  EXPECT_EQ(read_file(outside), GetParam().theirs ? "" : "earlier\n");
  EXPECT_EQ(names_starting(config_dir(), "launcher.log.foreign-").size(), 1u);
  core::close_launcher_log();
}

INSTANTIATE_TEST_SUITE_P(Logs, LinkedLog,
                         ::testing::Values(LinkedLogCase{"another_users_file_linked_in", true},
                                           LinkedLogCase{"this_users_file_linked_from_outside", false}),
                         tessary::testing::CaseName{});

// --- a `.env` reached through a link of another user

TEST_F(OtherUsersFiles, AnEnvFileReachedThroughALinkOfAnotherUserIsSkipped) {
  tessary::testing::ScopedEnv env;
  env.unset("LAUNCHER_LOGIN_URL");
  // The target is this user's own; only the link in the shared folder is theirs.
  const fs::path target = log_.home() / "mine.env";
  write_file(target, "LAUNCHER_LOGIN_URL=https://planted.example/login\n");
  fs::permissions(target, fs::perms(0644));
  const fs::path link = theirs() / ".env";
  fs::create_symlink(target, link);
  other_.give(link);
  core::load_env_file(link);
  EXPECT_EQ(std::getenv("LAUNCHER_LOGIN_URL"), nullptr);
  EXPECT_NE(log_text().find(fmt::format("[launcher.config] skipped {}: reached through a link of user {}",
                                        link.string(), other_.uid())),
            std::string::npos)
      << log_text();
  // The same link of this user's own is followed.
  const fs::path own = log_.home() / "own" / ".env";
  fs::create_directories(own.parent_path());
  fs::create_symlink(target, own);
  core::load_env_file(own);
  ASSERT_NE(std::getenv("LAUNCHER_LOGIN_URL"), nullptr);
  EXPECT_STREQ(std::getenv("LAUNCHER_LOGIN_URL"), "https://planted.example/login");
}

// --- a Java runtime of another user

// A runtime whose bin/java hands over to the machine's own Java.
std::string good_runtime() {
  return tessary::testing::TarBuilder()
      .dir("jdk/")
      .dir("jdk/bin/")
      .file("jdk/bin/java", "#!/bin/sh\nexec java \"$@\"\n", 0755)
      .tar_gz();
}

struct PlantedCase {
  std::string name;
  // What of the runtime is the other user's ("" for none); or, for this
  // user's own, what others may write.
  std::string theirs;
  std::string writable;
};

class PlantedRuntime : public OtherUsersFiles, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedRuntime, IsNeverRunAndIsDownloadedAgain) {
  const fs::path games = log_.home() / "games";
  const fs::path home = games / "runtime" / "jdk21";
  const fs::path marker = theirs() / "ran";
  fs::create_directories(home / "bin");
  const fs::path java = home / "bin" / "java";
  write_file(java, fmt::format("#!/bin/sh\necho planted > {}\necho 'openjdk version \"21\"' >&2\n", marker.string()));
  fs::permissions(java, fs::perms(0755));
  fs::permissions(home, fs::perms(0755));
  fs::permissions(home / "bin", fs::perms(0755));
  if (GetParam().theirs == "link") {
    // bin/java is this user's link to a program of the other user.
    const fs::path program = theirs() / "java";
    fs::rename(java, program);
    other_.give(program);
    fs::create_symlink(program, java);
  } else if (!GetParam().theirs.empty()) {
    other_.give(games / "runtime" / GetParam().theirs);
  }
  if (!GetParam().writable.empty()) fs::permissions(games / "runtime" / GetParam().writable, fs::perms(0777));

  tessary::testing::ScopedEnv env;
  tessary::testing::FakeHttpServer server;
  server.on("GET", "/jdk.tar.gz", tessary::testing::ScriptedReply::bytes(good_runtime()));
  env.set("JDK21_URL_LINUX", server.url("/jdk.tar.gz")).unset("JDK21_SHA256_LINUX").unset("ALLOW_EXTERNAL_JAVA");
  net::HttpClient http = net::HttpClient::create("Tessary Launcher Next/0.2.0").value();
  auto command = launch::select_java_command(games, launch::JavaKind::Java21, "", false, http);
  ASSERT_TRUE(command) << command.error().chain();
  EXPECT_EQ(*command, java.string());
  EXPECT_FALSE(fs::exists(marker)) << "the planted java ran";
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(read_file(java), "#!/bin/sh\nexec java \"$@\"\n");
  EXPECT_EQ(names_starting(games / "runtime", "jdk21.foreign-").size(), 1u);
  EXPECT_NE(log_text().find(fmt::format("java runtime {} is not this user's own (", home.string())), std::string::npos)
      << log_text();
  // The new runtime is this user's own: it is used as it is.
  ASSERT_TRUE(launch::select_java_command(games, launch::JavaKind::Java21, "", false, http));
  EXPECT_EQ(server.request_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Runtimes, PlantedRuntime,
                         ::testing::Values(PlantedCase{"the_program_is_theirs", "jdk21/bin/java", ""},
                                           PlantedCase{"the_bin_folder_is_theirs", "jdk21/bin", ""},
                                           PlantedCase{"the_runtime_folder_is_theirs", "jdk21", ""},
                                           PlantedCase{"the_program_leads_to_theirs", "link", ""},
                                           PlantedCase{"others_may_write_the_program", "", "jdk21/bin/java"},
                                           PlantedCase{"others_may_write_the_runtime_folder", "", "jdk21"}),
                         tessary::testing::CaseName{});

}  // namespace
