/*
 * Talks to a WebKitWebDriver child process over HTTP on loopback and decodes its JSON replies. The
 * constructor picks a port, starts the driver on it and polls until it answers; open_session()
 * must then succeed before the other commands, because their URLs contain the session id it
 * stores. Those commands go through get() or post() into send(), which turns transport, parse and
 * protocol failures into exceptions. The socket helpers at the top find a port or probe one
 * without involving the driver.
 */
#include "webdriver_client.hpp"

#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::testing {

namespace {

// Gives nullopt both for a missing key and for a member that is not a string. The view points into
// `value`, which must outlive it.
std::optional<std::string_view> text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.get(key);
  return member != nullptr ? member->string_if() : std::nullopt;
}

// Decodes padded Base64. Each four characters give three bytes, and EVP_DecodeBlock counts the
// padding as zero bytes, so these are cut off afterwards: "TWE=" fills 3 bytes, has one '=', and
// ends as the 2 bytes "Ma".
std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (size < 0) throw std::runtime_error("screenshot is not Base64");
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  out.resize(static_cast<std::size_t>(size) - padding);
  return out;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

bool listens_on_loopback(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  const bool connected = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (probe >= 0) close(probe);
  return connected;
}

int free_loopback_port() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose a port; getsockname() then writes the chosen one back into
  // `address`.
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  const bool bound = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (probe >= 0) close(probe);
  if (!bound) throw std::runtime_error("no free loopback port");
  return ntohs(address.sin_port);
}

WebDriver::WebDriver(int target_port, const std::filesystem::path& stderr_file) : port_(free_loopback_port()) {
  auto client = net::HttpClient::create("tessary-e2e-tests");
  if (!client) throw std::runtime_error(client.error().message());
  http_ = std::make_unique<net::HttpClient>(std::move(*client));
  driver_ = std::make_unique<PipedChild>(
      "/usr/bin/WebKitWebDriver",
      std::vector<std::string>{"--port=" + std::to_string(port_), "--target=127.0.0.1:" + std::to_string(target_port)},
      std::map<std::string, std::string>{}, stderr_file);
  // The driver answers its status once it listens.
  for (int attempt = 0; attempt < 200; ++attempt) {
    net::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port_) + "/status";
    request.timeout = std::chrono::seconds(5);
    if (auto reply = http_->send(request); reply && reply->is_success()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("WebKitWebDriver did not start");
}

// Asks for a session without demanding any capabilities. A failed request, an unreadable reply and
// a driver error all become false here, and session_ then keeps its earlier value.
bool WebDriver::open_session() {
  const json::Value capabilities = json::Object{{"capabilities", json::Object{{"alwaysMatch", json::Object{}}}}};
  json::Value value;
  try {
    value = send(net::HttpMethod::Post, "/session", &capabilities);
  } catch (const std::runtime_error&) {
    return false;
  }
  const auto id = text_member(value, "sessionId");
  if (!id) return false;
  session_ = *id;
  return true;
}

json::Value WebDriver::send(net::HttpMethod method, std::string_view path, const json::Value* body) {
  net::HttpRequest request;
  request.method = method;
  request.url = "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  request.timeout = std::chrono::seconds(60);
  if (body != nullptr) request.set_json_body(*body);
  auto reply = http_->send(request);
  if (!reply) throw std::runtime_error("WebDriver request failed: " + reply.error().error.message());
  // The body is parsed before the status is checked, because an error reply also carries its
  // details in "value". An error without that member is reported with its raw body instead.
  auto parsed = json::parse(reply->body);
  if (!parsed || parsed->get("value") == nullptr) {
    throw std::runtime_error("WebDriver reply is not JSON: " + reply->body);
  }
  json::Value value = *parsed->get("value");
  if (!reply->is_success()) throw std::runtime_error("WebDriver error " + json::to_compact(value));
  return value;
}

json::Value WebDriver::get(std::string_view path) {
  return send(net::HttpMethod::Get, "/session/" + session_ + std::string(path), nullptr);
}

json::Value WebDriver::post(std::string_view path, const json::Value& body) {
  return send(net::HttpMethod::Post, "/session/" + session_ + std::string(path), &body);
}

json::Value WebDriver::execute(std::string_view script, json::Array args) {
  return post("/execute/sync", json::Object{{"script", std::string(script)}, {"args", std::move(args)}});
}

// The async endpoint appends a callback to the arguments, so the two sent here arrive as three and
// the script waits until `done` is called. A rejected promise also ends in `done`, with ok false,
// so callers must check "ok" rather than expect an exception.
json::Value WebDriver::invoke(std::string_view cmd, const json::Value& args) {
  constexpr std::string_view script = R"(const [cmd, args, done] = arguments;
window.__TESSARY_BRIDGE__.invoke(cmd, args).then(
  (value) => done({ ok: true, value }),
  (error) => done({ ok: false, error }));)";
  return post("/execute/async",
              json::Object{{"script", std::string(script)}, {"args", json::Array{std::string(cmd), args}}});
}

std::vector<std::string> WebDriver::window_handles() {
  std::vector<std::string> out;
  const json::Value handles = get("/window/handles");
  for (const json::Value& handle : *handles.array_if()) out.emplace_back(*handle.string_if());
  return out;
}

// Later commands of the session, such as execute() and screenshot_png(), act on the window chosen
// here.
void WebDriver::switch_to_window(const std::string& handle) { post("/window", json::Object{{"handle", handle}}); }

std::string WebDriver::screenshot_png() { return base64_decode(*get("/screenshot").string_if()); }

}  // namespace tessary::testing
