#pragma once

// The processes below a process, the memory and processor time they hold,
// read from /proc.

#include <cstdint>
#include <string>
#include <vector>

namespace tessary::testing {

// A process of the system as /proc tells of it.
struct ProcessEntry {
  int pid = 0;
  int parent = 0;
  char state = '?';
  // Its command line, a word an element.
  std::vector<std::string> argv;
};

// Every process of the system, from /proc.
std::vector<ProcessEntry> every_process();

// Every process below `pid` (its children, theirs, and so on) that has not
// ended, with its program (the first word of its command line).
struct ProcessBelow {
  int pid = 0;
  std::string program;
};
std::vector<ProcessBelow> processes_below(int pid);

// The process's proportional set size in KiB (Pss of /proc/PID/smaps_rollup):
// its own pages in full, each shared page divided among its sharers; 0 once
// it has ended.
std::uint64_t pss_kib(int pid);

// The processor time the process has used so far, user and system, in clock
// ticks (utime + stime of /proc/PID/stat, every thread of it included); 0
// once it has ended.
std::uint64_t processor_ticks(int pid);

// The value of a variable in the environment the process was started with;
// empty when it has none.
std::string started_with_env(int pid, const std::string& name);

// How many of the process's threads carry this name (/proc/PID/task/*/comm).
int threads_named(int pid, const std::string& name);

}  // namespace tessary::testing
