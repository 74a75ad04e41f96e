#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_value.hpp"
#include "net/http_client.hpp"
#include "support/child_process.hpp"

namespace tessary::testing {

// Debian's WebKitWebDriver in a child process, attached to a running browser
// whose WebKit automation listens on `target_port` (WEBKIT_INSPECTOR_SERVER),
// spoken to in the W3C WebDriver protocol over loopback. Protocol failures
// throw std::runtime_error.
class WebDriver {
 public:
  WebDriver(int target_port, const std::filesystem::path& stderr_file);

  // Opens the session; false when the driver did not open one.
  bool open_session();

  // One command of the session: GET with no body, POST with one; the reply's
  // "value". A WebDriver error throws, its "error" and "message" in the text.
  json::Value get(std::string_view path);
  json::Value post(std::string_view path, const json::Value& body = json::Object{});

  // Runs a script in the current window's page and returns its result.
  json::Value execute(std::string_view script, json::Array args = {});
  // Calls the page bridge's invoke(cmd, args) and returns {"ok","value"} or {"ok","error"}.
  json::Value invoke(std::string_view cmd, const json::Value& args = json::Object{});

  std::vector<std::string> window_handles();
  void switch_to_window(const std::string& handle);
  // The current window's screenshot as PNG bytes.
  std::string screenshot_png();

 private:
  json::Value send(net::HttpMethod method, std::string_view path, const json::Value* body);

  int port_ = 0;
  std::unique_ptr<PipedChild> driver_;
  std::unique_ptr<net::HttpClient> http_;
  std::string session_;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
int free_loopback_port();
// Whether something accepts connections on the port of 127.0.0.1.
bool listens_on_loopback(int port);

}  // namespace tessary::testing
