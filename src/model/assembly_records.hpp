/*
 * Holds the assembly and news records with the functions that read and write them. Each record's
 * json_table ties its members to keys, and json_ops limits it to reading from an untyped value and
 * writing compact text, so asking for another operation on it does not compile.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// One assembly (server profile) of the network.
struct ServerProfile {
  std::string name;
  std::optional<std::string> server_name;
  std::optional<std::string> description;
  std::optional<std::string> loader;
  std::optional<std::string> minecraft_version;
  std::optional<std::string> version;
  std::optional<std::string> image_url;
  std::optional<std::int64_t> required_role_id;
  std::optional<std::string> manifest_url;
  std::optional<std::string> build_url;
  std::optional<std::string> online_host;
  // The port is text: a JSON number fails with "invalid type: integer `25565`, expected a string".
  std::optional<std::string> online_port;
  std::optional<bool> online;
  // Unsigned 32-bit, so a count of -1 is refused as an invalid value instead of wrapping round.
  std::optional<std::uint32_t> players_online;
  std::optional<std::uint32_t> players_max;

  bool operator==(const ServerProfile&) const = default;
  static const json::RecordTable<ServerProfile>& json_table();
  static constexpr unsigned json_ops = json::kFromValue | json::kWriteCompact;
};

// One entry of the network's news.
struct NewsItem {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> summary;
  std::optional<std::string> content;
  // No value is written as null and an empty list as [], so the two stay distinct.
  std::optional<std::vector<std::string>> images;
  std::optional<std::string> created_at;

  bool operator==(const NewsItem&) const = default;
  static const json::RecordTable<NewsItem>& json_table();
  static constexpr unsigned json_ops = json::kFromValue | json::kWriteCompact;
};

Result<ServerProfile> deserialize_server_profile_from_value(const json::Value& value);
// Appends the compact form.
void serialize_server_profile(const ServerProfile& profile, std::string& out);
// The argument `profile` of a command, with the command's argument-error text on failure.
Result<ServerProfile> decode_server_profile_arg(std::string_view command, const json::Value& args);

Result<NewsItem> deserialize_news_item_from_value(const json::Value& value);
void serialize_news_item(const NewsItem& item, std::string& out);

}  // namespace tessary::model
