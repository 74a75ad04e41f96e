#pragma once

#include <string>

#include "base/error.hpp"
#include "model/json_value.hpp"
#include "model/launch_records.hpp"

namespace tessary::launch {

// The player's identity for one game start, taken from the GML sign-in reply.
struct GmlUser {
  std::string name;
  std::string uuid;
  std::string access_token;
  std::string client_id;
  std::string xuid;
  std::string user_type;
  std::string version_type;

  bool operator==(const GmlUser&) const = default;
};

// The identity in the sign-in reply, read from its "data" member when the
// reply is an object that has one (whatever it holds), else from the reply
// itself. Texts are trimmed and count only when not blank: "name", else the
// session's login when present (as it stands), else the request's login (the
// resolved one); "uuid" and "accessToken" are required ("gml payload is
// missing uuid", "gml payload is missing accessToken", the uuid tested
// first); "clientId" and "xuid" default to "clientId" and "xuid". The user
// type is "Mojang", the version type "release".
Result<GmlUser> parse_gml_user(const json::Value& reply, const model::LaunchRequest& request);

}  // namespace tessary::launch
