#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary::testing;

namespace {

// The real launcher in `home` with no display to open; its standard error
// goes to stderr.txt there.
ChildExit start_without_display(const TempDir& home) {
  return run_child(build_dir() / "tessary-launcher", {},
                   {{"HOME", home.path().string()},
                    {"XDG_CONFIG_HOME", (home / "config").string()},
                    {"XDG_DATA_HOME", (home / "data").string()},
                    {"GDK_BACKEND", "x11"},
                    {"DISPLAY", ""},
                    {"WAYLAND_DISPLAY", ""}},
                   ChildStderr::ToFile, home / "stderr.txt");
}

}  // namespace

// Start-up runs up to the windows; without a display the application cannot
// run, which ends the process as a fatal start-up failure.
TEST(LauncherStartup, EndsWithCode101WhenNoDisplayCanBeOpened) {
  TempDir home;
  const ChildExit exit = start_without_display(home);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 101);
  EXPECT_NE(read_file(home / "stderr.txt")
                .find("failed to run the application: no display could be opened for its windows\n"),
            std::string::npos);
  // The read of the stored settings made the configuration folder.
  EXPECT_TRUE(std::filesystem::is_directory(home / ".tessary_launcher"));
}

// A settings.json linked to /dev/zero is not followed: start-up goes on with
// the default settings up to the display (it was read until memory ran out).
TEST(LauncherStartup, ASettingsFileLinkedToAnEndlessDeviceIsNotRead) {
  TempDir home;
  std::filesystem::create_directories(home / ".tessary_launcher");
  std::filesystem::create_symlink("/dev/zero", home / ".tessary_launcher" / "settings.json");
  const ChildExit exit = start_without_display(home);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 101);
  EXPECT_NE(read_file(home / "stderr.txt").find("no display could be opened"), std::string::npos);
}
