#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <mutex>

#include "platform/process_io.hpp"
#include "platform/windows/handle_io.hpp"

namespace tessary::platform {

// A write to a closed pipe already fails with an error on Windows. A program
// started without a console or with a standard stream left out has none:
// such a stream is put on the null device, for the system and the C runtime.
void prepare_process_io() {
  constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    const HANDLE current = GetStdHandle(kStreams[fd]);
    const bool has_handle = current != nullptr && current != INVALID_HANDLE_VALUE;
    const bool has_descriptor = _get_osfhandle(fd) >= 0;
    if (has_handle && has_descriptor) continue;
    const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) continue;
    if (!has_descriptor) _dup2(opened, fd);
    if (!has_handle) SetStdHandle(kStreams[fd], windows_io::handle_of(fd));
    if (opened != fd) _close(opened);
  }
}

void write_to_stderr(std::string_view bytes) noexcept {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  // A pipe may take a write in pieces, and two threads' pieces would alternate.
  // Never freed: threads may log while the process ends.
  static std::mutex& writing = *new std::mutex();
  const std::lock_guard lock(writing);
  windows_io::write_all(err, bytes);
}

}  // namespace tessary::platform
