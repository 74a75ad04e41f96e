#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "commands/app_handle.hpp"

namespace tessary::testing {

// An application handle for tests: it records every event it is asked to emit
// (with whether it went through the main window) and answers the folder dialog
// with a scripted choice. Its platform services are registered as start-up
// registers them, the updater's from the environment at construction.
class RecordingApp final : public commands::AppHandle, public commands::FolderDialog {
 public:
  RecordingApp();

  struct Event {
    std::string name;
    std::string payload;
    bool through_main_window;
  };

  void set_main_window(bool exists) { main_window_ = exists; }
  void set_folder_choice(std::optional<std::string> choice) { folder_choice_ = std::move(choice); }
  std::vector<Event> events() const;
  std::vector<std::optional<std::string>> dialog_start_folders() const;

  void emit_all(std::string_view event, std::string_view payload) override;
  bool emit_to_main_window(std::string_view event, std::string_view payload) override;
  void set_app_version(std::string version) { version_ = std::move(version); }
  std::string app_version() const override { return version_; }
  const commands::PlatformServices& platform_services() const override { return services_; }
  Result<std::optional<std::string>> pick_folder(const std::optional<std::string>& start_folder) override;
  // "hide" and "show", in the order asked, while the main window exists.
  Status hide_main_window() override;
  Status show_main_window() override;
  std::vector<std::string> window_actions() const;

 private:
  bool main_window_ = false;
  std::string version_ = TESSARY_VERSION;
  std::optional<std::string> folder_choice_;
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::vector<std::optional<std::string>> dialog_starts_;
  std::vector<std::string> window_actions_;
  commands::PlatformServices services_;
};

// A responder that keeps its answer, the thread that gave it, and whether the
// dispatcher had already returned then.
class RecordingResponder final : public app::Responder {
 public:
  struct Answer {
    bool ok = false;
    std::string text;  // the value's JSON, or the error
    std::thread::id thread;
    bool after_return = false;
  };

  void resolve(std::string value_json) override { record(true, std::move(value_json)); }
  void reject(std::string error) override { record(false, std::move(error)); }
  void mark_returned();
  // Waits for the answer; none when none came within the time.
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int answer_count() const;

 private:
  void record(bool ok, std::string text);

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Answer> answer_;
  int count_ = 0;
  bool returned_ = false;
};

}  // namespace tessary::testing
