#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app/startup.hpp"
#include "core/builtin_defaults.hpp"
#include "platform/environment.hpp"
#include "platform/link_opener.hpp"
#include "presence/discord_presence.hpp"
#include "support/fake_link_handler.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

class ScriptedDialog final : public commands::FolderDialog {
 public:
  Result<std::optional<std::string>> pick_folder(const std::optional<std::string>& start_folder) override {
    return start_folder ? std::optional<std::string>(*start_folder + "/chosen") : std::nullopt;
  }
};

// Start-up in a home of its own, with the update configuration in the
// environment that start-up reads.
class PlatformServicesTest : public ::testing::Test {
 protected:
  PlatformServicesTest() {
    env_.set("HOME", home_.path().string())
        .set("XDG_DATA_HOME", (home_ / "data").string())
        .set("UPDATER_ENDPOINTS", "https://updates.example/{{target}}/{{current_version}}")
        .set("UPDATER_PUBLIC_KEY", "RWQ-test-key");
  }

  // The presence worker that start-up started ends with the test's state,
  // before the home and the environment it logs into go.
  void TearDown() override { EXPECT_TRUE(presence::wait_for_discord_workers(std::chrono::seconds(30))); }

  tessary::testing::TempDir home_;
  tessary::testing::ScopedEnv env_;
  tessary::testing::ScopedKnownFolders known_folders_{home_.path(), std::nullopt};
  ScriptedDialog dialog_;
};

TEST_F(PlatformServicesTest, StartUpRegistersTheDialogLinkOpeningAndTheUpdaterInThisOrder) {
  commands::PlatformServices services;
  const app::StartupState startup = app::start_up(services, dialog_);
  ASSERT_NE(startup.state, nullptr);
  EXPECT_EQ(services.registered(), (std::vector<std::string_view>{"dialog", "shell", "updater"}));

  // The updater is the one the state's commands use, set up from the
  // configuration read at start-up (a key built in takes the configured key's place).
  auto updater = services.updater();
  ASSERT_TRUE(updater) << updater.error().message();
  EXPECT_EQ(*updater, startup.state->services.updater_service);
  EXPECT_EQ((*updater)->config(),
            update::effective_updater_config(core::updater_config_from_env(), core::builtin::kUpdaterPublicKey));
  EXPECT_EQ((*updater)->config().endpoints,
            std::vector<std::string>{"https://updates.example/{{target}}/{{current_version}}"});
  EXPECT_EQ(services.pick_folder(std::string("/games")).value(), std::optional<std::string>("/games/chosen"));
  EXPECT_EQ(services.pick_folder(std::nullopt).value(), std::optional<std::string>());
}

TEST_F(PlatformServicesTest, WhatIsNotRegisteredFails) {
  const commands::PlatformServices services;
  EXPECT_EQ(services.pick_folder(std::nullopt).error().message(), "the dialog service is not registered");
  EXPECT_EQ(services.open_link("https://tessary.example/").error().message(), "the shell service is not registered");
  EXPECT_EQ(services.updater().error().message(), "the updater service is not registered");
}

struct LinkCase {
  const char* name;
  std::string address;
  bool opened;
};

class LinkOpening : public PlatformServicesTest, public ::testing::WithParamInterface<LinkCase> {};

// The desktop's handler is a recorder (support/fake_link_handler.hpp): on
// Linux an xdg-open on PATH, which must get the address as its one argument;
// on Windows the shell's ShellExecuteW, which must get it as the file to open.
TEST_P(LinkOpening, OnlyHttpAndHttpsAddressesReachTheHandlerAsOneArgument) {
  const tessary::testing::FakeLinkHandler handler(home_.path(), env_);
  commands::PlatformServices services;
  app::register_platform_services(services, dialog_, nullptr);

  const auto& c = GetParam();
  auto opened = services.open_link(c.address);
  if (!c.opened) {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "only http and https addresses are opened: " + c.address);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handler.handed_now(), std::nullopt);
    return;
  }
  ASSERT_TRUE(opened) << opened.error().message();
#ifdef _WIN32
  // The "open" verb on the address itself, with no parameters or folder, in a normal window.
  EXPECT_EQ(handler.wait_for_handed(), "open\n" + c.address + "\n-\n-\n1\n");
#else
  EXPECT_EQ(handler.wait_for_handed(), "1\n" + c.address + "\n");
#endif
}

// How the hand-over went, once it is known (within 60 s, a bound only a
// hang reaches).
std::optional<Status> wait_for(std::future<Status>& told) {
  if (told.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
  return told.get();
}

TEST_F(PlatformServicesTest, TheHandlerThatTookTheAddressIsToldAsDone) {
  const tessary::testing::FakeLinkHandler handler(home_.path(), env_);
  commands::PlatformServices services;
  app::register_platform_services(services, dialog_, nullptr);
  std::promise<Status> handled;
  auto told = handled.get_future();
  ASSERT_TRUE(services.open_link("https://tessary.example/help",
                                 [&handled](Status status) { handled.set_value(std::move(status)); }));
  const auto outcome = wait_for(told);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(*outcome) << outcome->error().message();
  EXPECT_TRUE(handler.wait_for_handed().has_value());
}

#ifndef _WIN32

struct HandlerCase {
  const char* name;
  // The stand-in xdg-open's body.
  std::string script;
  // The failure's text; empty when the address counts as handed over.
  std::string failure;
  // A handler that ends is waited for longer than load can delay its end.
  std::chrono::milliseconds patience = std::chrono::minutes(10);
};

class LinkHandlerOutcome : public PlatformServicesTest, public ::testing::WithParamInterface<HandlerCase> {};

// A handler that ends with an exit code other than 0 or by a signal failed
// (no browser, say); one that ends with 0, or still runs once the patience
// is over (it stays with the browser it started), handed the address over.
TEST_P(LinkHandlerOutcome, TheHandlersEndSaysWhetherTheAddressWasHandedOver) {
  const auto& c = GetParam();
  const fs::path bin = home_ / "bin";
  tessary::testing::write_file(bin / "xdg-open", "#!/bin/sh\n" + c.script + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  env_.set("PATH", bin.string());

  std::promise<Status> handled;
  auto told = handled.get_future();
  ASSERT_TRUE(platform::open_link(
      "https://tessary.example/help", [&handled](Status status) { handled.set_value(std::move(status)); }, c.patience));
  const auto outcome = wait_for(told);
  ASSERT_TRUE(outcome.has_value());
  if (c.failure.empty()) {
    EXPECT_TRUE(*outcome) << outcome->error().message();
  } else {
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message(), c.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, LinkHandlerOutcome,
    ::testing::Values(HandlerCase{"ends_with_0", "exit 0", ""},
                      HandlerCase{"no_browser", "exit 3", "the link handler xdg-open ended with exit code 3"},
                      HandlerCase{"ended_by_a_signal", "kill -KILL $$",
                                  "the link handler xdg-open was ended by a signal"},
                      HandlerCase{"stays_with_the_browser", "exec /bin/sleep 3", "", std::chrono::milliseconds(200)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PlatformServicesTest, AHandlerThatIsNotThereFailsAtOnce) {
  env_.set("PATH", (home_ / "empty").string());
  bool told = false;
  auto opened = platform::open_link("https://tessary.example/help", [&told](Status) { told = true; });
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(told);
}

#endif

INSTANTIATE_TEST_SUITE_P(
    Addresses, LinkOpening,
    ::testing::Values(LinkCase{"https", "https://tessary.example/news/7", true},
                      LinkCase{"http", "http://127.0.0.1:8080/help", true},
                      LinkCase{"scheme_in_capitals", "HTTPS://tessary.example/", true},
                      LinkCase{"shell_text_stays_text", "https://tessary.example/$(touch${IFS}x);`id`&a=1|b", true},
                      LinkCase{"file", "file:///etc/passwd", false},
                      LinkCase{"javascript", "javascript:alert(1)", false},
                      LinkCase{"mailto", "mailto:player@example.org", false}, LinkCase{"an_option", "--help", false},
                      LinkCase{"nothing_after_the_scheme", "https://", false},
                      LinkCase{"white_space", "https://tessary.example/a b", false},
                      LinkCase{"line_break", "https://tessary.example/\n--help", false}, LinkCase{"empty", "", false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
