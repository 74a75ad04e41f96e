#include <fmt/core.h>

#include <atomic>
#include <memory>

#include "platform/child_process.hpp"
#include "platform/link_opener.hpp"

namespace tessary::platform {

namespace {

// The first of the two answers (the handler's end, the patience's end) is
// the one that `handled` gets.
class FirstAnswer {
 public:
  explicit FirstAnswer(LinkHandled handled) : handled_(std::move(handled)) {}
  void answer(Status status) {
    if (!answered_.exchange(true)) handled_(std::move(status));
  }

 private:
  LinkHandled handled_;
  std::atomic<bool> answered_{false};
};

Status handler_outcome(std::optional<int> exit_code) {
  if (exit_code == 0) return {};
  if (exit_code) return fail(fmt::format("the link handler xdg-open ended with exit code {}", *exit_code));
  return fail("the link handler xdg-open was ended by a signal");
}

}  // namespace

Status open_link(std::string_view address, LinkHandled handled, std::chrono::milliseconds patience) {
  if (!openable(address)) return fail(fmt::format("only http and https addresses are opened: {}", address));
  const ProcessCommand command{"xdg-open", {std::string(address)}};
  // The handler is reaped by the child watch once it ends.
  if (!handled) {
    TRY(spawn_detached(command));
    return {};
  }
  auto first = std::make_shared<FirstAnswer>(std::move(handled));
  TRY(spawn_detached(command, [first](std::optional<int> exit_code) { first->answer(handler_outcome(exit_code)); }));
  child_watch()->after(patience, [first] { first->answer({}); });
  return {};
}

}  // namespace tessary::platform
