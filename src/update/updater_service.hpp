#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "core/config.hpp"
#include "net/http_client.hpp"
#include "update/appimage_handover.hpp"
#include "update/minisign.hpp"
#include "update/release.hpp"

namespace tessary::update {

// The name with which every download folder of the service begins, in the
// system's temporary folder (leftover_downloads.hpp).
inline constexpr std::string_view kDownloadFolderPrefix = "tessary-update-";

// What the updater service is started with.
struct UpdaterServiceSettings {
  // The configured endpoint templates and public key.
  core::UpdaterConfig config;
  // The public key built into this executable; empty when none is. A built-in
  // key is the only one trusted: the configured key is then ignored.
  std::string built_in_public_key;
  // The installer kind marked into this executable (one of kBundleTypes).
  std::string bundle_type = "unknown";
  // Trust anchors (PEM) used in place of the system's for every update
  // request; for tests against a local server.
  std::optional<std::filesystem::path> ca_file;
  // How long an AppImage hand-over waits for the new launcher to confirm its
  // start (appimage_handover.hpp); shorter only for tests.
  std::chrono::milliseconds start_wait = kStartConfirmationWait;
  // Lets the launcher lock go right before the new launcher starts, so that
  // it can take it, and takes it again when this launcher goes on after all.
  std::function<void()> release_launcher_lock{};
  std::function<void()> retake_launcher_lock{};
};

// The configuration with the key rule applied: a non-blank built-in key
// replaces whatever key was configured.
core::UpdaterConfig effective_updater_config(core::UpdaterConfig config, std::string_view built_in_public_key);

class Updater;

// Gathers what one updater client is made of.
class UpdaterBuilder {
 public:
  // Fails with "no updater endpoints were given" for an empty list.
  Status set_endpoints(std::vector<std::string> urls);
  void set_public_key(std::string key) { public_key_ = std::move(key); }
  void set_timeout(std::chrono::seconds timeout) { timeout_ = timeout; }
  // Fails when no endpoint or no valid public key was set.
  Result<Updater> build() const;

  // What every builder and client of one service shares.
  struct Shared;

 private:
  friend class UpdaterService;
  UpdaterBuilder(std::shared_ptr<const Shared> shared, const net::HttpClient& client, std::string current_version)
      : shared_(std::move(shared)), client_(&client), current_version_(std::move(current_version)) {}

  std::shared_ptr<const Shared> shared_;
  const net::HttpClient* client_;
  std::string current_version_;
  std::vector<std::string> endpoints_;
  std::string public_key_;
  std::chrono::seconds timeout_{30};
};

// Called for every piece of the artifact as it arrives: its length and the
// length the server announced, when it did.
using ChunkCallback = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;
using FinishCallback = std::function<void()>;

// One client of the updater service, for one check and one install.
class Updater {
 public:
  // Asks the endpoints in turn (https only) for the flat release document:
  // none when an endpoint answers 204 or the release is not newer than the
  // running version; the release otherwise.
  Result<std::optional<Release>> check() const;

  // Downloads the release's artifact into a new private folder (https only,
  // redirects too), verifies its minisign signature with the public key and
  // installs it: for an AppImage on Linux the running file ($APPIMAGE as the
  // launcher was started) is replaced with the verified bytes (its mode
  // kept), the new launcher is started and this process exits with code 0
  // once it confirmed its start, or after the old one was put back and
  // started again (appimage_handover.hpp);
  // for an MSI or NSIS build on Windows the verified installer is started in
  // passive mode and this process exits with code 0 (windows_installer.hpp).
  // So a success never returns. Every other bundle type fails after the
  // verification with "invalid updater binary format", touching nothing. The
  // folder is removed on every failure.
  Status download_and_install(const Release& release, const ChunkCallback& on_chunk,
                              const FinishCallback& on_finish) const;

  // What one client was built with.
  struct Settings;

 private:
  friend class UpdaterBuilder;
  explicit Updater(std::shared_ptr<const Settings> settings) : settings_(std::move(settings)) {}
  std::shared_ptr<const Settings> settings_;
};

// The application's updater service: registered once at start-up and asked
// for a builder by every update command.
class UpdaterService {
 public:
  explicit UpdaterService(UpdaterServiceSettings settings);

  // The endpoints and the key the update commands work with (the key rule applied).
  const core::UpdaterConfig& config() const;
  const std::string& bundle_type() const;
  const std::optional<std::filesystem::path>& ca_file() const;

  UpdaterBuilder builder(const net::HttpClient& client, std::string current_version) const;

 private:
  std::shared_ptr<const UpdaterBuilder::Shared> shared_;
};

}  // namespace tessary::update
