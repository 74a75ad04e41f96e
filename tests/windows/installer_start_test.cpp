#include "platform/installer_start.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/environment.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/read_only_file.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/private_folder_security.hpp"
#include "platform/windows/user_identity.hpp"
#include "support/scoped_env.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;
namespace windows_io = tessary::platform::windows_io;

namespace {

// A stand-in installer that does what `args` say (child-helper.exe's words).
fs::path stand_in_installer(const fs::path& folder) {
  const fs::path setup = folder / "setup.exe";
  fs::copy_file(platform::executable_dir().value() / "child-helper.exe", setup);
  return setup;
}

// Whether the process has ended within ten seconds.
bool ends(long pid) {
  windows_io::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  return !process.valid() || WaitForSingleObject(process.get(), 10000) == WAIT_OBJECT_0;
}

TEST(InstallerStart, TheInstallerIsStartedOnItsOwnAndItsProcessNamed) {
  tessary::testing::TempFolder tmp;
  const fs::path setup = stand_in_installer(tmp.path());
  const fs::path told = tmp / "pid.txt";
  auto started = platform::start_installer({setup.string(), {"pid-to", told.string()}});
  ASSERT_TRUE(started.has_value()) << started.error().chain();
  ASSERT_TRUE(started->has_value());
  EXPECT_TRUE(ends(**started));
  EXPECT_EQ(std::stol(tessary::testing::slurp(told)), **started);
}

TEST(InstallerStart, AProgramThatIsNotThereIsAnError) {
  tessary::testing::TempFolder tmp;
  auto started = platform::start_installer({(tmp / "missing-setup.exe").string(), {"/S"}});
  EXPECT_FALSE(started.has_value());
}

// The verified installer is held open from its check until it has started:
// meanwhile nothing can write, rename or delete it, while the system can
// still read and start it.
TEST(InstallerStart, AHeldInstallerCannotBeChangedAndStillStarts) {
  tessary::testing::TempFolder tmp;
  const fs::path setup = stand_in_installer(tmp.path());
  auto opened = platform::ReadOnlyFile::open_held(setup);
  ASSERT_TRUE(opened.has_value()) << opened.error().chain();
  std::optional<platform::ReadOnlyFile> held(std::move(*opened));

  windows_io::UniqueHandle writer(CreateFileW(setup.c_str(), GENERIC_WRITE, windows_io::kShareAll, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(writer.valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(setup.c_str()));
  EXPECT_FALSE(MoveFileW(setup.c_str(), (tmp / "other.exe").c_str()));
  EXPECT_TRUE(fs::exists(setup));
  {
    windows_io::UniqueHandle reader(CreateFileW(setup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(reader.valid());
  }

  const fs::path told = tmp / "pid.txt";
  auto started = platform::start_installer({setup.string(), {"pid-to", told.string()}});
  ASSERT_TRUE(started.has_value()) << started.error().chain();
  ASSERT_TRUE(started->has_value());
  ASSERT_TRUE(ends(**started));

  // Let go, it is an ordinary file again.
  held.reset();
  EXPECT_TRUE(DeleteFileW(setup.c_str())) << GetLastError();
}

// The download folder is the user's alone, whatever the temporary folder is:
// it is made with an access list of its own (nothing inherited) by which only
// the user may write. Wine keeps no access lists (it reads a folder's from
// its Unix mode), so what is checked here is the list handed to the system.
TEST(PrivateTempDir, IsMadeWithAnAccessListOnlyTheUserWrites) {
  auto security = windows_io::PrivateFolderSecurity::make();
  ASSERT_TRUE(security.has_value()) << security.error().chain();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(security->descriptor(), &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(security->descriptor(), &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 3);
  const windows_io::Sid& user = windows_io::current_user_sid();
  constexpr ACCESS_MASK kWrites = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE |
                                  WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
    // What is made inside inherits it.
    EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
        << "entry " << i;
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (EqualSid(sid, const_cast<BYTE*>(user.data()))) {
      EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << "entry " << i;
    } else {
      EXPECT_EQ(allowed->Mask & kWrites, 0u) << "entry " << i;
      EXPECT_NE(allowed->Mask & GENERIC_READ, 0u) << "entry " << i;
    }
  }
  void* first = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &first));
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(first)->SidStart, const_cast<BYTE*>(user.data())));

  auto made = platform::create_private_temp_dir("tessary-private-");
  ASSERT_TRUE(made.has_value()) << made.error().chain();
  EXPECT_TRUE(fs::is_directory(*made));
  std::error_code ignored;
  fs::remove_all(*made, ignored);
}

// A temporary folder whose path is too long is refused: no other folder
// (the system's own temporary folder, which others may write) is taken.
TEST(PrivateTempDir, ATemporaryFolderTooLongIsRefused) {
  const std::string long_folder = "C:\\" + std::string(300, 'a');
  tessary::testing::ScopedEnv env;
  env.set("TMP", long_folder).set("TEMP", long_folder);
  auto made = platform::create_private_temp_dir("tessary-private-");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().chain(), "the temporary folder's path is too long (more than 260 characters)");
  EXPECT_TRUE(platform::own_private_temp_dirs("tessary-").empty());
}

}  // namespace
