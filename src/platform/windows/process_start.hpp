#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "platform/child_process.hpp"
#include "platform/windows/handle_io.hpp"

namespace tessary::platform::windows_io {

// The command line that hands `args` to a program as the C runtime (and
// CommandLineToArgvW) splits it again: an argument with blanks or quotes is
// quoted, its quotes and the backslashes before them escaped.
std::wstring command_line(const ProcessCommand& command);

// The program to start: a name without a folder part is searched in PATH's
// folders; a relative path is taken from `base_dir`. A name without an
// extension also finds "{name}.exe" and "{name}.com". Fails with the system's
// "file not found" when there is none.
Result<std::wstring> resolve_program(const std::string& program, const std::filesystem::path& base_dir);

// How a process is started.
struct StartOptions {
  // The child's standard streams, each an inheritable handle; the child
  // inherits these three and nothing else. All null: it inherits nothing and
  // a console program uses its own console's streams.
  HANDLE standard_input = nullptr;
  HANDLE standard_output = nullptr;
  HANDLE standard_error = nullptr;
  // Empty: the launcher's own current folder.
  std::filesystem::path working_dir;
  // CreateProcessW's creation flags (CREATE_NO_WINDOW, CREATE_NEW_CONSOLE,
  // CREATE_SUSPENDED, ...).
  DWORD flags = 0;
};

struct StartedProcess {
  UniqueHandle process;
  UniqueHandle thread;
  DWORD pid = 0;
};

// Starts the command with the launcher's environment.
Result<StartedProcess> start_process(const ProcessCommand& command, const StartOptions& options);

// An anonymous pipe whose launcher end is never inherited and whose child end
// is inheritable (to be listed in StartOptions). Returns 0 or the error code.
DWORD open_child_pipe(UniqueHandle& launcher_read_end, UniqueHandle& child_write_end);

// The null device, inheritable, for a child's standard input.
UniqueHandle open_null_input();

// A job that kills every process in it once its last handle goes; invalid
// with the system's error in GetLastError.
UniqueHandle make_kill_job();

// Starts the command suspended, puts it into `job` and lets it run: nothing
// it starts can escape the job first. A process that cannot join the job is
// ended again.
Result<StartedProcess> start_in_job(const ProcessCommand& command, StartOptions options, HANDLE job);

}  // namespace tessary::platform::windows_io
