#include "support/update_peer.hpp"

#include <fmt/format.h>

namespace tessary::testing {

UpdatePeer::UpdatePeer()
    : certificate_(dir_.path()),
      server_(FakeHttpServer::Connections::CloseAfterReply,
              FakeHttpServer::Tls{certificate_.cert_file.string(), certificate_.key_file.string()}) {}

std::string UpdatePeer::release_json(std::string_view version, std::string_view artifact,
                                     std::string_view extra) const {
  return fmt::format(R"({{"version":"{}","url":"{}","signature":"{}"{}}})", version, artifact_url(),
                     feed_signature(signer_.sign(artifact, "timestamp:1 file:tessary-launcher.AppImage")), extra);
}

void UpdatePeer::serve_release(std::string_view version, std::string artifact, std::string_view extra) {
  server_.on("GET", std::string(kFeedPath), ScriptedReply::json(release_json(version, artifact, extra)));
  server_.on("GET", std::string(kArtifactPath), ScriptedReply::bytes(std::move(artifact)));
}

}  // namespace tessary::testing
