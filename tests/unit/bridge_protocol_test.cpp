/*
 * Tests the text side of the bridge between a page and the host. A page's message is parsed into a
 * command and its arguments, the answer goes back as a reply object, and events reach the page as
 * scripts carrying the id that its subscription was given. The address check and the subscription
 * table decide which addresses count as the application's own and which windows an event goes to.
 */
#include <gtest/gtest.h>

#include "host/app_origin.hpp"
#include "host/bridge_protocol.hpp"
#include "host/event_subscriptions.hpp"
#include "model/json_writer.hpp"

using namespace tessary;

namespace {

struct MessageCase {
  const char* name;
  const char* text;
  const char* cmd;    // null: the message is refused
  const char* args;   // compact JSON, or the refusal text
};

class BridgeMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(BridgeMessages, AreOneObjectWithACommandAndItsArguments) {
  const auto& c = GetParam();
  auto message = host::parse_bridge_message(c.text);
  // A row without a command expects a refusal and keeps the message in args. The early return
  // keeps the checks on the parsed message from running on an error.
  if (c.cmd == nullptr) {
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error().message(), c.args);
    return;
  }
  ASSERT_TRUE(message) << message.error().message();
  EXPECT_EQ(message->cmd, c.cmd);
  // Arguments are compared in compact form, so what counts is their content and not the spacing of
  // the message. A message without args yields an empty object, while an explicit null stays null.
  EXPECT_EQ(json::to_compact(message->args), c.args);
}

// The last argument turns a row's name into part of the test's name, so names here must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BridgeTexts, BridgeMessages,
    ::testing::Values(
        MessageCase{"with_args", R"({"cmd":"save_settings","args":{"settings":{"ramMb":2048}}})", "save_settings",
                    R"({"settings":{"ramMb":2048}})"},
        MessageCase{"without_args", R"({"cmd":"get_app_version"})", "get_app_version", "{}"},
        MessageCase{"any_name_goes_on", R"({"cmd":"plugin:event|listen","args":{}})", "plugin:event|listen", "{}"},
        MessageCase{"not_json", "get_app_version", nullptr,
                    "invalid bridge message: expected value at line 1 column 1"},
        MessageCase{"not_an_object", R"(["get_app_version"])", nullptr, "invalid bridge message: not a JSON object"},
        MessageCase{"no_cmd", R"({"args":{}})", nullptr, "invalid bridge message: `cmd` must be a string"},
        MessageCase{"cmd_not_text", R"({"cmd":5})", nullptr, "invalid bridge message: `cmd` must be a string"},
        // The dispatcher tells the command what is wrong with its arguments.
        MessageCase{"args_not_an_object", R"({"cmd":"login","args":[1]})", "login", "[1]"},
        MessageCase{"args_null", R"({"cmd":"get_app_version","args":null})", "get_app_version", "null"}),
    [](const auto& test) { return std::string(test.param.name); });

// A message past its limit is refused before it is read; one at the limit is read.
TEST(BridgeMessages, PastTheirLimitAreRefusedUnread) {
  const std::string head = R"({"cmd":"save_settings","args":{"x":")";
  // The filler leaves room for the head and for the three closing characters, a quote and two
  // braces, so the text has exactly the limit's length.
  std::string text = head + std::string(host::kMaxBridgeMessageBytes - head.size() - 3, 'x') + R"("}})";
  ASSERT_EQ(text.size(), host::kMaxBridgeMessageBytes);
  auto message = host::parse_bridge_message(text);
  ASSERT_TRUE(message) << message.error().message();
  // One more "x" goes inside the string, so the message is still valid JSON and can be refused for
  // nothing but its size.
  text.insert(head.size(), "x");
  message = host::parse_bridge_message(text);
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error().message(), "invalid bridge message: larger than 32 MiB");
}

TEST(BridgeReplies, CarryTheValueOrThePlainErrorText) {
  // The value is JSON text already and is put in as it stands; the error below is plain text and
  // gets quoted and escaped.
  EXPECT_EQ(host::bridge_value_reply("null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(host::bridge_value_reply(R"({"a":[1,"x"]})"), R"({"ok":true,"value":{"a":[1,"x"]}})");
  EXPECT_EQ(host::bridge_error_reply("Command x not found"), R"({"ok":false,"error":"Command x not found"})");
  EXPECT_EQ(host::bridge_error_reply("quote \" and\nline"), R"({"ok":false,"error":"quote \" and\nline"})");
}

TEST(BridgeScripts, NameTheWindowAndTheHandler) {
  const std::string script = host::bridge_document_script("debug-console");
  EXPECT_NE(script.find("windowLabel: \"debug-console\""), std::string::npos) << script;
  EXPECT_NE(script.find("window.webkit.messageHandlers.tessary"), std::string::npos) << script;
  EXPECT_NE(script.find("__TESSARY_BRIDGE__"), std::string::npos) << script;
  // A label is script data, never script text.
  EXPECT_NE(host::bridge_document_script("a\"b").find(R"(windowLabel: "a\"b")"), std::string::npos);
  // The payload also goes in as JSON text, which the script reads as an object literal, so callers
  // must pass serialised JSON.
  EXPECT_EQ(host::bridge_event_script(7, R"({"stage":"ready"})"),
            R"(window.dispatchEvent(new CustomEvent("tessary:bridge-event", { detail: { eventId: 7, payload: {"stage":"ready"} } }));)");
}

TEST(AppOrigin, HoldsOnlyAddressesOfItsOwnHost) {
  // After the host the address may end or go on with a path, a query or a fragment.
  for (const char* inside : {"tessary://localhost", "tessary://localhost/", "tessary://localhost/assets/x.js?v=1",
                             "tessary://localhost?x", "tessary://localhost#top"}) {
    EXPECT_TRUE(host::is_app_url(inside)) << inside;
  }
  // The first three begin with the very text of the own origin, so a plain prefix comparison would
  // let them in. In "localhost@evil" the part before the "@" is user information and the host is
  // "evil".
  for (const char* outside : {"tessary://localhost.example/", "tessary://localhost:8080/", "tessary://localhost@evil/",
                              "http://localhost/", "tessary://other/", "file:///tmp/x.html", "about:blank", ""}) {
    EXPECT_FALSE(host::is_app_url(outside)) << outside;
  }
}

TEST(EventSubscriptions, DeliverOnlyToThePagesThatListen) {
  host::EventSubscriptions subscriptions;
  EXPECT_TRUE(subscriptions.targets("launcher://log").empty());
  const auto main_log = subscriptions.listen("main", "launcher://log");
  const auto debug_log = subscriptions.listen("debug-console", "launcher://log");
  const auto main_state = subscriptions.listen("main", "minecraft://state");
  EXPECT_NE(main_log, debug_log);

  // Reduces the targets to their ids in the order given, so the checks below also cover the order,
  // which is that of listening.
  auto ids = [](const std::vector<host::EventSubscriptions::Target>& targets) {
    std::vector<std::uint64_t> out;
    for (const auto& t : targets) out.push_back(t.id);
    return out;
  };
  EXPECT_EQ(ids(subscriptions.targets("launcher://log")), (std::vector<std::uint64_t>{main_log, debug_log}));
  // Naming a window narrows the targets to that window's own subscriptions.
  EXPECT_EQ(ids(subscriptions.targets("launcher://log", "main")), std::vector<std::uint64_t>{main_log});
  EXPECT_EQ(ids(subscriptions.targets("minecraft://state")), std::vector<std::uint64_t>{main_state});

  // An id can be given up only by the window it belongs to: the main window is refused, and the
  // subscription stays for the next line to remove.
  EXPECT_FALSE(subscriptions.unlisten("main", debug_log));
  EXPECT_TRUE(subscriptions.unlisten("debug-console", debug_log));
  EXPECT_EQ(ids(subscriptions.targets("launcher://log")), std::vector<std::uint64_t>{main_log});
  // Forgetting a window drops its subscriptions to both events, the log and the state, without
  // their ids being named.
  subscriptions.forget_window("main");
  EXPECT_TRUE(subscriptions.targets("launcher://log").empty());
  EXPECT_TRUE(subscriptions.targets("minecraft://state").empty());
}

}  // namespace
