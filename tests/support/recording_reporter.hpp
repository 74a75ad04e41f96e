#pragma once

#include <mutex>
#include <vector>

#include "core/reporter.hpp"
#include "model/launch_records.hpp"

namespace tessary::testing {

// A reporter that keeps every progress report, in order; game states are
// seen through the log and the events where a test needs them.
class RecordingReporter final : public core::Reporter {
 public:
  void progress(model::LauncherProgress progress) override {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(progress));
  }
  void game_state(bool) override {}
  std::vector<model::LauncherProgress> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<model::LauncherProgress> reports_;
};

}  // namespace tessary::testing
