/*
 * Sends at most one reply to a page message, whichever thread answers first. The reply pointer
 * doubles as the state: send and the destructor swap it for null, and the one that gets a pointer
 * back takes over both references and releases them on the main loop.
 */
#include "host/webkitgtk/bridge_responder.hpp"

#include "host/bridge_protocol.hpp"
#include "host/main_loop.hpp"

namespace tessary::host {

BridgeResponder::BridgeResponder(WebKitScriptMessageReply* reply, JSCContext* values)
    : reply_(webkit_script_message_reply_ref(reply)), values_(JSC_CONTEXT(g_object_ref(values))) {}

BridgeResponder::~BridgeResponder() {
  // Every call is answered, so this only lets go of a reply nobody sent.
  if (WebKitScriptMessageReply* reply = reply_.exchange(nullptr)) {
    run_on_main_loop([reply, values = values_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(values);
    });
  }
}

void BridgeResponder::resolve(std::string value_json) { send(bridge_value_reply(value_json)); }

void BridgeResponder::reject(std::string error) { send(bridge_error_reply(error)); }

void BridgeResponder::send(std::string reply_text) {
  WebKitScriptMessageReply* reply = reply_.exchange(nullptr);
  if (reply == nullptr) return;
  // Captures the pointers and not this, as the responder may be gone before the loop runs the
  // work.
  run_on_main_loop([reply, values = values_, text = std::move(reply_text)] {
    JSCValue* value = jsc_value_new_string(values, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(values);
  });
}

}  // namespace tessary::host
