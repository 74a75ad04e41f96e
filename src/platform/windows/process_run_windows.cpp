#include <windows.h>

#include <array>

#include "platform/os_error.hpp"
#include "platform/process_run.hpp"
#include "platform/windows/process_start.hpp"

namespace tessary::platform {

namespace {

// One output pipe read to its end on a thread of its own, keeping at most
// `limit` bytes.
struct Reader {
  windows_io::UniqueHandle pipe;
  std::string* sink = nullptr;
  std::size_t limit = 0;
  windows_io::UniqueHandle thread;

  static DWORD WINAPI run(void* self) {
    auto* reader = static_cast<Reader*>(self);
    std::array<char, 65536> buffer{};
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(reader->pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) || n == 0) {
        return 0;
      }
      const std::size_t room = reader->limit - std::min(reader->limit, reader->sink->size());
      reader->sink->append(buffer.data(), std::min<std::size_t>(room, n));
    }
  }
};

DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), 0x7fffffff));
}

}  // namespace

// The program and everything it starts run in a job of their own, which the
// time limit ends whole, as a process group is killed elsewhere.
Result<CapturedRun> run_captured(const ProcessCommand& command, std::chrono::milliseconds time_limit,
                                 std::size_t max_output_bytes) {
  CapturedRun run;
  std::array<Reader, 2> readers;
  windows_io::UniqueHandle out_write, err_write;
  if (const DWORD e = windows_io::open_child_pipe(readers[0].pipe, out_write); e != 0) {
    return std::unexpected(os_error(static_cast<int>(e)));
  }
  if (const DWORD e = windows_io::open_child_pipe(readers[1].pipe, err_write); e != 0) {
    return std::unexpected(os_error(static_cast<int>(e)));
  }
  const windows_io::UniqueHandle null_input = windows_io::open_null_input();
  if (!null_input.valid()) return std::unexpected(last_os_error());
  const windows_io::UniqueHandle job = windows_io::make_kill_job();
  if (!job.valid()) return std::unexpected(last_os_error());

  windows_io::StartOptions options;
  options.standard_input = null_input.get();
  options.standard_output = out_write.get();
  options.standard_error = err_write.get();
  options.flags = CREATE_NO_WINDOW;
  auto started = TRY(windows_io::start_in_job(command, options, job.get()));
  out_write.reset();
  err_write.reset();

  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  readers[0].sink = &run.standard_output;
  readers[1].sink = &run.standard_error;
  std::array<HANDLE, 2> threads{};
  DWORD running = 0;
  for (Reader& reader : readers) {
    reader.limit = max_output_bytes;
    reader.thread.reset(CreateThread(nullptr, 0, &Reader::run, &reader, 0, nullptr));
    if (reader.thread.valid()) threads[running++] = reader.thread.get();
  }
  // Both outputs end when the program and whatever it started have closed them.
  const bool ended = running == 0 || WaitForMultipleObjects(running, threads.data(), TRUE,
                                                            milliseconds_until(deadline)) != WAIT_TIMEOUT;
  if (ended && WaitForSingleObject(started.process.get(), milliseconds_until(deadline)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(started.process.get(), &code)) run.exit_code = static_cast<int>(code);
    if (running > 0) WaitForMultipleObjects(running, threads.data(), TRUE, INFINITE);
    return run;
  }
  TerminateJobObject(job.get(), 1);
  WaitForSingleObject(started.process.get(), INFINITE);
  // The job's processes are gone; a pipe still held outside it is let go.
  for (Reader& reader : readers) {
    if (reader.thread.valid() && WaitForSingleObject(reader.thread.get(), 1000) == WAIT_TIMEOUT) {
      CancelSynchronousIo(reader.thread.get());
      WaitForSingleObject(reader.thread.get(), INFINITE);
    }
  }
  run.exit_code.reset();
  run.timed_out = true;
  return run;
}

}  // namespace tessary::platform
