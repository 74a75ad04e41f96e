/*
 * Translates between the page's JSON messages and the host's values. An incoming message is
 * checked and split into command and arguments; its answer goes back as one of two reply texts,
 * which `invoke` in the document script parses to resolve or reject its promise. Events travel
 * apart from this, as scripts run in the page.
 */
#include "host/bridge_protocol.hpp"

#include <fmt/core.h>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::host {

namespace {

std::unexpected<Error> invalid_message(std::string_view reason) {
  return fail(fmt::format("invalid bridge message: {}", reason));
}

// The result carries its own quotes, so callers insert it bare into a reply or script.
std::string js_string(std::string_view text) {
  std::string out;
  json::write_escaped_string(out, text);
  return out;
}

// Built with fmt; the braces of the script are doubled.
constexpr std::string_view kDocumentScript = R"((() => {{
  const handler = window.webkit.messageHandlers.{handler};
  const post = handler.postMessage.bind(handler);
  const invoke = (cmd, args) =>
    post(JSON.stringify({{ cmd, args: args === undefined ? {{}} : args }})).then((text) => {{
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    }});
  Object.defineProperty(window, "__TESSARY_BRIDGE__", {{
    value: Object.freeze({{ windowLabel: {label}, invoke }}),
    enumerable: false,
    configurable: false,
    writable: false,
  }});
}})();
)";

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  if (text.size() > kMaxBridgeMessageBytes) {
    // The shift turns bytes into MiB: 33554432 >> 20 is 32.
    return invalid_message(fmt::format("larger than {} MiB", kMaxBridgeMessageBytes >> 20));
  }
  auto value = json::parse(text);
  if (!value) return invalid_message(value.error().text());
  if (!value->is_object()) return invalid_message("not a JSON object");
  const json::Value* cmd = value->get("cmd");
  if (cmd == nullptr || !cmd->is_string()) return invalid_message("`cmd` must be a string");
  // Arguments of any kind go on: the dispatcher tells a command what is wrong with them.
  const json::Value* args = value->get("args");
  // The message gets its own copies, because `value`, into which `cmd` and `args` point, ends with
  // this function.
  return BridgeMessage{std::string(*cmd->string_if()), args != nullptr ? *args : json::Value(json::Object{})};
}

// The value is inserted verbatim and must already be JSON: "null" gives {"ok":true,"value":null},
// while an empty text would make the page's JSON.parse throw.
std::string bridge_value_reply(std::string_view value_json) {
  return fmt::format(R"({{"ok":true,"value":{}}})", value_json);
}

std::string bridge_error_reply(std::string_view error) {
  return fmt::format(R"({{"ok":false,"error":{}}})", js_string(error));
}

std::string bridge_document_script(std::string_view window_label) {
  return fmt::format(kDocumentScript, fmt::arg("handler", kBridgeHandlerName),
                     fmt::arg("label", js_string(window_label)));
}

// The payload lands in the script as a literal, so the listener receives a ready object and need
// not parse it. The closing semicolon lets several of these scripts be joined into one.
std::string bridge_event_script(std::uint64_t subscription_id, std::string_view payload_json) {
  return fmt::format(
      R"(window.dispatchEvent(new CustomEvent("tessary:bridge-event", {{ detail: {{ eventId: {}, payload: {} }} }}));)",
      subscription_id, payload_json);
}

}  // namespace tessary::host
