#pragma once

#include <memory>
#include <string>

namespace tessary::platform::windows_io {

// What ShellExecuteW is handed: every argument of the call (a null pointer is
// `has_...` false), the texts as UTF-16.
struct ShellExecuteCall {
  std::wstring verb;
  std::wstring file;
  bool has_parameters = false;
  std::wstring parameters;
  bool has_directory = false;
  std::wstring directory;
  int show = 0;
};

// The shell's ShellExecuteW: the system's own, unless a test put another in
// its place (so that a test of link opening starts no browser and sees what
// the shell would have been handed). execute answers as ShellExecuteW does:
// a value above 32 on success, else one of the SE_ERR_ codes (or 0 when the
// system is out of memory).
class Shell {
 public:
  virtual ~Shell() = default;
  virtual long long execute(const ShellExecuteCall& call) const = 0;
};

// The process-wide shell.
std::shared_ptr<const Shell> shell();
// Replaces the process-wide shell; returns the previous one. For tests.
std::shared_ptr<const Shell> replace_shell(std::shared_ptr<const Shell> next);

}  // namespace tessary::platform::windows_io
