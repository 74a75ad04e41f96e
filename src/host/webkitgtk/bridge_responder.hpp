#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <string>

#include "app/dispatcher.hpp"

namespace tessary::host {

// Answers one message of the page's bridge with the reply text of
// bridge_protocol.hpp. May answer from any thread: the reply itself is sent
// from the GTK main loop.
class BridgeResponder final : public app::Responder {
 public:
  // Keeps references on the reply and on the JS context of the message, in
  // which the reply's value is made.
  BridgeResponder(WebKitScriptMessageReply* reply, JSCContext* values);
  ~BridgeResponder() override;
  BridgeResponder(const BridgeResponder&) = delete;
  BridgeResponder& operator=(const BridgeResponder&) = delete;

  void resolve(std::string value_json) override;
  void reject(std::string error) override;

 private:
  void send(std::string reply_text);

  std::atomic<WebKitScriptMessageReply*> reply_;
  JSCContext* values_;
};

}  // namespace tessary::host
