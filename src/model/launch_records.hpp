#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/account_records.hpp"
#include "model/assembly_records.hpp"
#include "model/json_record.hpp"
#include "model/settings_record.hpp"

namespace tessary::model {

// The argument `request` of `launch_minecraft`. It carries the password, so it
// is never written anywhere.
struct LaunchRequest {
  ServerProfile profile;
  AuthSession session;
  std::string login;
  std::string password;
  LauncherSettings settings;

  bool operator==(const LaunchRequest&) const = default;
  static const json::RecordTable<LaunchRequest>& json_table();
  static constexpr unsigned json_ops = json::kFromValue;
};

// The argument `payload` of `update_discord_activity`.
struct DiscordActivityPayload {
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::int64_t> start_timestamp;
  std::optional<std::string> large_image_key;
  std::optional<std::string> large_image_text;
  std::optional<std::string> small_image_key;
  std::optional<std::string> small_image_text;

  bool operator==(const DiscordActivityPayload&) const = default;
  static const json::RecordTable<DiscordActivityPayload>& json_table();
  static constexpr unsigned json_ops = json::kFromValue;
};

// The progress of an installation, a launch or an update.
struct LauncherProgress {
  std::string stage;
  std::uint8_t percent = 0;
  std::optional<std::string> detail;
  std::optional<std::string> speed;

  bool operator==(const LauncherProgress&) const = default;
  static const json::RecordTable<LauncherProgress>& json_table();
  static constexpr unsigned json_ops = json::kWriteCompact;
};

// The answer of `check_launcher_update` when an update is offered.
struct UpdateCheckResult {
  std::string current_version;
  std::string version;
  std::optional<std::string> body;
  std::optional<std::int64_t> date_unix;
  std::string target;
  std::string download_url;
  bool mandatory = false;

  bool operator==(const UpdateCheckResult&) const = default;
  static const json::RecordTable<UpdateCheckResult>& json_table();
  static constexpr unsigned json_ops = json::kWriteCompact;
};

std::string serialize_launcher_progress(const LauncherProgress& progress);
// The same text appended to `out`, written without the record table: it is
// the payload of every progress report.
void append_launcher_progress(std::string& out, const LauncherProgress& progress);
std::string serialize_update_check_result(const UpdateCheckResult& result);

}  // namespace tessary::model
