#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary::testing;

// Start-up runs up to the windows; without a display the application cannot
// run, which ends the process as a fatal start-up failure.
TEST(LauncherStartup, EndsWithCode101WhenNoDisplayCanBeOpened) {
  TempDir home;
  const auto stderr_file = home / "stderr.txt";
  const ChildExit exit = run_child(build_dir() / "tessary-launcher", {},
                                   {{"HOME", home.path().string()},
                                    {"XDG_CONFIG_HOME", (home / "config").string()},
                                    {"XDG_DATA_HOME", (home / "data").string()},
                                    {"GDK_BACKEND", "x11"},
                                    {"DISPLAY", ""},
                                    {"WAYLAND_DISPLAY", ""}},
                                   ChildStderr::ToFile, stderr_file);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 101);
  EXPECT_NE(read_file(stderr_file).find("failed to run the application: no display could be opened for its windows\n"),
            std::string::npos);
  // The read of the stored settings made the configuration folder.
  EXPECT_TRUE(std::filesystem::is_directory(home / ".tessary_launcher"));
}
