/*
 * Hands link and file openings to the system's ShellExecuteW through one process-wide slot, whose
 * content can be replaced at run time.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/service_slot.hpp"
#include "platform/windows/shell_execute.hpp"

namespace tessary::platform::windows_io {

namespace {

class SystemShell final : public Shell {
 public:
  long long execute(const ShellExecuteCall& call) const override {
    // The returned HINSTANCE is a plain number in pointer form, hence the cast. A text whose flag
    // is false goes in as null, even if it is filled.
    return static_cast<long long>(reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, call.verb.c_str(), call.file.c_str(), call.has_parameters ? call.parameters.c_str() : nullptr,
        call.has_directory ? call.directory.c_str() : nullptr, call.show)));
  }
};

// Never destroyed, as the other process-wide services.
ServiceSlot<Shell>& slot() {
  static auto* shell = new ServiceSlot<Shell>(std::make_shared<SystemShell>());
  return *shell;
}

}  // namespace

std::shared_ptr<const Shell> shell() { return slot().get(); }

std::shared_ptr<const Shell> replace_shell(std::shared_ptr<const Shell> next) {
  return slot().replace(std::move(next));
}

}  // namespace tessary::platform::windows_io
