#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "model/json_value.hpp"

namespace tessary::host {

// The page's side of the command bridge, as the desktop host speaks it.
//
// The host injects bridge_document_script() into each window's page before any
// page script runs. It defines window.__TESSARY_BRIDGE__ = { windowLabel,
// invoke(cmd, args) }; invoke posts one message, the JSON text {"cmd", "args"},
// to the host's script message handler and settles with the host's reply text:
// {"ok":true,"value":…} resolves with the value, {"ok":false,"error":"…"}
// rejects with the plain error text.

// The name of the script message handler (window.webkit.messageHandlers.tessary).
inline constexpr std::string_view kBridgeHandlerName = "tessary";

struct BridgeMessage {
  std::string cmd;
  // As the page sent them; an absent "args" is the empty object.
  json::Value args;
};

// The longest message read: twice what a command's arguments may hold
// (app::kMaxCommandArgumentBytes), room for the escapes of their texts. A
// longer one is refused before it is read, so that it never takes the
// memory of its reading.
inline constexpr std::size_t kMaxBridgeMessageBytes = std::size_t{32} << 20;

// Reads one message of the page: "invalid bridge message: …" when it is not
// the envelope, a JSON object with a text "cmd", or is longer than
// kMaxBridgeMessageBytes ("invalid bridge message: larger than 32 MiB"). Its
// "args" are not examined.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The reply texts: a success with its compact JSON value, or a rejection.
std::string bridge_value_reply(std::string_view value_json);
std::string bridge_error_reply(std::string_view error);

// The script that gives a window's page its bridge.
std::string bridge_document_script(std::string_view window_label);

// The script that hands one event payload (compact JSON) to the page's
// subscription `subscription_id`, as the DOM event "tessary:bridge-event".
std::string bridge_event_script(std::uint64_t subscription_id, std::string_view payload_json);

}  // namespace tessary::host
