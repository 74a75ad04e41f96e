/*
 * Makes a callable that blocks until the child ends, reaps it and gives its exit code.
 */
#include <sys/wait.h>

#include <cerrno>

#include "platform/child_end.hpp"

namespace tessary::platform {

std::function<std::optional<int>()> child_end_wait(int pid) {
  return [pid]() -> std::optional<int> {
    int status = 0;
    int rc = 0;
    while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // None when a signal ended the child or waitpid failed.
    return rc == pid && WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
  };
}

}  // namespace tessary::platform
