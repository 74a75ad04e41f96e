/*
 * Turns a GML sign-in reply into the identity used for one game start, and fails when a required
 * text is absent.
 */
#include "launch/gml_user.hpp"

#include "launch/path_names.hpp"

namespace tessary::launch {

Result<GmlUser> parse_gml_user(const json::Value& reply, const model::LaunchRequest& request) {
  const json::Value* data = reply.is_object() ? reply.get("data") : nullptr;
  // Once "data" exists, members at the top level are no longer consulted, even if "data" is null.
  const json::Value& root = data != nullptr ? *data : reply;
  GmlUser user;
  if (auto name = trimmed_text_member(root, "name")) {
    user.name = std::move(*name);
  } else {
    // Falls back on presence alone: a session login that is present but blank still wins over
    // request.login.
    user.name = request.session.login.value_or(request.login);
  }
  auto uuid = trimmed_text_member(root, "uuid");
  if (!uuid) return fail("gml payload is missing uuid");
  auto token = trimmed_text_member(root, "accessToken");
  if (!token) return fail("gml payload is missing accessToken");
  user.uuid = std::move(*uuid);
  user.access_token = std::move(*token);
  user.client_id = trimmed_text_member(root, "clientId").value_or("clientId");
  user.xuid = trimmed_text_member(root, "xuid").value_or("xuid");
  user.user_type = "Mojang";
  user.version_type = "release";
  return user;
}

}  // namespace tessary::launch
