#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace tessary::testing {

// The desktop's handler of addresses replaced for one test by a recorder, so
// that no browser starts: on Linux an `xdg-open` on PATH (the only folder on
// it) that writes its arguments to a file; on Windows the shell's
// ShellExecuteW, which records what it is handed and answers success.
class FakeLinkHandler {
 public:
  // `folder` holds the Linux stand-in and its record; `env` sets PATH.
  FakeLinkHandler(const std::filesystem::path& folder, ScopedEnv& env);
  ~FakeLinkHandler();
  FakeLinkHandler(const FakeLinkHandler&) = delete;
  FakeLinkHandler& operator=(const FakeLinkHandler&) = delete;

  // What the handler was handed, one item a line, once it has been (within
  // 10 s): on Linux the argument count and each argument; on Windows the
  // verb, the file, the parameters and folder ("-" for none) and the show
  // command. None when nothing came.
  std::optional<std::string> wait_for_handed() const;
  // The same without waiting (after a short while for a handler that would
  // be started anyway).
  std::optional<std::string> handed_now() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessary::testing
