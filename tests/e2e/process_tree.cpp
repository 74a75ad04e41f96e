/*
 * Takes readings from Linux's /proc for a process and what runs below it: the tree, memory share,
 * processor time, starting environment and thread names. The tree walk works on one list of
 * processes gathered up front, while the other readings open the files of the given pid directly.
 * No state is kept between calls, so each result describes only the moment it was read.
 */
#include "process_tree.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "support/test_paths.hpp"

namespace tessary::testing {

namespace fs = std::filesystem;

std::vector<ProcessEntry> every_process() {
  std::vector<ProcessEntry> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
      continue;
    }
    const std::string stat = read_file(entry.path() / "stat");
    // The name in parentheses may itself hold spaces or ")", so the fields are counted from the
    // last one: "42 (a) b) S 1" leaves " S 1", state S and parent 1.
    const auto after_name = stat.rfind(')');
    if (after_name == std::string::npos) continue;
    ProcessEntry process;
    process.pid = std::stoi(name);
    std::istringstream fields(stat.substr(after_name + 1));
    fields >> process.state >> process.parent;
    const std::string cmdline = read_file(entry.path() / "cmdline");
    std::size_t start = 0;
    while (start < cmdline.size()) {
      // A NUL ends each argument, so an empty one between two others is kept as "".
      const auto end = cmdline.find('\0', start);
      process.argv.push_back(cmdline.substr(start, end - start));
      start = end == std::string::npos ? cmdline.size() : end + 1;
    }
    out.push_back(std::move(process));
  }
  return out;
}

std::vector<ProcessBelow> processes_below(int pid) {
  const std::vector<ProcessEntry> all = every_process();
  std::vector<ProcessBelow> out;
  std::vector<int> parents{pid};
  while (!parents.empty()) {
    std::vector<int> next;
    for (const ProcessEntry& process : all) {
      // Goes down one generation per round; a zombie is left out and its children are not
      // followed. `pid` itself is not listed.
      if (process.state == 'Z' || std::find(parents.begin(), parents.end(), process.parent) == parents.end()) continue;
      out.push_back(ProcessBelow{process.pid, process.argv.empty() ? std::string() : process.argv.front()});
      next.push_back(process.pid);
    }
    parents = std::move(next);
  }
  return out;
}

std::uint64_t pss_kib(int pid) {
  std::istringstream lines(read_file(fs::path("/proc") / std::to_string(pid) / "smaps_rollup"));
  for (std::string line; std::getline(lines, line);) {
    // The colon keeps out longer keys such as "Pss_Anon:", and stoull skips the padding and stops
    // before "kB".
    if (line.starts_with("Pss:")) return std::stoull(line.substr(4));
  }
  return 0;
}

std::uint64_t processor_ticks(int pid) {
  const std::string stat = read_file(fs::path("/proc") / std::to_string(pid) / "stat");
  const auto after_name = stat.rfind(')');
  if (after_name == std::string::npos) return 0;
  // After the name: state, then fields 4 to 13 of proc(5), then utime and stime.
  std::istringstream fields(stat.substr(after_name + 1));
  std::string skipped;
  for (int field = 3; field <= 13; ++field) fields >> skipped;
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  fields >> user >> system;
  return user + system;
}

std::string started_with_env(int pid, const std::string& name) {
  const std::string block = read_file(fs::path("/proc") / std::to_string(pid) / "environ");
  // With the "=", a search for PATH does not match PATH_X=1. A variable set to nothing and one not
  // set both give "".
  const std::string prefix = name + "=";
  for (std::size_t start = 0; start < block.size();) {
    std::size_t end = block.find('\0', start);
    if (end == std::string::npos) end = block.size();
    if (block.compare(start, prefix.size(), prefix) == 0)
      return block.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return "";
}

int threads_named(int pid, const std::string& name) {
  int count = 0;
  std::error_code error;
  // With the error code, a task folder that cannot be opened gives a count of 0 instead of
  // throwing.
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    std::string comm = read_file(task.path() / "comm");
    // The kernel cuts a thread's name to 15 characters, so a longer `name` finds none.
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) ++count;
  }
  return count;
}

}  // namespace tessary::testing
