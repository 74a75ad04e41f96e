/*
 * Checks the data side of the Discord presence without a running Discord client. It follows the
 * data outward: a payload is merged over the configured defaults into the activity's JSON,
 * messages are packed into and out of binary frames, and the places where the client may listen
 * are listed in order. The environment is handed in as a lookup function, so the machine's own
 * variables do not matter.
 */
#include "presence/discord_presence.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "presence/discord_ipc.hpp"
#include "support/case_name.hpp"

using namespace tessary;

namespace {

// --- merging a payload over the configured defaults

core::DiscordConfig configured() {
  // The client id is set but appears in none of the expected activities: it is not part of the
  // merged JSON.
  core::DiscordConfig config;
  config.client_id = "42";
  config.state = "Configured state";
  config.large_image_key = "icon";
  return config;
}

// `expected` is compared as text, so the order of the keys counts too; they stand in alphabetical
// order.
struct MergeCase {
  std::string name;
  core::DiscordConfig config;
  model::DiscordActivityPayload payload;
  std::string expected;
};

class MergedActivity : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergedActivity, PayloadOverDefaults) {
  EXPECT_EQ(json::to_compact(presence::merged_activity(GetParam().config, GetParam().payload)), GetParam().expected);
}

model::DiscordActivityPayload details_only(std::string details) {
  model::DiscordActivityPayload payload;
  payload.details = std::move(details);
  return payload;
}

// A caption with no image key, to show that the two are merged independently.
core::DiscordConfig large_text_only() {
  core::DiscordConfig config;
  config.large_image_text = "Tessary";
  return config;
}

model::DiscordActivityPayload with_start() {
  model::DiscordActivityPayload payload;
  payload.start_timestamp = 1700000000;
  payload.small_image_text = "Steve";
  return payload;
}

// A field of the payload replaces the default as soon as it is present, so an empty `details` is
// written as "" and not dropped. Fields with no value on either side are left out, and `assets`
// disappears altogether when it would be empty.
INSTANTIATE_TEST_SUITE_P(
    Table, MergedActivity,
    ::testing::Values(
        MergeCase{"DefaultsAlone", configured(), {}, R"({"assets":{"large_image":"icon"},"state":"Configured state"})"},
        MergeCase{"DetailsOnlyKeepsTheConfiguredRest", configured(), details_only("Playing"),
                  R"({"assets":{"large_image":"icon"},"details":"Playing","state":"Configured state"})"},
        MergeCase{"AnEmptyDetailsIsAValue", configured(), details_only(""),
                  R"({"assets":{"large_image":"icon"},"details":"","state":"Configured state"})"},
        MergeCase{"NoImagesNoAssets", core::DiscordConfig{}, details_only("x"), R"({"details":"x"})"},
        MergeCase{"ATextWithoutItsImage", large_text_only(), {}, R"({"assets":{"large_text":"Tessary"}})"},
        MergeCase{"StartTimeOnlyFromThePayload", configured(), with_start(),
                  R"({"assets":{"large_image":"icon","small_text":"Steve"},"state":"Configured state",)"
                  R"("timestamps":{"start":1700000000}})"}),
    tessary::testing::CaseName());

TEST(PresencePayloads, PlayingAndAfterGame) {
  const model::DiscordActivityPayload playing = presence::playing_presence_payload("Steve", "Tessary Survival", 17);
  EXPECT_EQ(playing.details, "Играет за Steve");
  EXPECT_EQ(playing.state, "На сборке Tessary Survival");
  EXPECT_EQ(playing.start_timestamp, 17);
  // Left without a value on purpose of the merge: the configured image then stays, while the
  // payload supplies the text beside it.
  EXPECT_EQ(playing.large_image_key, std::nullopt);
  EXPECT_EQ(playing.large_image_text, "Minecraft");
  EXPECT_EQ(playing.small_image_key, std::nullopt);
  EXPECT_EQ(playing.small_image_text, "Steve");

  const model::DiscordActivityPayload after = presence::after_game_presence_payload();
  EXPECT_EQ(after.details, "В лаунчере tessary.net");
  EXPECT_EQ(after.state, "Выбирает сборку");
  // As the start time comes only from the payload, leaving it out here removes the timer of the
  // finished game.
  EXPECT_EQ(after.start_timestamp, std::nullopt);
  EXPECT_EQ(after.large_image_text, std::nullopt);
}

// --- frames

TEST(IpcFrame, LittleEndianOpcodeAndLengthThenTheJson) {
  // The length of 10 is given because the literal holds zero bytes, which would otherwise end the
  // string: four bytes of opcode, four of length and the two of "{}".
  EXPECT_EQ(presence::encode_ipc_frame(presence::IpcOpcode::Close, "{}"), std::string("\x02\0\0\0\x02\0\0\0{}", 10));
  // The added byte plays the start of a following frame. The first frame is 8 + 7 = 15 bytes long,
  // so `consumed` has to be 15 of the 16.
  const std::string bytes = presence::encode_ipc_frame(presence::IpcOpcode::Frame, R"({"a":1})") + "\x01";
  auto decoded = presence::decode_ipc_frame(bytes);
  // The outer result reports a malformed frame, the inner one whether a whole frame has arrived,
  // so both are checked before use.
  ASSERT_TRUE(decoded && *decoded);
  EXPECT_EQ((*decoded)->frame, (presence::IpcFrame{1, R"({"a":1})"}));
  EXPECT_EQ((*decoded)->consumed, bytes.size() - 1);
}

TEST(IpcFrame, APartialFrameWaitsAndAnOversizedOneFails) {
  const std::string whole = presence::encode_ipc_frame(presence::IpcOpcode::Frame, "{}");
  // Covers each cut from 0 to 9 of the 10 bytes, so both a broken header and a short body count as
  // "not yet" and not as an error.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    auto decoded = presence::decode_ipc_frame(std::string_view(whole).substr(0, cut));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(*decoded) << cut;
  }
  // The length bytes 01 00 10 00 read as 0x00100001, which is 1048577, one more than 1 MiB. Only
  // the header is given, so the frame is refused without waiting for its body.
  auto oversized = presence::decode_ipc_frame(std::string("\x01\0\0\0\x01\0\x10\0", 8));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error().message(), "discord frame too large: 1048577 bytes");
}

// --- where the socket may lie

TEST(SocketCandidates, RuntimeFolderAndItsSubFoldersThenTheTemporaryFolders) {
  // TMP is set but empty and must add no folder. `std::less<>` lets the lookup take a
  // `string_view` without making a string.
  const std::map<std::string, std::string, std::less<>> env{
      {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}, {"TMP", ""}, {"TEMP", "/tmp"}};
  const auto candidates =
      presence::discord_socket_candidates([&env](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
      });
#ifdef _WIN32
  // The Windows client serves named pipes, whatever the variables say.
  ASSERT_EQ(candidates.size(), 10u);
  EXPECT_EQ(candidates[0], R"(\\.\pipe\discord-ipc-0)");
  EXPECT_EQ(candidates[9], R"(\\.\pipe\discord-ipc-9)");
  return;
#endif
  // Five folders with ten sockets each: the runtime folder, its two sub-folders, /var/tmp and
  // /tmp. All ten numbers of one folder come before the next folder, so index 20 is socket 0 of
  // the third.
  ASSERT_EQ(candidates.size(), 50u);
  EXPECT_EQ(candidates[0], "/run/user/1000/discord-ipc-0");
  EXPECT_EQ(candidates[9], "/run/user/1000/discord-ipc-9");
  EXPECT_EQ(candidates[10], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
  EXPECT_EQ(candidates[20], "/run/user/1000/snap.discord/discord-ipc-0");
  EXPECT_EQ(candidates[30], "/var/tmp/discord-ipc-0");
  EXPECT_EQ(candidates[40], "/tmp/discord-ipc-0");
  EXPECT_EQ(candidates[49], "/tmp/discord-ipc-9");
}

TEST(SocketCandidates, WithoutVariablesOnlyTmp) {
  const auto candidates = presence::discord_socket_candidates([](std::string_view) { return std::nullopt; });
  // /tmp alone remains as the fallback, with its ten numbers.
  ASSERT_EQ(candidates.size(), 10u);
#ifdef _WIN32
  EXPECT_EQ(candidates.front(), R"(\\.\pipe\discord-ipc-0)");
#else
  EXPECT_EQ(candidates.front(), "/tmp/discord-ipc-0");
#endif
}

TEST(DiscordClient, ABlankIdCannotBeCreated) {
  // A blank id is refused like an empty one, at creation and with a message of its own.
  auto client = presence::DiscordIpcClient::create(" ");
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "discord client id is empty");
}

}  // namespace
