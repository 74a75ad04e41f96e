/*
 * Keeps in memory what the application is asked to do, and the answers a command gives. The lists
 * are changed and copied out under a mutex, so a test can look at them while other threads still
 * add to them.
 */
#include "support/recording_app.hpp"

#include "app/startup.hpp"

namespace tessary::testing {

RecordingApp::RecordingApp() {
  update::UpdaterServiceSettings updater;
  // The environment is read here, so a test sets its variables before it makes the app.
  updater.config = core::updater_config_from_env();
  app::register_platform_services(services_, *this, std::make_shared<const update::UpdaterService>(std::move(updater)));
}

std::vector<RecordingApp::Event> RecordingApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::optional<std::string>> RecordingApp::dialog_start_folders() const {
  std::lock_guard lock(mutex_);
  return dialog_starts_;
}

void RecordingApp::emit_all(std::string_view event, std::string_view payload) {
  std::lock_guard lock(mutex_);
  events_.push_back(Event{std::string(event), std::string(payload), false});
}

bool RecordingApp::emit_to_main_window(std::string_view event, std::string_view payload) {
  // Without a main window the event is not recorded, and false tells the caller so.
  if (!main_window_) return false;
  std::lock_guard lock(mutex_);
  events_.push_back(Event{std::string(event), std::string(payload), true});
  return true;
}

Result<std::optional<std::string>> RecordingApp::pick_folder(const std::optional<std::string>& start_folder) {
  std::lock_guard lock(mutex_);
  dialog_starts_.push_back(start_folder);
  return folder_choice_;
}

// Succeeds without a main window too, but then leaves no entry.
Status RecordingApp::hide_main_window() {
  std::lock_guard lock(mutex_);
  if (main_window_) window_actions_.push_back("hide");
  return {};
}

Status RecordingApp::show_main_window() {
  std::lock_guard lock(mutex_);
  if (main_window_) window_actions_.push_back("show");
  return {};
}

std::vector<std::string> RecordingApp::window_actions() const {
  std::lock_guard lock(mutex_);
  return window_actions_;
}

// Answers recorded before this call carry after_return false, so the test calls it right after the
// dispatcher returns.
void RecordingResponder::mark_returned() {
  std::lock_guard lock(mutex_);
  returned_ = true;
}

void RecordingResponder::record(bool ok, std::string text) {
  std::lock_guard lock(mutex_);
  ++count_;
  // Only the first answer is kept: a resolve followed by a reject leaves ok true and a count of 2.
  if (!answer_) answer_ = Answer{ok, std::move(text), std::this_thread::get_id(), returned_};
  answered_.notify_all();
}

std::optional<RecordingResponder::Answer> RecordingResponder::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate also covers an answer that came before the wait, and spurious wake-ups.
  answered_.wait_for(lock, timeout, [this] { return answer_.has_value(); });
  return answer_;
}

int RecordingResponder::answer_count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace tessary::testing
