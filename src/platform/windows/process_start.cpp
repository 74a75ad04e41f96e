/*
 * Starts programs through CreateProcessW: finds the program's file, joins the arguments into one
 * command line and lets the child inherit just the standard handles named in the options.
 * start_in_job builds on start_process to put the child in a job before it runs. The remaining
 * functions prepare what a caller passes in: the job, an output pipe and an empty input. Those
 * that return a handle report failure by an invalid one with the last error set; open_child_pipe
 * returns the error code, or 0.
 */
#include "platform/windows/process_start.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/environment.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform::windows_io {

namespace {

void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    // Held back, because the number to write depends on what follows. Before a letter one
    // backslash stays one; before a quote it becomes 1 * 2 + 1 = 3, so a\"b is written a\\\"b.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double before a quote, which is itself escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // ... and before the closing quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// False for a folder too, so one that has the program's name does not end the search.
bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file itself, or with ".exe" or ".com" when the name has no extension.
std::optional<std::wstring> existing_program(const std::filesystem::path& candidate) {
  const std::wstring text = wide_path(candidate);
  if (is_file(text)) return text;
  // A name with an extension is taken as it stands: tool.v2 is not tried as tool.v2.exe.
  if (candidate.has_extension()) return std::nullopt;
  for (const wchar_t* extension : {L".exe", L".com"}) {
    if (is_file(text + extension)) return text + extension;
  }
  return std::nullopt;
}

// cmd.exe reads a batch file's arguments by rules of its own, which no
// quoting of ours can meet. Windows opens "run.bat.", "run.bat " and
// "run.bat::$DATA" as run.bat: the name is read as Windows reads it, its
// stream name and trailing dots and blanks dropped, before its extension is.
bool is_batch_file(const std::wstring& program) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name.
  std::wstring name = program.substr(program.find_last_of(L"\\/") + 1);
  // A drive can still lead the name only when no separator was found. It goes before the cut at
  // the colon, which would otherwise leave just the drive letter: "C:run.bat::$DATA" becomes
  // "run.bat::$DATA", then "run.bat".
  if (name.size() == program.size() && name.size() >= 2 && name[1] == L':') name.erase(0, 2);
  name = name.substr(0, name.find(L':'));
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towlower(c); });
  return name.ends_with(L".bat") || name.ends_with(L".cmd");
}

// The handle list of STARTUPINFOEX, freed when it goes.
class AttributeList {
 public:
  // The list keeps a pointer to the handles and does not copy them, so the vector must outlive
  // this object and stay unchanged.
  explicit AttributeList(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    // This call is expected to fail; it only tells the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      error_ = GetLastError();
      // Null keeps the destructor from deleting a list that was never set up. If only the update
      // below fails, list_ stays set and is still deleted.
      list_ = nullptr;
      return;
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      error_ = GetLastError();
    }
  }
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  // list_ points into buffer_, so a copy would refer to the other object's memory and delete its
  // list again.
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
  DWORD error() const { return error_; }

 private:
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD error_ = 0;
};

}  // namespace

// The first word is the program as the caller named it, not the path found for it; start_process
// gives that path to the system separately.
std::wstring command_line(const ProcessCommand& command) {
  std::wstring line;
  append_quoted(line, to_wide(command.program));
  for (const std::string& arg : command.args) {
    line += L' ';
    append_quoted(line, to_wide(arg));
  }
  return line;
}

// A name with a separator or colon is looked up directly, a relative one under base_dir if that is
// given. A bare name is searched for in PATH alone, so neither base_dir nor the current folder
// counts unless PATH lists it.
Result<std::wstring> resolve_program(const std::string& program, const std::filesystem::path& base_dir) {
  const std::filesystem::path given(to_wide(program));
  const std::wstring& text = given.native();
  if (program.empty()) return std::unexpected(os_error(ERROR_FILE_NOT_FOUND));
  if (text.find_first_of(L"\\/:") != std::wstring::npos) {
    const std::filesystem::path candidate = given.is_absolute() || base_dir.empty() ? given : base_dir / given;
    if (auto found = existing_program(candidate)) return *found;
    return std::unexpected(os_error(ERROR_FILE_NOT_FOUND));
  }
  const std::wstring path = to_wide(get_env("PATH").value_or(""));
  std::size_t start = 0;
  // Start may equal the size, after a final semicolon or with an empty PATH; that gives an empty
  // folder, which is skipped. For "A;B" the starts are 0 and 2, then 4 is past the size of 3 and
  // ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    std::wstring folder = path.substr(start, end - start);
    // A folder may be written in quotes.
    folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
    if (!folder.empty()) {
      if (auto found = existing_program(std::filesystem::path(folder) / given)) return *found;
    }
    start = end + 1;
  }
  return std::unexpected(os_error(ERROR_FILE_NOT_FOUND));
}

Result<StartedProcess> start_process(const ProcessCommand& command, const StartOptions& options) {
  // The system's strings end at a null character, so the child would get a shorter command line
  // than the caller gave.
  if (command.program.find('\0') != std::string::npos ||
      std::any_of(command.args.begin(), command.args.end(),
                  [](const std::string& arg) { return arg.find('\0') != std::string::npos; })) {
    return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
  }
  if (is_batch_file(to_wide(command.program))) {
    return fail(fmt::format("batch files are not started: {}", command.program));
  }
  const std::wstring program = TRY(resolve_program(command.program, options.working_dir));
  // Asked again of the path found, since that is the file the system will start.
  if (is_batch_file(program)) {
    return fail(fmt::format("batch files are not started: {}", from_wide(program)));
  }
  std::wstring line = command_line(command);

  // Output and error may share one handle, which is then listed once. The handles must already be
  // inheritable; listing them does not make them so.
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {options.standard_input, options.standard_output, options.standard_error}) {
    if (handle != nullptr && std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  std::optional<AttributeList> attributes;
  DWORD flags = options.flags | CREATE_UNICODE_ENVIRONMENT;
  if (!inherited.empty()) {
    attributes.emplace(inherited);
    if (attributes->error() != 0) return std::unexpected(os_error(static_cast<int>(attributes->error())));
    startup.lpAttributeList = attributes->get();
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = options.standard_input;
    startup.StartupInfo.hStdOutput = options.standard_output;
    startup.StartupInfo.hStdError = options.standard_error;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  const std::wstring dir = options.working_dir.empty() ? std::wstring() : wide_path(options.working_dir);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. The null
  // environment gives the child a copy of this process's. With no standard handles, nothing is
  // inherited.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &startup.StartupInfo, &info)) {
    return std::unexpected(last_os_error());
  }
  return StartedProcess{UniqueHandle(info.hProcess), UniqueHandle(info.hThread), info.dwProcessId};
}

// The caller must close its own write end once the child has started, or reading never comes to an
// end. If marking the handle fails, both ends already belong to the arguments and are closed by
// them.
DWORD open_child_pipe(UniqueHandle& launcher_read_end, UniqueHandle& child_write_end) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return GetLastError();
  launcher_read_end.reset(read_end);
  child_write_end.reset(write_end);
  // Only the write end becomes inheritable; the read end stays with this process.
  if (!SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return GetLastError();
  return 0;
}

UniqueHandle make_kill_job() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // When the last handle to the job closes, the system ends every process still in it, so the
  // caller keeps the handle for as long as they may run.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    // Closing the job may change the last error, which callers read when they get an invalid
    // handle.
    const DWORD error = GetLastError();
    job.reset();
    SetLastError(error);
  }
  return job;
}

Result<StartedProcess> start_in_job(const ProcessCommand& command, StartOptions options, HANDLE job) {
  // Suspended, the program cannot start children of its own before it is in the job; such children
  // would escape the job's end.
  options.flags |= CREATE_SUSPENDED;
  auto started = TRY(start_process(command, options));
  if (!AssignProcessToJobObject(job, started.process.get())) {
    // Read before TerminateProcess can overwrite it. The child has to be ended here, as it would
    // otherwise stay suspended for good.
    const Error error = last_os_error();
    TerminateProcess(started.process.get(), 1);
    return std::unexpected(error);
  }
  ResumeThread(started.thread.get());
  return started;
}

UniqueHandle open_null_input() {
  // Inheritable, so that it can serve as a child's standard input, where each read meets the end
  // at once.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace tessary::platform::windows_io
