// A program that shows it was started: it writes "new launcher started" to the
// file that TESSARY_STARTED_PROBE_MARKER names. The update hand-over tests
// install copies of it as the new launcher. With TESSARY_STARTED_PROBE_MODE
// "crash" it then dies of a segmentation fault; with "hang" it writes its
// process id to the marker's name with ".pid" and waits (two minutes at most)
// until it is ended. Neither ever confirms its start.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main() {
  const char* marker = std::getenv("TESSARY_STARTED_PROBE_MARKER");
  if (marker == nullptr) return 1;
  std::FILE* file = std::fopen(marker, "w");
  if (file == nullptr) return 1;
  std::fputs("new launcher started\n", file);
  if (std::fclose(file) != 0) return 1;
  const char* mode = std::getenv("TESSARY_STARTED_PROBE_MODE");
  if (mode != nullptr && std::strcmp(mode, "crash") == 0) {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  }
  if (mode != nullptr && std::strcmp(mode, "hang") == 0) {
    const std::string pid_file = std::string(marker) + ".pid";
    std::FILE* pid = std::fopen(pid_file.c_str(), "w");
    if (pid == nullptr) return 1;
    std::fprintf(pid, "%ld\n", static_cast<long>(getpid()));
    if (std::fclose(pid) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::minutes(2));
  }
  return 0;
}
