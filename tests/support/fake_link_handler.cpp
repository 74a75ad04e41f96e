/*
 * Replaces the desktop's opener of addresses for one test and keeps what it was handed as text,
 * one item a line. On Windows a recording shell is swapped in and the destructor puts the earlier
 * one back; elsewhere an `xdg-open` script, found through PATH, writes a record file. Each branch
 * supplies its own `handed_now`, which the shared `wait_for_handed` polls.
 */
#include "support/fake_link_handler.hpp"

#include <chrono>
#include <thread>

#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

#ifdef _WIN32
#include <mutex>

#include "base/path_text.hpp"
#include "platform/windows/shell_execute.hpp"
#endif

namespace tessary::testing {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

std::string text_of(const std::wstring& wide) { return base::utf8_of(fs::path(wide)); }

class RecordingShell final : public platform::windows_io::Shell {
 public:
  long long execute(const platform::windows_io::ShellExecuteCall& call) const override {
    std::lock_guard lock(mutex_);
    handed_ = text_of(call.verb) + "\n" + text_of(call.file) + "\n" +
              (call.has_parameters ? text_of(call.parameters) : "-") + "\n" +
              (call.has_directory ? text_of(call.directory) : "-") + "\n" + std::to_string(call.show) + "\n";
    // ShellExecuteW signals success with a value above 32, so 42 reads as success.
    return 42;
  }
  std::optional<std::string> handed() const {
    std::lock_guard lock(mutex_);
    return handed_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::optional<std::string> handed_;
};

}  // namespace

struct FakeLinkHandler::State {
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<const platform::windows_io::Shell> previous;
};

FakeLinkHandler::FakeLinkHandler(const fs::path&, ScopedEnv&) : state_(std::make_unique<State>()) {
  state_->previous = platform::windows_io::replace_shell(state_->shell);
}

FakeLinkHandler::~FakeLinkHandler() { platform::windows_io::replace_shell(state_->previous); }

std::optional<std::string> FakeLinkHandler::handed_now() const { return state_->shell->handed(); }

#else

struct FakeLinkHandler::State {
  fs::path record;
};

FakeLinkHandler::FakeLinkHandler(const fs::path& folder, ScopedEnv& env) : state_(std::make_unique<State>()) {
  const fs::path bin = folder / "bin";
  state_->record = folder / "opened";
  // The script writes a `.part` file first and renames it once printf has succeeded, so a poll
  // finds either no record or a whole one. `/bin/mv` has its full path because PATH will hold
  // nothing but `bin`. A single argument `x` is recorded as the lines `1` and `x`.
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.part\" && /bin/mv \"$0.part\" " +
                                   state_->record.string() + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  env.set("PATH", bin.string());
}

FakeLinkHandler::~FakeLinkHandler() = default;

std::optional<std::string> FakeLinkHandler::handed_now() const {
  if (!fs::exists(state_->record)) return std::nullopt;
  return read_file(state_->record);
}

#endif

std::optional<std::string> FakeLinkHandler::wait_for_handed() const {
  // 1000 polls 10 ms apart make about 10 s; the first look comes before any sleep.
  for (int poll = 0; poll < 1000; ++poll) {
    if (auto handed = handed_now()) return handed;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

}  // namespace tessary::testing
