/*
 * Serves a signed release over HTTPS. Members are built in declaration order, which matters: the
 * folder must exist before the certificate is written into it, and the server takes the paths of
 * both PEM files.
 */
#include "support/update_peer.hpp"

#include <fmt/format.h>

namespace tessary::testing {

UpdatePeer::UpdatePeer()
    : certificate_(dir_.path()),
      server_(FakeHttpServer::Connections::CloseAfterReply,
              FakeHttpServer::Tls{certificate_.cert_file.string(), certificate_.key_file.string()}) {}

std::string UpdatePeer::release_json(std::string_view version, std::string_view artifact, std::string_view extra,
                                     std::optional<std::string_view> trusted_comment) const {
  const std::string comment = trusted_comment
                                  ? std::string(*trusted_comment)
                                  : fmt::format("timestamp:1 file:tessary-launcher.AppImage tessary {}", version);
  // Doubled braces stand for literal ones. `extra` is pasted unescaped right after the signature,
  // so a non-empty one must start with a comma.
  return fmt::format(R"({{"version":"{}","url":"{}","signature":"{}"{}}})", version, artifact_url(),
                     feed_signature(signer_.sign(artifact, comment)), extra);
}

void UpdatePeer::serve_release(std::string_view version, std::string artifact, std::string_view extra,
                               std::optional<std::string_view> trusted_comment) {
  // Handlers replace what was served before.
  const ScriptedReply feed = ScriptedReply::json(release_json(version, artifact, extra, trusted_comment));
  // The artifact is moved only now, after release_json has signed its bytes; the handlers keep
  // their own copies of both replies.
  const ScriptedReply file = ScriptedReply::bytes(std::move(artifact));
  server_.on("GET", std::string(kFeedPath), [feed](const RecordedRequest&) { return feed; });
  server_.on("GET", std::string(kArtifactPath), [file](const RecordedRequest&) { return file; });
}

}  // namespace tessary::testing
