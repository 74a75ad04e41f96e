/*
 * Maps assembly and news records to JSON by field tables, and offers plain functions around them
 * for reading a value, decoding a command argument and appending compact text. The functions are
 * thin: the tables set which keys are accepted and which may be missing, and failures come back as
 * results.
 */
#include "model/assembly_records.hpp"

#include "model/command_args.hpp"
#include "model/record_io.hpp"

namespace tessary::model {

using json::field;
using json::Presence;

// The snake_case names are aliases for reading; writing uses the camelCase key. An object that
// holds both "serverName" and "server_name" fails with "duplicate field `serverName`", as both
// name one field. The two Defaulted fields stand last, so an array of 13 elements is still
// accepted, while one of 12 fails because `online` is not Defaulted.
const json::RecordTable<ServerProfile>& ServerProfile::json_table() {
  static const json::RecordTable<ServerProfile> table{
      "ServerProfile",
      {
          field<&ServerProfile::name>("name", Presence::Required),
          field<&ServerProfile::server_name>("serverName", Presence::Optional, "server_name"),
          field<&ServerProfile::description>("description", Presence::Optional),
          field<&ServerProfile::loader>("loader", Presence::Optional),
          field<&ServerProfile::minecraft_version>("minecraftVersion", Presence::Optional, "minecraft_version"),
          field<&ServerProfile::version>("version", Presence::Optional),
          field<&ServerProfile::image_url>("imageUrl", Presence::Optional, "image_url"),
          field<&ServerProfile::required_role_id>("requiredRoleId", Presence::Optional, "required_role_id"),
          field<&ServerProfile::manifest_url>("manifestUrl", Presence::Optional, "manifest_url"),
          field<&ServerProfile::build_url>("buildUrl", Presence::Optional, "build_url"),
          field<&ServerProfile::online_host>("onlineHost", Presence::Optional, "online_host"),
          field<&ServerProfile::online_port>("onlinePort", Presence::Optional, "online_port"),
          field<&ServerProfile::online>("online", Presence::Optional),
          field<&ServerProfile::players_online>("playersOnline", Presence::Defaulted, "players_online"),
          field<&ServerProfile::players_max>("playersMax", Presence::Defaulted, "players_max"),
      }};
  return table;
}

// No aliases here: a key such as "created_at" is unknown to the table and is skipped without an
// error.
const json::RecordTable<NewsItem>& NewsItem::json_table() {
  static const json::RecordTable<NewsItem> table{
      "NewsItem",
      {
          field<&NewsItem::id>("id", Presence::Required),
          field<&NewsItem::title>("title", Presence::Required),
          field<&NewsItem::summary>("summary", Presence::Optional),
          field<&NewsItem::content>("content", Presence::Optional),
          field<&NewsItem::images>("images", Presence::Optional),
          field<&NewsItem::created_at>("createdAt", Presence::Optional),
      }};
  return table;
}

Result<ServerProfile> deserialize_server_profile_from_value(const json::Value& value) {
  return read_value_as<ServerProfile>(value);
}

void serialize_server_profile(const ServerProfile& profile, std::string& out) { json::append_compact(out, profile); }

// A missing argument and one that does not decode both fail with a text that names `profile` and
// the command.
Result<ServerProfile> decode_server_profile_arg(std::string_view command, const json::Value& args) {
  return decode_arg<ServerProfile>(command, args, "profile");
}

Result<NewsItem> deserialize_news_item_from_value(const json::Value& value) { return read_value_as<NewsItem>(value); }

void serialize_news_item(const NewsItem& item, std::string& out) { json::append_compact(out, item); }

}  // namespace tessary::model
