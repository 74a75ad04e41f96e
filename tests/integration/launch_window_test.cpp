// The launch command through the dispatcher with a recording application
// handle: the window hidden and shown again, the presence messages and the
// game-state events around a real game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/game_watchers.hpp"
#include "support/installed_assembly.hpp"
#include "support/web_api_fixture.hpp"

using namespace tessary;

namespace {

class LaunchWindow : public tessary::testing::WebApiFixture, public ::testing::WithParamInterface<bool> {
 protected:
  LaunchWindow() {
    env_.set("TESSARY_GAME_RUN_SECONDS", "0").set("TESSARY_GAME_EXIT_CODE", "0");
    env_.unset("TESSARY_GAME_REPORT").unset("TESSARY_AGENT_REPORT").unset("TESSARY_GAME_ODD_OUTPUT");
    tessary::testing::serve_gml_sign_in(api_, "Alex", "gml-token-77e1");
    // The sending half goes to the services and the receiving half stays with the fixture, so
    // presence() reads what the launch sent.
    auto [sender, receiver] = base::Channel<presence::DiscordMessage>::open();
    state_->services.discord_sender.emplace(std::move(sender));
    receiver_.emplace(std::move(receiver));
    app_.set_main_window(true);
  }

  std::vector<std::string> presence() {
    std::vector<std::string> out;
    // Dropping the sender closes the channel: the loop still gets the messages already queued,
    // then an empty result ends it. With the sender alive, the loop would wait for more. It can
    // therefore be used once per test, after the last message was sent.
    state_->services.discord_sender.reset();
    while (auto message = receiver_->receive()) {
      const auto* update = std::get_if<presence::DiscordUpdate>(&*message);
      out.push_back(update != nullptr ? update->payload.details.value_or("") : "clear");
    }
    return out;
  }

  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& event : app_.events()) {
      // The suffix keeps the two routes of one state change apart, so a start reads "true main",
      // "true".
      if (event.name == "minecraft://state") out.push_back(event.payload + (event.through_main_window ? " main" : ""));
    }
    return out;
  }

  std::optional<base::Channel<presence::DiscordMessage>::Receiver> receiver_;
  tessary::testing::InstalledAssembly assembly_{home_ / "games"};
};

TEST_P(LaunchWindow, HiddenOnlyWhenAskedAndShownAgainWhenTheGameEnds) {
  const bool hide = GetParam();
  const auto answer = call("launch_minecraft", assembly_.request_json(R"({"accessToken":"","expiresAtUnix":0})",
                                                                      "player", tessary::testing::kTestPassword, hide));
  ASSERT_TRUE(answer.ok) << answer.text;
  // The command answers before the game's end is handled. Showing the window, the "false" events
  // and the second presence message come from the watchers, so the checks below must wait for
  // them.
  launch::wait_for_game_watchers();
  // Without hiding, the list must stay empty: a window that was not hidden must not be shown again
  // either.
  const std::vector<std::string> expected_actions =
      hide ? std::vector<std::string>{"hide", "show"} : std::vector<std::string>{};
  EXPECT_EQ(app_.window_actions(), expected_actions);
  EXPECT_EQ(states(), (std::vector<std::string>{"true main", "true", "false main", "false"}));
  EXPECT_EQ(presence(), (std::vector<std::string>{"Играет за Alex", "В лаунчере tessary.net"}));
  EXPECT_EQ(*state_->services.game_running, false);
  EXPECT_NE(launcher_log().find("minecraft process finished status=exit code: 0 username=Alex"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(HideSetting, LaunchWindow, ::testing::Bool());

}  // namespace
