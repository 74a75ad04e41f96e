#pragma once

// The properties that the fuzz target checks for every input, shared with the
// unit test that replays the inputs kept in tests/data/fuzz-regressions.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/account_records.hpp"
#include "model/assembly_records.hpp"
#include "model/command_args.hpp"
#include "model/json_record.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "model/launch_records.hpp"
#include "model/optional_mod_records.hpp"
#include "model/settings_record.hpp"
#include "model/sync_state_records.hpp"

namespace tessary::fuzzing {

[[noreturn]] inline void property_failed(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

template <class T>
void read_text_form(std::string_view input) {
  auto r = json::from_text<T>(input);
  // A failure of the text form always names its position.
  if (!r && !r.error().position) property_failed("text-form failure without a position", r.error().message);
}

template <class T>
void read_value_form(const json::Value& value) {
  auto r = json::from_value<T>(value);
  if (!r && r.error().position) property_failed("value-form failure with a position", r.error().message);
}

// Read, write, read gives the same value, in both output forms.
inline void check_round_trip(const json::Value& value) {
  for (const std::string& text : {json::to_compact(value), json::to_pretty(value)}) {
    auto again = json::parse(text);
    if (!again) property_failed("written text does not read back", text + "\n" + again.error().text());
    if (!(*again == value)) property_failed("written text reads back as another value", text);
  }
}

// Every reader of outside input takes the bytes without crashing.
inline void check_input(std::string_view input) {
  read_text_form<model::ProfileSyncState>(input);
  read_text_form<model::LauncherSettings>(input);
  read_text_form<model::AuthSession>(input);
  read_text_form<model::UserProfile>(input);
  read_text_form<model::GmlCredentials>(input);
  read_text_form<std::vector<std::string>>(input);

  auto value = json::parse(input);
  if (!value) {
    if (!value.error().position) property_failed("parse failure without a position", value.error().message);
    return;
  }
  check_round_trip(*value);
  read_value_form<model::ServerProfile>(*value);
  read_value_form<model::NewsItem>(*value);
  read_value_form<model::OptionalMod>(*value);
  read_value_form<model::LaunchRequest>(*value);
  read_value_form<model::DiscordActivityPayload>(*value);
  read_value_form<model::AuthPayload>(*value);
  (void)model::decode_arg<model::LaunchRequest>("launch_minecraft", *value, "request");
  (void)model::decode_server_profile_arg("install_assembly", *value);
}

}  // namespace tessary::fuzzing
