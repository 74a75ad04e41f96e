/*
 * Runs a function on a new thread with a stack size of the caller's choice and returns once it has
 * finished, so to the caller it acts like a plain call.
 */
#include <process.h>
#include <windows.h>

#include <string>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#include "platform/windows/handle_io.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

// The name shows in debuggers and crash reports; Windows takes no shorter limit.
constexpr std::size_t kMaxThreadName = 63;

// body must let no exception out, as nothing here catches one.
unsigned __stdcall run_body(void* body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

// SetThreadDescription exists from Windows 10 1607 on; older systems go without.
void name_thread(HANDLE thread, std::string_view name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set == nullptr) return;
  const std::wstring wide = windows_io::to_wide(name.substr(0, kMaxThreadName));
  set(thread, wide.c_str());
}

}  // namespace

Status run_on_thread_and_wait(std::size_t stack_bytes, std::string_view name, std::function<void()> body) {
  // The size is passed on in 32 bits: 4294967296 would be cut to 0, which asks for the default
  // stack.
  if (stack_bytes > 0xffffffffu) return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
  // The thread gets the address of the local body, which stays alive because this function waits
  // for the end. It starts suspended so that it has its name before body runs.
  const uintptr_t started = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &run_body, &body,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr);
  if (started == 0) return std::unexpected(last_os_error());
  windows_io::UniqueHandle thread(reinterpret_cast<HANDLE>(started));
  name_thread(thread.get(), name);
  ResumeThread(thread.get());
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace tessary::platform
