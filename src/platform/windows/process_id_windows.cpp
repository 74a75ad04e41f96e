#include <windows.h>

#include "platform/temporary_files.hpp"
#include "platform/windows/handle_io.hpp"

namespace tessary::platform {

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_exists(long pid) {
  // A long holds 32 bits on Windows, as a process id does.
  if (pid <= 0) return false;
  windows_io::UniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  // A process of another user may refuse to be opened: it exists all the same.
  if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
  // An ended process whose handle someone still holds keeps its id: it is gone.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace tessary::platform
