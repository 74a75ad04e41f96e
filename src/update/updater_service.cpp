/*
 * Asks the update endpoints for a newer release, then downloads its artifact, verifies it and
 * hands it to the Windows installer or the AppImage replacement. The service creates one shared
 * block that its builders and updaters all point to, and building turns a builder's values into
 * fixed settings. An install goes strictly in order: transport rule, download, signature, signed
 * version, bundle type, hand-over. Thus no downloaded byte is put to use before its signature and
 * version have been checked.
 */
#include "update/updater_service.hpp"

#include <fmt/core.h>

#include <system_error>

#include "base/text_trim.hpp"
#include "core/logging.hpp"
#include "net/redirect_policy.hpp"
#include "platform/file_links.hpp"
#include "platform/private_temp_dir.hpp"
#include "update/appimage_handover.hpp"
#include "update/leftover_downloads.hpp"
#include "update/transport_rule.hpp"
#include "update/update_context.hpp"
#include "update/windows_installer.hpp"

namespace tessary::update {

// Filled only in the service's constructor and afterwards reached through pointers to const. The
// mutex is mutable so that it can still be locked through them.
struct UpdaterBuilder::Shared {
  core::UpdaterConfig config;
  std::string bundle_type;
  std::optional<std::filesystem::path> ca_file;
  // Serialises the final replace, start and exit of an install.
  mutable std::mutex install_lock;
  std::chrono::milliseconds start_wait{kStartConfirmationWait};
  std::function<void()> release_launcher_lock;
  std::function<void()> retake_launcher_lock;
};

// The HTTP client is borrowed and must outlive the updater. The version is held twice: as text for
// the endpoint templates and parsed for the comparison with the release.
struct Updater::Settings {
  std::shared_ptr<const UpdaterBuilder::Shared> shared;
  const net::HttpClient* client;
  std::string current_version;
  base::SemanticVersion parsed_current;
  std::vector<std::string> endpoints;
  MinisignPublicKey public_key;
  std::chrono::seconds timeout;
};

namespace {

// A whole download may take this long; a stalled one ends after the time-out.
constexpr auto kDownloadLimit = std::chrono::hours(1);
// No launcher is this large: a longer artifact is stopped here.
constexpr std::uint64_t kMaxArtifactBytes = std::uint64_t{512} << 20;

// The private download folder, removed with what it holds when dropped.
class DownloadFolder {
 public:
  explicit DownloadFolder(std::filesystem::path path) : path_(std::move(path)) {}
  // Not copyable, since the first of two owners to go would delete the folder under the other.
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;
  ~DownloadFolder() { remove(); }
  const std::filesystem::path& path() const { return path_; }
  // May be called more than once: the cleared path turns later calls, the destructor's included,
  // into no-ops. A failed removal is ignored, so it cannot replace the result of the install.
  void remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    platform::remove_tree(path_, ignored);
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

// The text of a failed service request: a redirect to plain http, refused by
// the client (or by curl as a protocol it was not allowed to speak), is named
// as such.
std::string request_failure(std::string_view url, const net::HttpFailure& failure) {
  const std::string& message = failure.error.message();
  // The causes are told apart by their message text alone. If the wording in the client or in curl
  // changes, the failure falls through to the general text at the end.
  if (message == net::kDowngradeRefused || message.find("Protocol \"http\" not supported") != std::string::npos) {
    return fmt::format("insecure protocol: {} redirected to a URL that is not https ({})", url, message);
  }
  if (message == net::kOffLoopbackRefused) {
    return fmt::format("insecure protocol: {} redirected from plain http to another host ({})", url, message);
  }
  return fmt::format("request failed for {}: {}", url, message);
}

// A request of the service: https only (redirects too), its own trust anchors.
net::HttpRequest service_request(const Updater::Settings& s, std::string url, std::string accept) {
  net::HttpRequest request;
  // From here on the scheme must be read from request.url, because the parameter has been moved
  // from.
  request.url = std::move(url);
  request.headers = {{"Accept", std::move(accept)}};
  // An https request may only be redirected to https, a plain http one (to
  // this machine) only to this machine.
  request.https_only = !request.url.starts_with("http://");
  request.http_redirects_stay_on_loopback = true;
  request.ca_file = s.shared->ca_file;
  return request;
}

Status download(const Updater::Settings& s, const std::string& url, const std::filesystem::path& file,
                const ChunkCallback& on_chunk) {
  net::HttpRequest request = service_request(s, url, "application/octet-stream");
  request.connect_timeout = s.timeout;
  request.stall_limit = s.timeout;
  request.timeout = kDownloadLimit;
  request.sink = net::FileSink{file};
  // The client reports running totals while the callback wants single pieces: reports of 1000 and
  // then 2500 bytes are passed on as 1000 and 1500.
  std::uint64_t seen = 0;
  base::CancelToken too_large;
  request.cancel = &too_large;
  request.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    // The announced length stops an oversized artifact at the first report that carries it; the
    // received count catches a server that announces none or too little. Exactly 512 MiB still
    // passes.
    if (received > kMaxArtifactBytes || (total && *total > kMaxArtifactBytes)) {
      too_large.cancel();
      return;
    }
    const std::uint64_t chunk = received - seen;
    seen = received;
    if (on_chunk) on_chunk(chunk, total);
  };
  auto response = s.client->send(request);
  // Tested before the response, so that the size is named as the cause and not the cancelled
  // request it led to.
  if (too_large.cancelled()) return fail("update larger than 512 MiB");
  if (!response) {
    return fail(fmt::format("update download failed: {}", request_failure(url, response.error())));
  }
  if (!response->is_success()) {
    return fail(fmt::format("update download from {} returned {}", url, response->status_text()));
  }
  return {};
}

}  // namespace

core::UpdaterConfig effective_updater_config(core::UpdaterConfig config, std::string_view built_in_public_key) {
  const auto built_in = base::trim_unicode(built_in_public_key);
  // A blank built-in key leaves the configured one as it is. The built-in key is stored trimmed.
  if (!built_in.empty()) config.public_key = std::string(built_in);
  return config;
}

Status UpdaterBuilder::set_endpoints(std::vector<std::string> urls) {
  // A refused empty list leaves endpoints set earlier in place.
  if (urls.empty()) return fail("no updater endpoints were given");
  endpoints_ = std::move(urls);
  return {};
}

// Copies the builder's values, so later changes to the builder do not reach an updater already
// built. The empty list is tested again because set_endpoints may never have been called.
Result<Updater> UpdaterBuilder::build() const {
  if (endpoints_.empty()) return fail("no updater endpoints were given");
  auto current = base::parse_semantic_version(current_version_);
  if (!current) return fail(fmt::format("the running version is not valid: {}", current.error().message()));
  const auto key = TRY(parse_minisign_public_key(public_key_));
  return Updater(std::make_shared<const Updater::Settings>(
      Updater::Settings{shared_, client_, current_version_, std::move(*current), endpoints_, key, timeout_}));
}

// The first conclusive answer ends the search: a 204, or a success status whose document is then
// read. Only a failed request or another status moves on to the next endpoint.
Result<std::optional<Release>> Updater::check() const {
  const Settings& s = *settings_;
  std::optional<Error> last_failure;
  for (const auto& endpoint : s.endpoints) {
    const std::string url =
        expand_endpoint_template(endpoint, s.current_version, kTarget, kArch, s.shared->bundle_type);
    // An insecure endpoint ends the whole check instead of being passed over, even when later ones
    // would keep the rule.
    TRY(require_secure_transport(url));
    net::HttpRequest request = service_request(s, url, "application/json");
    // The limit counts per endpoint: three silent ones at the default of 30 s can take 90 s
    // together.
    request.timeout = s.timeout;
    auto response = s.client->send(request);
    if (!response) {
      last_failure = Error(request_failure(url, response.error()));
      continue;
    }
    if (response->status == 204) return std::optional<Release>();
    if (!response->is_success()) {
      last_failure = Error(fmt::format("update endpoint {} returned {}", url, response->status_text()));
      continue;
    }
    // A document that cannot be read is an error at once; later endpoints are not asked.
    Release release = TRY(read_release(response->body, s.current_version));
    if (!base::is_newer(release.parsed_version, s.parsed_current)) return std::optional<Release>();
    return std::optional<Release>(std::move(release));
  }
  // Only the failure of the endpoint asked last is returned; those before it are dropped.
  return std::unexpected(last_failure.value_or(Error("no updater endpoint answered")));
}

Status Updater::download_and_install(const Release& release, const ChunkCallback& on_chunk,
                                     const FinishCallback& on_finish) const {
  const Settings& s = *settings_;
  // Checked before the folder is made, so a refused URL leaves nothing on disk.
  TRY(require_secure_transport(release.download_url));
  auto made = platform::create_private_temp_dir(update_folder_prefix());
  if (!made) return fail("failed to create the update download folder", std::move(made.error()));
  // From here on every return removes the folder through this owner's destructor.
  DownloadFolder folder(std::move(*made));
  const auto artifact_path = folder.path() / "update.download";
  TRY(download(s, release.download_url, artifact_path, on_chunk));
  // Tells the caller that the download has ended, not that the artifact is verified or installed.
  if (on_finish) on_finish();
  // The signature is read only now, so that one that cannot be read fails
  // where one that does not match does: after the whole artifact arrived.
  const MinisignSignature signature = TRY(parse_minisign_signature(release.signature));

  // The same open file serves the verification and the hand-over. Opening the path anew in between
  // could pick up other bytes than those verified.
  auto artifact = platform::ReadOnlyFile::open(artifact_path);
  if (!artifact) return fail("failed to open the downloaded update", std::move(artifact.error()));
  const std::string verified = TRY(verify_minisign(s.public_key, signature, *artifact));
  // The version is the feed's word; the signed comment must say the same, so
  // that an older release signed as such cannot be offered as a newer one.
  TRY(require_signed_version(signature, release.version));
  core::log_line(
      fmt::format("[updater] minisign signature verified sha256={} bundle_type={}", verified, s.shared->bundle_type));
  if (!installs_itself(s.shared->bundle_type)) {
    return fail(fmt::format("invalid updater binary format: a `{}` build cannot install updates itself",
                            s.shared->bundle_type));
  }
  if (is_windows_installer(s.shared->bundle_type)) {
    return hand_over_windows_installer(s.shared->bundle_type, *artifact, verified, folder.path(),
                                       s.shared->install_lock);
  }
  // A failure to find the running AppImage returns here, before anything is replaced.
  const auto appimage = TRY(running_appimage());
  const UpdaterBuilder::Shared& shared = *s.shared;
  return hand_over_appimage(appimage, *artifact, verified, shared.install_lock,
                            HandoverSteps{.start_wait = shared.start_wait,
                                          .before_start =
                                              [&folder, &shared] {
                                                // Removed by hand because a process that exits from
                                                // inside the hand-over does not run the destructors
                                                // of this function's locals. If the hand-over
                                                // returns after all, the destructor finds an empty
                                                // path.
                                                folder.remove();
                                                // Both lock callbacks are optional, and calling an
                                                // empty std::function would throw.
                                                if (shared.release_launcher_lock) shared.release_launcher_lock();
                                              },
                                          .after_failed_start =
                                              [&shared] {
                                                if (shared.retake_launcher_lock) shared.retake_launcher_lock();
                                              }});
}

// The block is filled while still writable and then stored as a pointer to const, so builders made
// later can share it without copying.
UpdaterService::UpdaterService(UpdaterServiceSettings settings) {
  auto shared = std::make_shared<UpdaterBuilder::Shared>();
  shared->config = effective_updater_config(std::move(settings.config), settings.built_in_public_key);
  shared->bundle_type = std::move(settings.bundle_type);
  shared->ca_file = std::move(settings.ca_file);
  shared->start_wait = settings.start_wait;
  shared->release_launcher_lock = std::move(settings.release_launcher_lock);
  shared->retake_launcher_lock = std::move(settings.retake_launcher_lock);
  shared_ = std::move(shared);
}

// These references point into the shared block and must not be kept beyond the life of the
// service.
const core::UpdaterConfig& UpdaterService::config() const { return shared_->config; }
const std::string& UpdaterService::bundle_type() const { return shared_->bundle_type; }
const std::optional<std::filesystem::path>& UpdaterService::ca_file() const { return shared_->ca_file; }

// Every builder gets the same block and with it the same install lock, so installs of different
// updaters of this service exclude each other. The client is kept by address and must outlive the
// builder.
UpdaterBuilder UpdaterService::builder(const net::HttpClient& client, std::string current_version) const {
  return UpdaterBuilder(shared_, client, std::move(current_version));
}

}  // namespace tessary::update
