#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/web_api_paths.hpp"
#include "support/fake_http_server.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certificate.hpp"

namespace tessary::testing {

// An update server on loopback HTTPS with a certificate made for the test and
// a minisign key of its own: it serves the flat release document of the
// launcher's update feed and the signed artifact.
class UpdatePeer {
 public:
  static constexpr std::string_view kTemplatePath = core::web_api::kUpdatePathTemplate;
  // Where the launcher 0.2.0 asks first.
  static constexpr std::string_view kFeedPath = "/launcher/updates/linux/x86_64/0.2.0";
  static constexpr std::string_view kArtifactPath = "/downloads/tessary-launcher.AppImage";

  UpdatePeer();

  FakeHttpServer& server() { return server_; }
  const FakeHttpServer& server() const { return server_; }
  const std::filesystem::path& ca_file() const { return certificate_.cert_file; }
  const MinisignSigner& signer() const { return signer_; }
  // The endpoint template that points at this peer.
  std::string endpoint_template() const { return server_.url(kTemplatePath); }
  std::string artifact_url() const { return server_.url(kArtifactPath); }

  // The release document for `version` with the artifact's URL and a valid
  // signature of `artifact`, and `extra` members (",\"notes\":..."). The
  // signature's trusted comment names the version as a release's does
  // ("tessary {version}"), unless `trusted_comment` says otherwise.
  std::string release_json(std::string_view version, std::string_view artifact, std::string_view extra = "",
                           std::optional<std::string_view> trusted_comment = std::nullopt) const;
  // Serves that document at the feed path and the artifact at its path, in
  // place of what they served before.
  void serve_release(std::string_view version, std::string artifact, std::string_view extra = "",
                     std::optional<std::string_view> trusted_comment = std::nullopt);

 private:
  TempDir dir_;
  TestCertificate certificate_;
  FakeHttpServer server_;
  MinisignSigner signer_;
};

}  // namespace tessary::testing
