/*
 * Ties the launch, activity, progress and update records to their JSON names, and writes two of
 * them as text. Each table pairs a JSON name with a struct member and says whether the name is
 * required or optional. The update result is written through its table, while progress is written
 * by hand, so a change to the progress fields has to be made in both its table and its writer.
 */
#include "model/launch_records.hpp"

#include <charconv>

#include "model/json_writer.hpp"

namespace tessary::model {

using json::field;
using json::Presence;

// The table is built on the first call, which the language makes thread-safe for a local static,
// and the returned reference stays good for later calls.
const json::RecordTable<LaunchRequest>& LaunchRequest::json_table() {
  static const json::RecordTable<LaunchRequest> table{
      "LaunchRequest",
      {
          field<&LaunchRequest::profile>("profile", Presence::Required),
          field<&LaunchRequest::session>("session", Presence::Required),
          field<&LaunchRequest::login>("login", Presence::Required),
          field<&LaunchRequest::password>("password", Presence::Required),
          field<&LaunchRequest::settings>("settings", Presence::Required),
      }};
  return table;
}

// Every field is optional, so no single one has to be present. The JSON names are camelCase where
// the members use underscores, so renaming a member leaves the JSON as it was.
const json::RecordTable<DiscordActivityPayload>& DiscordActivityPayload::json_table() {
  static const json::RecordTable<DiscordActivityPayload> table{
      "DiscordActivityPayload",
      {
          field<&DiscordActivityPayload::details>("details", Presence::Optional),
          field<&DiscordActivityPayload::state>("state", Presence::Optional),
          field<&DiscordActivityPayload::start_timestamp>("startTimestamp", Presence::Optional),
          field<&DiscordActivityPayload::large_image_key>("largeImageKey", Presence::Optional),
          field<&DiscordActivityPayload::large_image_text>("largeImageText", Presence::Optional),
          field<&DiscordActivityPayload::small_image_key>("smallImageKey", Presence::Optional),
          field<&DiscordActivityPayload::small_image_text>("smallImageText", Presence::Optional),
      }};
  return table;
}

const json::RecordTable<LauncherProgress>& LauncherProgress::json_table() {
  static const json::RecordTable<LauncherProgress> table{
      "LauncherProgress",
      {
          field<&LauncherProgress::stage>("stage", Presence::Required),
          field<&LauncherProgress::percent>("percent", Presence::Required),
          field<&LauncherProgress::detail>("detail", Presence::Optional),
          field<&LauncherProgress::speed>("speed", Presence::Optional),
      }};
  return table;
}

const json::RecordTable<UpdateCheckResult>& UpdateCheckResult::json_table() {
  static const json::RecordTable<UpdateCheckResult> table{
      "UpdateCheckResult",
      {
          field<&UpdateCheckResult::current_version>("currentVersion", Presence::Required),
          field<&UpdateCheckResult::version>("version", Presence::Required),
          field<&UpdateCheckResult::body>("body", Presence::Optional),
          field<&UpdateCheckResult::date_unix>("dateUnix", Presence::Optional),
          field<&UpdateCheckResult::target>("target", Presence::Required),
          field<&UpdateCheckResult::download_url>("downloadUrl", Presence::Required),
          field<&UpdateCheckResult::mandatory>("mandatory", Presence::Required),
      }};
  return table;
}

// Keeps the names and order of the table above. Stage "copy" at 42 percent with neither text set
// gives {"stage":"copy","percent":42,"detail":null,"speed":null}.
void append_launcher_progress(std::string& out, const LauncherProgress& progress) {
  // An unset text becomes null, while a set but empty one becomes a pair of quotes, so a reader
  // can tell them apart.
  const auto text_or_null = [&out](const std::optional<std::string>& text) {
    if (text) {
      json::write_escaped_string(out, *text);
    } else {
      out += "null";
    }
  };
  out += "{\"stage\":";
  json::write_escaped_string(out, progress.stage);
  // An 8-bit percent has at most three digits (255), so four bytes always hold it and the result
  // needs no error check. The braces in unsigned{} stop the build if the field becomes a wider or
  // signed type, which would make this size wrong.
  char digits[4];
  const auto written = std::to_chars(digits, digits + sizeof digits, unsigned{progress.percent});
  out += ",\"percent\":";
  out.append(digits, written.ptr);
  out += ",\"detail\":";
  text_or_null(progress.detail);
  out += ",\"speed\":";
  text_or_null(progress.speed);
  out += '}';
}

std::string serialize_launcher_progress(const LauncherProgress& progress) {
  std::string out;
  append_launcher_progress(out, progress);
  return out;
}

std::string serialize_update_check_result(const UpdateCheckResult& result) { return json::to_compact_text(result); }

}  // namespace tessary::model
