#include "platform/linux/tied_spawn.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/environment.hpp"

extern char** environ;

namespace tessary::platform::linux_io {

namespace {

// The program's file as execvp would find it; empty when none is there.
std::string find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string path = get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// In the forked child: only calls that are safe between fork and exec.
[[noreturn]] void become(const char* file, char* const* argv, int report_fd, pid_t launcher) {
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The launcher may have ended before the line above.
  if (getppid() != launcher) _exit(127);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int err = 0;
  for (int fd = 0; fd < 3 && err == 0; ++fd) {
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) err = errno;
    else if (opened != fd && (dup2(opened, fd) < 0 || close(opened) < 0)) err = errno;
  }
  if (err == 0) {
    // Every descriptor from 3 on goes, but the report's, which closes on exec.
    if (report_fd > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(report_fd - 1), 0u);
    syscall(SYS_close_range, static_cast<unsigned>(report_fd + 1), ~0u, 0u);
    execve(file, argv, environ);
    err = errno;
  }
  (void)!write(report_fd, &err, sizeof err);
  _exit(127);
}

}  // namespace

int spawn_tied(const ProcessCommand& command, pid_t& pid) {
  const std::string file = find_program(command.program);
  if (file.empty()) return ENOENT;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t launcher = getpid();
  const pid_t child = fork();
  if (child < 0) {
    const int err = errno;
    close(report[0]);
    close(report[1]);
    return err;
  }
  if (child == 0) become(file.c_str(), argv.data(), report[1], launcher);
  close(report[1]);
  // The report's end closes at the exec; an error number comes before that.
  int err = 0;
  ssize_t got = 0;
  while ((got = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err) && err != 0) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err;
  }
  pid = child;
  return 0;
}

}  // namespace tessary::platform::linux_io
