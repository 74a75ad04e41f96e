#pragma once

// The fixture of the end-to-end suites: the real build/tessary-launcher on a
// display (scripts/test runs the suites under xvfb-run), started by the test
// with HOME and the XDG folders in a temporary folder, pointed at the sample
// network (build/tessary-devnet), and driven through Debian's
// WebKitWebDriver. Screenshots of the page go to build/e2e/.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "model/json_value.hpp"
#include "support/child_process.hpp"
#include "support/devnet_process.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"
#include "webdriver_client.hpp"

namespace tessary::model::json {
// Failures print a value as its JSON text.
void PrintTo(const Value& value, std::ostream* out);
}  // namespace tessary::model::json

namespace tessary::testing {

inline constexpr auto kPatience = std::chrono::seconds(30);
// A start of the launcher (GTK, the web context, the web process) waits
// longer: on a machine busy with builds it alone has taken over 30 s.
inline constexpr auto kStartPatience = std::chrono::seconds(90);

// Asks `ready` again and again until it holds or the patience runs out.
template <class Ready>
bool eventually(Ready ready, std::chrono::steady_clock::duration patience = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string loopback_address(int port);

// The width and height that a PNG's header gives.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png);

class LauncherE2E : public ::testing::Test {
 protected:
  // The launcher's environment in the temporary home, pointed at the sample
  // network (started on the first call), changed by `env`.
  std::map<std::string, std::string> launcher_env(const std::map<std::string, std::string>& env);
  // Starts the launcher in the temporary home (also its current folder),
  // pointed at the sample network, with the environment changed by `env`, and
  // waits until both windows exist.
  void start_launcher(const std::map<std::string, std::string>& env);
  // The same for automation, with the driver's session open on it.
  void start_session(std::map<std::string, std::string> env = {});
  // Ends the launcher (and its driver) as its close button does, keeping the
  // home, the sample network and its state.
  void close_launcher();

  // Switches to the window whose page runs under that label.
  void switch_to_label(std::string_view label);

  // Whether the script's value in the current window becomes `expected`.
  bool shows(std::string_view script, const json::Value& expected);
  // The script's first value that is not null (null when none came in time).
  json::Value first_shown(std::string_view script);
  // The text of the first element the selector finds ("" when none does), as
  // the page's script reads it.
  std::string text_of(std::string_view selector);

  // Runs a statement on the page's store, through the handle that the page
  // gives an automation session.
  void on_store(std::string_view statement, json::Array args = {});

  // The WebDriver element that the selector finds (waiting for it to show).
  std::string element(std::string_view selector);
  // Waits until every animation of the current window has ended and the page
  // has painted twice since.
  void wait_for_animations();
  // A click on the element, and typing into it, as the player does them.
  void click(std::string_view selector);
  void type_into(std::string_view selector, std::string_view text);

  // Waits for the animations, then saves its screenshot as build/e2e/NAME.png and checks
  // its size.
  void save_screenshot(const std::string& name, std::uint32_t width, std::uint32_t height);

  std::filesystem::path log_path() const;
  std::string log_text() const;
  bool logged(std::string_view line);

  // The binary of the build folder that start_launcher starts.
  std::string launcher_program_ = "tessary-launcher";
  TempDir home_;
  FakeHttpServer outside_;
  std::unique_ptr<DevnetProcess> devnet_;
  int inspector_port_ = 0;
  std::unique_ptr<PipedChild> launcher_;
  std::unique_ptr<WebDriver> driver_;
};

}  // namespace tessary::testing
