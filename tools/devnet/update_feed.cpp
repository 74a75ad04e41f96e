/*
 * Loads a signed update from a build folder and serves it over HTTP as a small release feed. The
 * loaded update is handed to the installer, which registers two routes: one compares versions and
 * describes the release, the other returns the artifact that description links to. The environment
 * lines are built from the same update, so take them before moving it into the installer.
 */
#include "update_feed.hpp"

#include <fmt/core.h>
#include <httplib.h>

#include <memory>

#include "base/base64.hpp"
#include "base/semantic_version.hpp"
#include "core/web_api_paths.hpp"
#include "model/json_value.hpp"
#include "model/json_writer.hpp"
#include "platform/files.hpp"

namespace tessary::devnet {

namespace {

constexpr char kDownloadPrefix[] = "/launcher/downloads/";

}  // namespace

std::optional<SampleUpdate> load_sample_update(const std::filesystem::path& dir, std::string version) {
  SampleUpdate update;
  update.version = std::move(version);
  // The file name is derived from the version, so the version passed in must match the one the
  // files were built with.
  update.artifact_name = fmt::format("tessary-launcher-{}.AppImage", update.version);
  auto key = platform::read_file(dir / "update.pub");
  auto artifact = platform::read_file(dir / update.artifact_name);
  auto signature = platform::read_file(dir / (update.artifact_name + ".minisig"));
  if (!key || !artifact || !signature) return std::nullopt;
  // The key file's second line is the key.
  const auto start = key->find('\n');
  if (start == std::string::npos) return std::nullopt;
  // For "c\nKEY\n" start is 1 and the next line feed is at 5, giving length 3. Without a second
  // line feed the rest of the text is taken.
  update.public_key_line = key->substr(start + 1, key->find('\n', start + 1) - start - 1);
  update.artifact = std::move(*artifact);
  update.signature = std::move(*signature);
  return update;
}

void install_update_feed(httplib::Server& server, SampleUpdate update) {
  // Both handlers share ownership of one read-only copy, which outlives this call and needs no
  // lock between requests.
  auto shared = std::make_shared<const SampleUpdate>(std::move(update));
  server.Get(
      R"(/launcher/updates/([^/]+)/([^/]+)/([^/]+))", [shared](const httplib::Request& req, httplib::Response& res) {
        // Only the third path segment matters; the first two are matched but not read.
        const auto running = base::parse_semantic_version(req.matches[3].str());
        const auto offered = base::parse_semantic_version(shared->version);
        if (!running) {
          res.status = 400;
          res.set_content(json::to_compact(json::Object{{"detail", "not a semantic version"}}), "application/json");
          return;
        }
        // An offered version that does not parse also gives 204, not an error.
        if (!offered || !base::is_newer(*offered, *running)) {
          res.status = 204;
          return;
        }
        // The link reuses the host and port the client asked for.
        const std::string origin = "http://" + req.get_header_value("Host");
        res.set_content(json::to_compact(json::Object{
                            {"version", shared->version},
                            {"notes", "A build of the sample network, signed with its own key."},
                            {"pub_date", "2025-01-01T00:00:00Z"},
                            {"url", origin + kDownloadPrefix + shared->artifact_name},
                            {"signature", base::base64_encode(shared->signature)},
                            {"mandatory", false},
                        }),
                        "application/json");
      });
  server.Get(kDownloadPrefix + shared->artifact_name, [shared](const httplib::Request&, httplib::Response& res) {
    res.set_content(shared->artifact, "application/octet-stream");
  });
}

std::vector<std::pair<std::string, std::string>> update_env(const std::string& origin, const SampleUpdate& update) {
  return {
      {"UPDATER_ENDPOINTS", origin + std::string(core::web_api::kUpdatePathTemplate)},
      {"UPDATER_PUBLIC_KEY", update.public_key_line},
  };
}

}  // namespace tessary::devnet
