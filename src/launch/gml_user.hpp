#pragma once

#include <string>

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

}  // namespace tessary::launch
