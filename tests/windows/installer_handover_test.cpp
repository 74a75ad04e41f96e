/*
 * Checks how an installer file and its kind become a command, and how that command is started,
 * with small files in a temporary folder. The first two tests only ask installer_command for a
 * program and its arguments, or for its error, and run nothing. The last one goes through
 * start_installer, which takes the same path and kind and starts a real process.
 */
#include "platform/windows/installer_handover.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/environment.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;

namespace {

TEST(InstallerHandover, EachWindowsBundleRunsInItsPassiveMode) {
  tessary::testing::TempFolder tmp;
  // A few bytes stand in for each bundle, so building the command cannot depend on a readable
  // package inside.
  std::ofstream(tmp / "Tessary Launcher_1.2.0_x64_en-US.msi") << "msi";
  std::ofstream(tmp / "Tessary Launcher_1.2.0_x64-setup.exe") << "MZ";
  auto msi = platform::windows_io::installer_command(tmp / "Tessary Launcher_1.2.0_x64_en-US.msi", "msi");
  ASSERT_TRUE(msi.has_value()) << msi.error().chain();
  // With an absolute path no search of PATH decides which msiexec.exe runs.
  EXPECT_TRUE(fs::path(msi->program).is_absolute()) << msi->program;
  EXPECT_EQ(fs::path(msi->program).filename().string(), "msiexec.exe");
  EXPECT_EQ(msi->args, (std::vector<std::string>{"/i", (tmp / "Tessary Launcher_1.2.0_x64_en-US.msi").string(),
                                                 "/passive", "/norestart"}));
  auto nsis = platform::windows_io::installer_command(tmp / "Tessary Launcher_1.2.0_x64-setup.exe", "nsis");
  ASSERT_TRUE(nsis.has_value()) << nsis.error().chain();
  // An nsis bundle is its own program: the file itself is run, with the silent switch as its
  // single argument.
  EXPECT_EQ(*nsis, (platform::ProcessCommand{(tmp / "Tessary Launcher_1.2.0_x64-setup.exe").string(), {"/S"}}));
}

TEST(InstallerHandover, OnlyAnInstallerThatFitsItsKind) {
  tessary::testing::TempFolder tmp;
  std::ofstream(tmp / "setup.exe") << "MZ";
  std::ofstream(tmp / "update.msi") << "msi";
  fs::create_directory(tmp / "folder.msi");
  struct Case {
    fs::path installer;
    const char* kind;
  };
  // The first two cases swap ending and kind. folder.msi has the right ending and kind but is a
  // directory, so the name alone is not enough.
  for (const Case& c : {Case{tmp / "setup.exe", "msi"}, Case{tmp / "update.msi", "nsis"},
                        Case{tmp / "setup.exe", "appimage"}, Case{tmp / "missing.msi", "msi"},
                        Case{tmp / "folder.msi", "msi"}, Case{tmp / "setup.exe", "unknown"}}) {
    auto command = platform::windows_io::installer_command(c.installer, c.kind);
    ASSERT_FALSE(command.has_value()) << c.installer.string() << " " << c.kind;
    EXPECT_EQ(command.error().message(),
              "the installer " + c.installer.string() + " is not a " + c.kind + " bundle");
  }
}

TEST(InstallerHandover, TheInstallerIsStartedOnItsOwn) {
  tessary::testing::TempFolder tmp;
  // A stand-in installer that ends at once.
  fs::copy_file(platform::executable_dir().value() / "child-helper.exe", tmp / "setup.exe");
  auto started = platform::windows_io::start_installer(tmp / "setup.exe", "nsis");
  EXPECT_TRUE(started.has_value()) << started.error().chain();
}

}  // namespace
