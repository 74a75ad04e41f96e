/*
 * Checks how a downloaded update is installed on Windows: which bundle kinds can install
 * themselves, the file name and command for each installer kind, the check of the leading bytes,
 * and the hand-over. The hand-over takes the install lock, compares the bytes with the verified
 * digest, puts a copy under the installer's name into the given folder and starts it. Only failing
 * hand-overs are run here, since one that succeeds ends the process. The last test covers the
 * later cleanup of download folders, which depends on the process ids kept in their names and in a
 * file inside.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/sha256.hpp"
#include "platform/read_only_file.hpp"
#include "platform/temporary_files.hpp"
#include "support/case_name.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "update/leftover_downloads.hpp"
#include "update/windows_installer.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

// The leading bytes that the format check wants of an "msi" update. All eight are needed: the
// ShortMsi row gives seven and is refused.
const std::string kMsiMark("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

struct BundleCase {
  std::string name;
  std::string bundle_type;
  bool on_linux;
  bool on_windows;
};

class InstallsItself : public ::testing::TestWithParam<BundleCase> {};

TEST_P(InstallsItself, ByTheKindAndThePlatform) {
  const auto& c = GetParam();
  EXPECT_EQ(update::installs_itself(c.bundle_type, core::kLinuxX64), c.on_linux);
  EXPECT_EQ(update::installs_itself(c.bundle_type, core::kWindowsX64), c.on_windows);
}

// Each kind belongs to one platform at most, and the package kinds such as deb and rpm to none.
// Kinds are compared exactly, so "MSI" is refused even on Windows.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallsItself,
    ::testing::Values(BundleCase{"AppImage", "appimage", true, false}, BundleCase{"Msi", "msi", false, true},
                      BundleCase{"Nsis", "nsis", false, true}, BundleCase{"Deb", "deb", false, false},
                      BundleCase{"Rpm", "rpm", false, false}, BundleCase{"App", "app", false, false},
                      BundleCase{"Unknown", "unknown", false, false}, BundleCase{"UpperCase", "MSI", false, false}),
    tessary::testing::CaseName());

TEST(WindowsInstaller, RunsInPassiveModeUnderItsKindsName) {
  // Nothing is created under this path; it only has to reappear unchanged in the commands.
  const fs::path folder = fs::path("C:") / "Temp" / "tessary-update-1-x";
  const fs::path msi = folder / update::windows_installer_file_name("msi");
  EXPECT_EQ(msi.filename(), "tessary-update.msi");
  // The package is an argument of msiexec, while the NSIS setup below is itself the program.
  // /passive shows progress without asking questions, and /norestart keeps the installer from
  // restarting the machine. The parentheses around the expected command keep the macro from
  // splitting the braces at their commas.
  EXPECT_EQ(update::windows_installer_command("msi", msi),
            (platform::ProcessCommand{"msiexec.exe", {"/i", msi.string(), "/passive", "/norestart"}}));
  const fs::path setup = folder / update::windows_installer_file_name("nsis");
  EXPECT_EQ(setup.filename(), "tessary-update-setup.exe");
  EXPECT_EQ(update::windows_installer_command("nsis", setup), (platform::ProcessCommand{setup.string(), {"/S"}}));
}

struct FormatCase {
  std::string name;
  std::string bundle_type;
  std::string bytes;
  std::string error;  // empty: accepted
};

class WindowsInstallerFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WindowsInstallerFormat, TakesOnlyTheBuildsKind) {
  const auto& c = GetParam();
  tessary::testing::TempDir dir;
  // The name says nothing about the kind, so the verdict can only come from the bytes.
  tessary::testing::write_file(dir / "update.download", c.bytes);
  auto file = platform::ReadOnlyFile::open(dir / "update.download");
  ASSERT_TRUE(file);
  const Status checked = update::check_windows_installer_format(c.bundle_type, *file);
  if (c.error.empty()) {
    EXPECT_TRUE(checked) << checked.error().message();
  } else {
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), c.error);
  }
}

// A row's bytes given as a plain literal end at the first zero byte, so NsisProgram holds three
// bytes. The padded MSI row adds its zeros through a std::string to keep them. The ELF literal is
// split because the E would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsInstallerFormat,
    ::testing::Values(FormatCase{"MsiPackage", "msi", kMsiMark + std::string(504, '\0'), ""},
                      FormatCase{"ProgramAsMsi", "msi", "MZ\x90",
                                 "invalid updater binary format: the update is not an MSI package"},
                      FormatCase{"ShortMsi", "msi", kMsiMark.substr(0, 7),
                                 "invalid updater binary format: the update is not an MSI package"},
                      FormatCase{"NsisProgram", "nsis", "MZ\x90\x00", ""},
                      FormatCase{"MsiAsNsis", "nsis", kMsiMark,
                                 "invalid updater binary format: the update is not a Windows installer program"},
                      FormatCase{"EmptyNsis", "nsis", "",
                                 "invalid updater binary format: the update is not a Windows installer program"},
                      FormatCase{"OtherKind", "appimage",
                                 "\x7F"
                                 "ELF",
                                 "invalid updater binary format: a `appimage` build cannot install updates itself"}),
    tessary::testing::CaseName());

// The hand-over's failures before the process would end: nothing of the
// installer is left, and the lock is free again.
TEST(WindowsInstaller, AHandOverThatCannotStartLeavesNothing) {
  tessary::testing::TempDir dir;
  // The text begins with the MSI mark, so the format check has no reason to refuse it in the calls
  // below.
  const std::string bytes = kMsiMark + "package";
  tessary::testing::write_file(dir / "update.download", bytes);
  auto file = platform::ReadOnlyFile::open(dir / "update.download");
  ASSERT_TRUE(file);
  std::mutex lock;

  // An NSIS build: the copy is no program this system can start.
  tessary::testing::write_file(dir / "nsis.download", "MZ-not-runnable");
  auto program = platform::ReadOnlyFile::open(dir / "nsis.download");
  ASSERT_TRUE(program);
  // The digest is right and the bytes begin with MZ, so the hand-over gets as far as starting the
  // copy. That start fails, and the copy has to be removed again.
  auto started = update::hand_over_windows_installer("nsis", *program, base::sha256_hex_lower("MZ-not-runnable"),
                                                     dir.path(), lock);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(),
            "the update installer " + (dir / "tessary-update-setup.exe").string() + " could not be started");
  EXPECT_FALSE(fs::exists(dir / "tessary-update-setup.exe"));

  // Bytes other than the verified ones are not handed over.
  auto changed = update::hand_over_windows_installer("msi", *file, std::string(64, '0'), dir.path(), lock);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(), "the update changed after its minisign signature was verified");
  EXPECT_FALSE(fs::exists(dir / "tessary-update.msi"));

  // Another install holds the lock.
  std::unique_lock held(lock);
  // The format and the digest both fit this time, which leaves the held lock as the only reason to
  // refuse.
  auto busy = update::hand_over_windows_installer("msi", *file, base::sha256_hex_lower(bytes), dir.path(), lock);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message(), "update install already in progress");
}

// A download folder outlives its launcher while the installer started from it
// runs: an installer that asks for an administrator's consent reads its
// package only after it, when a second launcher may have started. Once the
// installer has ended too, the next start removes the folder.
TEST(WindowsInstaller, ItsFolderStaysWhileTheInstallerRuns) {
  tessary::testing::TempDir tmp;
  tessary::testing::ScopedEnv env;
  // The cleanup searches the temporary folder, and platforms read different variables for it, so
  // all three point to the test's own folder. They must be set before the cleanup runs, or it
  // would search the real one.
  env.set("TMPDIR", tmp.path().string()).set("TMP", tmp.path().string()).set("TEMP", tmp.path().string());
  // No process has this id: launchers and installers that have ended.
  constexpr long kEnded = 1073741820;
  // Builds one download folder. The id in its name is the launcher's, here one that has ended, and
  // the optional file holds the installer's id. With every launcher gone, that file alone decides
  // whether the folder stays.
  const auto folder = [&](std::string_view ending, std::optional<std::string> installer) {
    const fs::path dir = tmp / fmt::format("tessary-update-{}-{}", kEnded, ending);
    tessary::testing::write_file(dir / update::windows_installer_file_name("msi"), kMsiMark);
    if (installer) tessary::testing::write_file(dir / std::string(update::kInstallerProcessFile), *installer);
    return dir;
  };
  // The test's own process plays the installer, as it is sure to be running during the cleanup.
  const fs::path running = folder("running", fmt::format("{}\n", platform::current_process_id()));
  const fs::path ended = folder("ended", fmt::format("{}\n", kEnded));
  const fs::path unnamed = folder("unnamed", std::nullopt);
  // Text that is not a process id counts like no installer at all, so the folder goes.
  const fs::path garbled = folder("garbled", std::string("an installer\n"));
  update::remove_leftover_update_folders();
  // Looks for the package and not just the folder, because a running installer may still have to
  // read it.
  EXPECT_TRUE(fs::exists(running / "tessary-update.msi"));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(unnamed));
  EXPECT_FALSE(fs::exists(garbled));
}

}  // namespace
