/*
 * Checks the steps around a server status query: finding host and port in a profile, naming the
 * cache entry, reading the counts from a JSON reply and judging the age of a cached answer. The
 * host and port rule runs on a profile, and its result is then written back into the same profile.
 * The reply tests build on the number tests, since the counts in a reply follow the same rules as
 * json_to_u32. Time points are made by hand, so nothing here waits or uses the network.
 */
#include "accounts/server_status.hpp"

#include <gtest/gtest.h>

#include "model/json_text_reader.hpp"
#include "support/case_name.hpp"

using namespace tessary;
using accounts::StatusTarget;

namespace {

using Text = std::optional<std::string>;

// One profile's two fields, the target they give, and the fields after the write-back. The last
// two are compared only when there is a target, so rows without one leave them empty.
struct TargetCase {
  const char* name;
  Text host;
  Text port;
  std::optional<StatusTarget> target;
  // The fields written back.
  Text host_after;
  Text port_after;
};

class StatusTargetRule : public ::testing::TestWithParam<TargetCase> {};

// The write-back goes into the profile the target came from, because it depends on what the fields
// already hold: a field that equals the target apart from blanks around it stays as it was.
TEST_P(StatusTargetRule, HostAndPortForms) {
  const auto& c = GetParam();
  model::ServerProfile profile;
  profile.name = "pack";
  profile.online_host = c.host;
  profile.online_port = c.port;
  const auto target = accounts::status_target(profile);
  EXPECT_EQ(target, c.target);
  if (target) {
    accounts::write_status_target(profile, *target);
    EXPECT_EQ(profile.online_host, c.host_after);
    EXPECT_EQ(profile.online_port, c.port_after);
  }
}

// A port inside the host text is split off when the port field is blank or names the same port:
// `game-host:25566` with 25566 splits, with 25565 it stays whole. The split port is rewritten as a
// plain number, `+080` to `80`, but the field is compared as text, so `+25565` does not match.
// 70000 is above 65535 and stays in the host. In brackets the address is always taken out, and a
// given port field wins over the bracketed one. A bare IPv6 address is not split, though its last
// group could pass for a port.
INSTANTIATE_TEST_SUITE_P(
    Profiles, StatusTargetRule,
    ::testing::Values(
        TargetCase{"no_host", std::nullopt, "25565", std::nullopt, {}, {}},
        TargetCase{"blank_host", " \t\u3000", std::nullopt, std::nullopt, {}, {}},
        TargetCase{"default_port", "game-host", std::nullopt, StatusTarget{"game-host", "25565"}, "game-host", "25565"},
        TargetCase{"blank_port_defaults", "game-host", "  ", StatusTarget{"game-host", "25565"}, "game-host", "25565"},
        TargetCase{"port_in_host", "game-host:25566", std::nullopt, StatusTarget{"game-host", "25566"}, "game-host",
                   "25566"},
        TargetCase{"port_differs_from_host_text", "game-host:25566", "25565", StatusTarget{"game-host:25566", "25565"},
                   "game-host:25566", "25565"},
        TargetCase{"same_port_splits", "game-host:25566", "25566", StatusTarget{"game-host", "25566"}, "game-host",
                   "25566"},
        TargetCase{"plus_port_does_not_match", "game-host:25565", "+25565", StatusTarget{"game-host:25565", "+25565"},
                   "game-host:25565", "+25565"},
        TargetCase{"signed_port_in_host", "game-host:+080", std::nullopt, StatusTarget{"game-host", "80"}, "game-host",
                   "80"},
        TargetCase{"port_out_of_range", "game-host:70000", std::nullopt, StatusTarget{"game-host:70000", "25565"},
                   "game-host:70000", "25565"},
        TargetCase{"empty_port_part", "game-host:", std::nullopt, StatusTarget{"game-host:", "25565"}, "game-host:",
                   "25565"},
        TargetCase{"empty_host_part", ":25566", std::nullopt, StatusTarget{":25566", "25565"}, ":25566", "25565"},
        TargetCase{"blanks_around_the_colon", "game-host : 25566 ", std::nullopt, StatusTarget{"game-host", "25566"},
                   "game-host", "25566"},
        TargetCase{"bracketed_with_port", "[2001:db8::1]:25570", std::nullopt, StatusTarget{"2001:db8::1", "25570"},
                   "2001:db8::1", "25570"},
        TargetCase{"bracketed_port_given", "[2001:db8::1]:25570", "25565", StatusTarget{"2001:db8::1", "25565"},
                   "2001:db8::1", "25565"},
        TargetCase{"bracketed_bad_port", "[2001:db8::1]:x", std::nullopt, StatusTarget{"2001:db8::1", "25565"},
                   "2001:db8::1", "25565"},
        TargetCase{"bracketed_rest_ignored", "[::1]junk", std::nullopt, StatusTarget{"::1", "25565"}, "::1", "25565"},
        TargetCase{"bracketed_empty", "[]", std::nullopt, StatusTarget{"", "25565"}, "", "25565"},
        TargetCase{"bare_ipv6_whole", "2001:db8::1", std::nullopt, StatusTarget{"2001:db8::1", "25565"}, "2001:db8::1",
                   "25565"},
        TargetCase{"unclosed_bracket_whole", "[2001:db8::1", std::nullopt, StatusTarget{"[2001:db8::1", "25565"},
                   "[2001:db8::1", "25565"},
        TargetCase{"port_text_not_a_number", "game-host", "query", StatusTarget{"game-host", "query"}, "game-host",
                   "query"},
        TargetCase{"blanks_kept_in_the_fields", " game-host ", " 25565 ", StatusTarget{"game-host", "25565"},
                   " game-host ", " 25565 "}),
    tessary::testing::CaseName{});

// The two parts are joined as they stand: a port left in the host text stays there, and an IPv6
// address gets no brackets.
TEST(StatusCacheKey, HostColonPort) {
  EXPECT_EQ(accounts::status_cache_key({"game-host:25566", "25565"}), "game-host:25566:25565");
  EXPECT_EQ(accounts::status_cache_key({"2001:db8::1", "25570"}), "2001:db8::1:25570");
}

json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  // An ASSERT macro returns without a value and cannot be used in a function that returns one, so
  // a bad text is recorded as a failure and a default Value is handed on.
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// The value is JSON text, so `"0"` in the table is the number 0, while a JSON string carries its
// own quotes inside the raw literal.
struct CountCase {
  const char* name;
  const char* value;  // null: the member is missing
  std::optional<std::uint32_t> expected;
};

class JsonToU32 : public ::testing::TestWithParam<CountCase> {};

TEST_P(JsonToU32, IntegersAndDigitTexts) {
  const auto& c = GetParam();
  if (c.value == nullptr) {
    EXPECT_EQ(accounts::json_to_u32(nullptr), c.expected);
  } else {
    // The value is held in a local because json_to_u32 takes a pointer to it.
    const json::Value value = parsed(c.value);
    EXPECT_EQ(accounts::json_to_u32(&value), c.expected);
  }
}

// A number must be written as an integer: 12.0 and 1e2 are refused although their values are
// whole. A string may have blanks around it, Unicode ones included, one plus sign and leading
// zeros. 4294967296 is 2^32 and gives no value in either form; it does not wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonToU32,
    ::testing::Values(CountCase{"missing", nullptr, std::nullopt}, CountCase{"zero", "0", 0u},
                      CountCase{"largest", "4294967295", 4294967295u},
                      CountCase{"too_large", "4294967296", std::nullopt}, CountCase{"negative", "-1", std::nullopt},
                      CountCase{"fraction", "12.5", std::nullopt}, CountCase{"whole_double", "12.0", std::nullopt},
                      CountCase{"exponent", "1e2", std::nullopt}, CountCase{"text", R"(" +12 ")", 12u},
                      CountCase{"text_leading_zeros", R"("007")", 7u},
                      CountCase{"text_unicode_blanks", "\"\\u3000 42\\u00a0\"", 42u},
                      CountCase{"text_largest", R"("4294967295")", 4294967295u},
                      CountCase{"text_overflow", R"("4294967296")", std::nullopt},
                      CountCase{"text_empty", R"("")", std::nullopt}, CountCase{"text_plus", R"("+")", std::nullopt},
                      CountCase{"text_minus", R"("-1")", std::nullopt},
                      CountCase{"text_inner_blank", R"("1 2")", std::nullopt},
                      CountCase{"text_word", R"("many")", std::nullopt}, CountCase{"true", "true", std::nullopt},
                      CountCase{"null", "null", std::nullopt}, CountCase{"array", "[1]", std::nullopt},
                      CountCase{"object", R"({"n":1})", std::nullopt}),
    tessary::testing::CaseName{});

struct ReplyCase {
  const char* name;
  const char* reply;
  accounts::ServerStatus expected;
};

class ServerStatusFromReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ServerStatusFromReply, OnlineAndCounts) {
  EXPECT_EQ(accounts::server_status_from_reply(parsed(GetParam().reply)), GetParam().expected);
}

// For the maximum the keys are tried in the order players.max, playersMax, players_max, and the
// first one present decides even when its value is unusable: playersMax -1 gives no value although
// players_max is 10. The nested object is judged key by key, so a missing players.online still
// falls back to playersOnline while players.max is used. Online is true for the JSON boolean only,
// not for the text "true".
INSTANTIATE_TEST_SUITE_P(
    Replies, ServerStatusFromReply,
    ::testing::Values(
        ReplyCase{"nested_counts", R"({"online":true,"players":{"online":7,"max":"100"}})", {true, 7u, 100u}},
        ReplyCase{"online_as_text", R"({"online":"true","playersOnline":3})", {false, 3u, std::nullopt}},
        ReplyCase{"present_null_decides", R"({"online":true,"players":{"online":null},"playersOnline":5})",
                  {true, std::nullopt, std::nullopt}},
        ReplyCase{"players_not_an_object", R"({"players":4,"playersOnline":" +12 ","players_max":20})",
                  {false, 12u, 20u}},
        ReplyCase{"nested_key_missing_uses_flat", R"({"players":{"max":50},"playersOnline":2})", {false, 2u, 50u}},
        ReplyCase{"camel_before_snake", R"({"playersMax":-1,"players_max":10})", {false, std::nullopt, std::nullopt}},
        ReplyCase{"snake_only", R"({"online":false,"players_online":1,"players_max":2})", {false, 1u, 2u}},
        ReplyCase{"keys_are_case_sensitive", R"({"Online":true,"PlayersOnline":1})", {false, std::nullopt, std::nullopt}},
        ReplyCase{"not_an_object", "[true]", {false, std::nullopt, std::nullopt}}),
    tessary::testing::CaseName{});

// The age is cut to whole seconds before it is compared: 2030.999 seconds counts as 2030 and is
// still fresh, 2031 is not.
TEST(StatusCacheAge, ReusedUpToWholeSecond2030) {
  const std::chrono::steady_clock::time_point stored{std::chrono::hours(5)};
  using std::chrono::milliseconds;
  EXPECT_TRUE(accounts::status_cache_entry_fresh(stored, stored));
  EXPECT_TRUE(accounts::status_cache_entry_fresh(stored, stored + milliseconds(2030'000)));
  EXPECT_TRUE(accounts::status_cache_entry_fresh(stored, stored + milliseconds(2030'999)));
  EXPECT_FALSE(accounts::status_cache_entry_fresh(stored, stored + milliseconds(2031'000)));
  EXPECT_FALSE(accounts::status_cache_entry_fresh(stored, stored + std::chrono::hours(24)));
}

}  // namespace
