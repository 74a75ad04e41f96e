#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <regex>

#include "platform/environment.hpp"
#include "platform/free_space.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_error.hpp"
#include "platform/process_exit.hpp"
#include "platform/processor_info.hpp"
#include "platform/startup_environment.hpp"
#include "platform/system_memory.hpp"
#include "platform/temporary_files.hpp"
#include "platform/thread.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;

namespace {

TEST(OsError, TheSystemsMessageAndCode) {
  // The texts are the system's own, which differ between versions and
  // languages: one line, its sentence, then the code.
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS}) {
    const std::string text = platform::os_error(static_cast<int>(code)).message();
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    EXPECT_TRUE(text.ends_with(suffix)) << text;
    // For code 2 the suffix has 13 characters, so the text needs at least 17: a lookup that found
    // no sentence and gave the code alone does not pass.
    EXPECT_GT(text.size(), suffix.size() + 3) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  const tessary::Error error = platform::os_error(ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(error.kind(), tessary::ErrorKind::System);
  EXPECT_EQ(error.os_code(), 3);
  // Stands for a failed call. Nothing may come between this and last_os_error(), since another API
  // call can replace the thread's last error.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::last_os_error().os_code(), 2);
}

TEST(KnownFolders, TheProfileAndTheRoamingApplicationData) {
  const auto profile = platform::known_folders()->user_profile();
  const auto roaming = platform::known_folders()->roaming_app_data();
  // Both values are dereferenced below, so an absent folder has to end the test here.
  ASSERT_TRUE(profile.has_value());
  ASSERT_TRUE(roaming.has_value());
  EXPECT_TRUE(profile->is_absolute()) << profile->string();
  EXPECT_TRUE(fs::is_directory(*profile)) << profile->string();
  EXPECT_TRUE(fs::is_directory(*roaming)) << roaming->string();
  // Both as the system names them: the roaming folder lies in the profile.
  EXPECT_EQ(profile->string(), platform::get_env("USERPROFILE"));
  EXPECT_EQ(roaming->string(), platform::get_env("APPDATA"));
  EXPECT_TRUE(roaming->string().starts_with(profile->string())) << roaming->string();
}

TEST(Environment, GetSetUnsetAndSetIfUnset) {
  // Cleared first, since the variable may have been inherited from the parent process.
  platform::unset_env("TESSARY_W_VAR");
  EXPECT_EQ(platform::get_env("TESSARY_W_VAR"), std::nullopt);
  platform::set_env_if_unset("TESSARY_W_VAR", "");
  EXPECT_EQ(platform::get_env("TESSARY_W_VAR"), "");  // empty counts as set
  platform::set_env_if_unset("TESSARY_W_VAR", "second");
  EXPECT_EQ(platform::get_env("TESSARY_W_VAR"), "");
  // Text outside ASCII has to come back as the same UTF-8 bytes.
  platform::set_env("TESSARY_W_VAR", "Привет, мир");
  EXPECT_EQ(platform::get_env("TESSARY_W_VAR"), "Привет, мир");
  // The C runtime's copy follows, for code that reads it with getenv.
  ASSERT_NE(std::getenv("TESSARY_W_VAR"), nullptr);
  // Emptied: the runtime's copy, which cannot hold an empty value, keeps no stale one.
  platform::set_env("TESSARY_W_VAR", "");
  EXPECT_EQ(platform::get_env("TESSARY_W_VAR"), "");
  EXPECT_EQ(std::getenv("TESSARY_W_VAR"), nullptr);
  platform::unset_env("TESSARY_W_VAR");
  EXPECT_EQ(platform::get_env("TESSARY_W_VAR"), std::nullopt);
  EXPECT_EQ(std::getenv("TESSARY_W_VAR"), nullptr);
  // The explicit length keeps the NUL inside the string. Windows ends a variable's value at a NUL,
  // so the value is refused whole: the variable stays unset and does not become "a".
  platform::set_env("TESSARY_W_NUL", std::string("a\0b", 3));
  EXPECT_EQ(platform::get_env("TESSARY_W_NUL"), std::nullopt);
  // Names are the system's: case does not matter.
  platform::set_env("Tessary_W_Case", "x");
  EXPECT_EQ(platform::get_env("TESSARY_W_CASE"), "x");
  // Unset under another spelling than it was set with, which removes the same variable.
  platform::unset_env("TESSARY_W_CASE");
}

TEST(Environment, TheStartupEnvironmentKeepsWhatTheProcessStartedWith) {
  ASSERT_TRUE(platform::get_env("PATH").has_value());
  EXPECT_EQ(platform::get_startup_env("PATH"), platform::get_env("PATH"));
  // The startup copy is looked up without regard to case as well.
  EXPECT_EQ(platform::get_startup_env("path"), platform::get_env("PATH"));
  // Set after the start, so the startup copy must not show it although get_env would.
  platform::set_env("TESSARY_W_LATER", "1");
  EXPECT_EQ(platform::get_startup_env("TESSARY_W_LATER"), std::nullopt);
  platform::unset_env("TESSARY_W_LATER");
}

TEST(Environment, ProcessFolders) {
  ASSERT_TRUE(platform::current_dir().has_value());
  EXPECT_EQ(*platform::current_dir(), fs::current_path());
  const auto exe_dir = platform::executable_dir();
  ASSERT_TRUE(exe_dir.has_value());
  EXPECT_TRUE(fs::exists(*exe_dir / "win-tests.exe") || fs::is_directory(*exe_dir)) << exe_dir->string();
}

TEST(SystemMemory, TheTotalPhysicalMemory) {
  const auto total = platform::total_physical_memory();
  ASSERT_TRUE(total.has_value());
  // The bound is 64 MiB, 67108864 bytes. It also catches a figure in the wrong unit: 8 GiB counted
  // in KiB is 8388608, which is below it.
  EXPECT_GT(*total, std::uint64_t{64} << 20);
}

TEST(ProcessorInfo, TheSystemsProcessorIdentifier) {
  const auto description = platform::processor_description();
  ASSERT_TRUE(description.has_value());
  // regex_match takes the whole text, so nothing may stand before or after the pattern. "X Family
  // 6 Model 1 Stepping 2, Y" fits; without the comma and the last word it does not.
  EXPECT_TRUE(std::regex_match(*description, std::regex(R"(\S.* Family \d+ Model \d+ Stepping \d+, \S+)")))
      << *description;
  const auto count = platform::available_processor_count();
  ASSERT_TRUE(count.has_value());
  EXPECT_GE(*count, 1u);
}

TEST(FreeSpace, TheSystemsFigureOrATestsStandIn) {
  tessary::testing::TempFolder tmp;
  auto space = platform::free_space_bytes(tmp.path());
  ASSERT_TRUE(space.has_value()) << space.error().chain();
  EXPECT_GT(*space, 0u);
  // The environment cannot set a figure: only a test, in the process.
  platform::set_env("TESSARY_TEST_HOOK_FREE_SPACE_BYTES", "12345");
  EXPECT_NE(platform::free_space_bytes(tmp.path()).value_or(0), 12345u);
  platform::unset_env("TESSARY_TEST_HOOK_FREE_SPACE_BYTES");
  platform::set_free_space_stand_in(12345);
  EXPECT_EQ(platform::free_space_bytes(tmp.path()).value_or(0), 12345u);
  platform::set_free_space_stand_in(std::nullopt);
  auto missing = platform::free_space_bytes(tmp / "missing" / "deeper");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), tessary::ErrorKind::System);
}

TEST(Threads, RunTheBodyOnANamedThreadAndWait) {
  // The body captures these locals by reference, which holds because the call returns only once
  // the thread has ended. The name needs no lock for the same reason: it is read after the wait.
  std::atomic<DWORD> thread_id{0};
  std::wstring name;
  auto ran = platform::run_on_thread_and_wait(std::size_t{8} << 20, "context-builder", [&] {
    thread_id = GetCurrentThreadId();
    // A deep frame fits the asked stack.
    volatile char big[4 << 20];
    big[0] = 1;
    // Touching both ends makes the 4 MiB array really use the stack, half of the 8 MiB asked for.
    big[sizeof big - 1] = 2;
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because older systems lack the function, and linking to it would keep
    // the binary from starting there. The cast goes through a plain function pointer to avoid the
    // compiler's warning about unlike function types.
    const auto get = reinterpret_cast<GetDescription>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR text = nullptr;
    if (get != nullptr && SUCCEEDED(get(GetCurrentThread(), &text)) && text != nullptr) {
      name = text;
      // The system allocates the description, and the caller has to release it with LocalFree.
      LocalFree(text);
    }
  });
  ASSERT_TRUE(ran.has_value()) << ran.error().chain();
  EXPECT_NE(thread_id.load(), 0u);
  EXPECT_NE(thread_id.load(), GetCurrentThreadId());
  // Empty when the system cannot report thread names; the name is then left unchecked.
  if (!name.empty()) {
    EXPECT_EQ(name, L"context-builder");
  }
}

TEST(ProcessIds, ThisProcessExistsAnEndedOneDoesNot) {
  EXPECT_EQ(platform::current_process_id(), static_cast<long>(GetCurrentProcessId()));
  EXPECT_TRUE(platform::process_exists(platform::current_process_id()));
  // Zero is the system's idle process and negative numbers are no process ids, so neither counts
  // as existing.
  EXPECT_FALSE(platform::process_exists(0));
  EXPECT_FALSE(platform::process_exists(-5));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // A writable array, since CreateProcessW may change the command line in place and a string
  // literal must not be written to.
  wchar_t command[] = L"cmd.exe /c exit 0";
  ASSERT_TRUE(
      CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info));
  WaitForSingleObject(info.hProcess, 10000);
  // Ended, although this handle still holds its id.
  EXPECT_FALSE(platform::process_exists(static_cast<long>(info.dwProcessId)));
  // Closed only after the check: the open process handle keeps the id from being given to a new
  // process in the meantime.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace
