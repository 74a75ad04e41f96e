#include <windows.h>

#include <memory>

#include "platform/child_end.hpp"
#include "platform/windows/process_start.hpp"

namespace tessary::platform {

std::function<std::optional<int>()> child_end_wait(int pid) {
  // The child's own handle, kept by its owner until the end is seen, holds
  // the id: no other process can have taken it meanwhile.
  auto process = std::make_shared<windows_io::UniqueHandle>(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  return [process]() -> std::optional<int> {
    if (!process->valid() || WaitForSingleObject(process->get(), INFINITE) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process->get(), &code)) return std::nullopt;
    return static_cast<int>(code);
  };
}

}  // namespace tessary::platform
