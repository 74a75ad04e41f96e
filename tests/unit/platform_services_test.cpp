#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/startup.hpp"
#include "core/builtin_defaults.hpp"
#include "platform/environment.hpp"
#include "presence/discord_presence.hpp"
#include "support/fake_link_handler.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;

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
