#include "launcher_fixture.hpp"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "model/json_writer.hpp"
#include "support/test_paths.hpp"

namespace tessary::model::json {
void PrintTo(const Value& value, std::ostream* out) { *out << to_compact(value); }
}  // namespace tessary::model::json

namespace tessary::testing {

namespace fs = std::filesystem;

std::string loopback_address(int port) { return "127.0.0.1:" + std::to_string(port); }

std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  const auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png.at(at + i));
    return value;
  };
  return {be32(16), be32(20)};
}

std::map<std::string, std::string> LauncherE2E::launcher_env(const std::map<std::string, std::string>& env) {
  if (!devnet_) devnet_ = std::make_unique<DevnetProcess>(home_ / "devnet-stderr.txt");
  std::map<std::string, std::string> full = devnet_->env();
  full.insert({
      {"HOME", home_.path().string()},
      {"XDG_CONFIG_HOME", (home_ / "config").string()},
      {"XDG_DATA_HOME", (home_ / "data").string()},
      {"XDG_CACHE_HOME", (home_ / "cache").string()},
      // GTK's dialogs keep their settings in memory, with no session bus to store them.
      {"GSETTINGS_BACKEND", "memory"},
      // The sample game that a play starts ends after a second, not thirty.
      {"TESSARY_GAME_RUN_SECONDS", "1"},
      // Nothing leaves this machine: what the page or the launcher would fetch
      // from elsewhere (the player's avatar on the network's web API host)
      // goes through a proxy on loopback that answers every request with an
      // error, so neither a name lookup nor a connection goes out.
      {"http_proxy", outside_.url("")},
      {"https_proxy", outside_.url("")},
      {"no_proxy", "127.0.0.1,localhost"},
      {"GIO_USE_PROXY_RESOLVER", "libproxy"},
  });
  for (const auto& [name, value] : env) full[name] = value;
  return full;
}

void LauncherE2E::start_launcher(const std::map<std::string, std::string>& env) {
  const std::map<std::string, std::string> full = launcher_env(env);
  // Each start begins a log of its own, so that the waits below see this start.
  std::error_code ignored;
  fs::remove(log_path(), ignored);
  launcher_ = std::make_unique<PipedChild>(build_dir() / launcher_program_, std::vector<std::string>{}, full,
                                           home_ / "launcher-stderr.txt", home_.path());
  // The web context comes before the windows, which are logged in order.
  ASSERT_TRUE(eventually([&] { return log_text().find("window created label=debug-console") != std::string::npos; },
                         kStartPatience))
      << log_text();
}

void LauncherE2E::start_session(std::map<std::string, std::string> env) {
  inspector_port_ = free_loopback_port();
  env["TESSARY_AUTOMATION"] = "1";
  env["WEBKIT_INSPECTOR_SERVER"] = loopback_address(inspector_port_);
  ASSERT_NO_FATAL_FAILURE(start_launcher(env));
  driver_ = std::make_unique<WebDriver>(inspector_port_, home_ / "driver-stderr.txt");
  ASSERT_TRUE(driver_->open_session()) << read_file(home_ / "launcher-stderr.txt");
}

void LauncherE2E::close_launcher() {
  // The window may go before the driver has its answer.
  try {
    driver_->execute("window.__TESSARY_BRIDGE__.invoke('close_window')");
  } catch (const std::runtime_error&) {
  }
  const auto exit = launcher_->wait(kPatience);
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(exit->exited);
  EXPECT_EQ(exit->code, 0);
  driver_.reset();
  launcher_.reset();
}

void LauncherE2E::switch_to_label(std::string_view label) {
  for (const std::string& handle : driver_->window_handles()) {
    driver_->switch_to_window(handle);
    if (driver_->execute("return window.__TESSARY_BRIDGE__.windowLabel") == json::Value(std::string(label))) return;
  }
  FAIL() << "no window is labelled " << label;
}

bool LauncherE2E::shows(std::string_view script, const json::Value& expected) {
  json::Value last;
  const bool seen = eventually([&] {
    last = driver_->execute(script);
    return last == expected;
  });
  if (!seen) ADD_FAILURE() << script << " gave " << json::to_compact(last);
  return seen;
}

json::Value LauncherE2E::first_shown(std::string_view script) {
  json::Value value;
  eventually([&] {
    value = driver_->execute(script);
    return !value.is_null();
  });
  if (value.is_null()) ADD_FAILURE() << script << " gave null";
  return value;
}

std::string LauncherE2E::text_of(std::string_view selector) {
  const json::Value text = driver_->execute("return document.querySelector(arguments[0])?.textContent ?? ''",
                                            json::Array{std::string(selector)});
  return std::string(text.string_if().value_or(""));
}

void LauncherE2E::on_store(std::string_view statement, json::Array args) {
  driver_->execute("const store = window.__TESSARY_AUTOMATION__.store; " + std::string(statement), std::move(args));
}

std::string LauncherE2E::element(std::string_view selector) {
  const std::string query = "return document.querySelector(arguments[0]) !== null";
  // The page may render the element anew between the look and the find, so
  // both are asked again until the find succeeds.
  std::string id;
  const bool found = eventually([&] {
    if (driver_->execute(query, json::Array{std::string(selector)}) != json::Value(true)) return false;
    try {
      const json::Value reply =
          driver_->post("/element", json::Object{{"using", "css selector"}, {"value", std::string(selector)}});
      id = *reply.object_if()->begin()->second.string_if();
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  });
  if (!found) ADD_FAILURE() << "nothing shows as " << selector;
  return id;
}

void LauncherE2E::wait_for_animations() {
  // Endless animations (the online dot's pulse) are not waited for, and an
  // animation that ended early counts as ended.
  constexpr std::string_view kPainted =
      "const done = arguments[0];"
      "Promise.all(document.getAnimations()"
      ".filter((a) => a.effect?.getTiming().iterations !== Infinity)"
      ".map((a) => a.finished.catch(() => null)))"
      ".then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))";
  const json::Value painted =
      driver_->post("/execute/async", json::Object{{"script", std::string(kPainted)}, {"args", json::Array{}}});
  EXPECT_EQ(painted, json::Value(true));
}

void LauncherE2E::click(std::string_view selector) {
  // The page may draw the element anew between the look for it and the
  // click (a list that a late answer fills in again): the click then finds
  // a stale element, and the element is looked for once more.
  for (int attempt = 1;; ++attempt) {
    const std::string found = element(selector);
    // A click lands where the element is drawn, so nothing may still move.
    wait_for_animations();
    try {
      driver_->post("/element/" + found + "/click");
      return;
    } catch (const std::runtime_error& error) {
      if (attempt == 3 || std::string_view(error.what()).find("stale element reference") == std::string_view::npos) {
        throw;
      }
    }
  }
}

void LauncherE2E::type_into(std::string_view selector, std::string_view text) {
  driver_->post("/element/" + element(selector) + "/value", json::Object{{"text", std::string(text)}});
}

void LauncherE2E::save_screenshot(const std::string& name, std::uint32_t width, std::uint32_t height) {
  // The pointer goes to the window's left edge first, so that no hover
  // effect of the last click is left in the picture (WebKit's snapshot then
  // draws every layer).
  driver_->post(
      "/actions",
      json::Object{{"actions",
                    json::Array{json::Object{
                        {"type", "pointer"},
                        {"id", "mouse"},
                        {"parameters", json::Object{{"pointerType", "mouse"}}},
                        {"actions", json::Array{json::Object{
                                        {"type", "pointerMove"}, {"origin", "viewport"}, {"x", 2}, {"y", height / 2}}}},
                    }}}});
  wait_for_animations();
  const std::string png = driver_->screenshot_png();
  ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(png_size(png), std::make_pair(width, height)) << name;
  fs::create_directories(build_dir() / "e2e");
  std::ofstream(build_dir() / "e2e" / (name + ".png"), std::ios::binary) << png;
}

fs::path LauncherE2E::log_path() const { return home_ / ".tessary_launcher" / "launcher.log"; }

std::string LauncherE2E::log_text() const { return read_file(log_path()); }

bool LauncherE2E::logged(std::string_view line) {
  return eventually([&] { return log_text().find(line) != std::string::npos; });
}

}  // namespace tessary::testing
