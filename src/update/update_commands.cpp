/*
 * Runs the update check and the installation over one shared preparation. It resolves the context,
 * checks the key, reads the own feed and builds the updater client only for a newer version with a
 * signature and an artifact URL. That client then asks for the release itself, so both sources
 * must offer one before the download starts. Finding nothing newer is an empty success for the
 * check but a failure for the installation. Errors of the client are classified with the feed and
 * context kept from the preparation.
 */
#include "update/update_commands.hpp"

#include <fmt/core.h>

#include <variant>

#include "core/logging.hpp"
#include "net/http_status.hpp"
#include "update/download_progress.hpp"
#include "update/failure_classification.hpp"
#include "update/update_context.hpp"
#include "update/update_feed.hpp"

namespace tessary::update {

namespace {

// Every progress report of an installation carries this one stage; only the percentage and the
// detail text tell its phases apart.
constexpr std::string_view kStage = "update";
constexpr std::string_view kStartingDetail = "Загружаем обновление лаунчера";
constexpr std::string_view kDownloadingDetail = "Скачиваем обновление лаунчера";
constexpr std::string_view kInstallingDetail = "Устанавливаем обновление лаунчера";

// The shared steps' outcome: the context, the own feed's answer and, only when
// that feed announced an installable newer version, the updater client.
struct Prepared {
  UpdateContext context;
  UpdateFeedOutcome outcome;
  std::optional<Updater> updater;

  // Valid only while the outcome holds a feed, which a set `updater` guarantees; std::get throws
  // for anything else.
  const UpdateFeed& feed() const { return std::get<UpdateFeed>(outcome); }
};

// The first step that fails ends the build with its own error. A missing key is not refused here,
// as `prepare` has already put it to updater_public_key.
Result<Updater> build_updater(const UpdateCall& call, const UpdateContext& context) {
  auto urls = TRY(parse_endpoint_urls(context.endpoints));
  UpdaterBuilder builder = call.service.builder(call.client, context.current_version_text);
  TRY(builder.set_endpoints(std::move(urls)));
  if (const auto& key = call.service.config().public_key) builder.set_public_key(*key);
  builder.set_timeout(kUpdaterTimeout);
  return builder.build();
}

// The steps both commands share, up to the updater client.
Result<Prepared> prepare(const UpdateCall& call, std::string_view action) {
  UpdateContext context =
      TRY(resolve_update_context(call.app_version, call.service.bundle_type(), call.service.config().endpoints));
  core::log_line(opening_log_line(action, context));
  // Called only for its failure, the value being dropped: a key it refuses stops the command
  // before the feed is fetched.
  TRY(updater_public_key(call.service.config().public_key, context));
  UpdateFeedOutcome outcome = TRY(fetch_update_feed(call.client, context, call.service.ca_file()));
  // Points into `outcome`, so it must not be used once `outcome` has been moved into the result.
  const auto* feed = std::get_if<UpdateFeed>(&outcome);
  // No content and a version that is not newer both return without a client; the callers tell them
  // apart through the outcome.
  if (feed == nullptr || !base::is_newer(feed->version, context.current_version)) {
    return Prepared{std::move(context), std::move(outcome), std::nullopt};
  }
  // Tested only now, so a feed that offers nothing newer may lack its signature and artifact URL
  // without an error.
  if (feed->signature.empty()) {
    return fail(
        fmt::format("Updater feed missing signature for version {} at {}", feed->version_text, feed->endpoint_url));
  }
  if (feed->artifact_url.empty()) {
    return fail(
        fmt::format("Updater feed missing artifact url for version {} at {}", feed->version_text, feed->endpoint_url));
  }
  Updater updater = TRY(build_updater(call, context));
  return Prepared{std::move(context), std::move(outcome), std::move(updater)};
}

// The log line of a skip without the service: `no_content` for a 204,
// `not_newer` for a feed version that is not newer.
void log_skip(const Prepared& p, std::string_view no_content, std::string_view not_newer) {
  // The templates arrive as parameters, so fmt checks them only at run time: `no_content` may use
  // two placeholders and `not_newer` three, and one more would throw.
  if (const auto* none = std::get_if<FeedNoContent>(&p.outcome)) {
    core::log_line(fmt::format(fmt::runtime(no_content), net::status_text(none->status), none->endpoint_url));
  } else {
    core::log_line(fmt::format(fmt::runtime(not_newer), base::to_string(p.context.current_version),
                               base::to_string(p.feed().version), p.feed().endpoint_url));
  }
}

// Leaves out the signature; the installation does not need it back, as it asks for the release
// again.
model::UpdateCheckResult check_result(const Release& release) {
  return model::UpdateCheckResult{
      .current_version = release.current_version,
      .version = release.version,
      .body = release.notes,
      .date_unix = release.date_unix,
      .target = release.target,
      .download_url = release.download_url,
      .mandatory = release.mandatory,
  };
}

}  // namespace

Result<std::optional<model::UpdateCheckResult>> check_launcher_update(const UpdateCall& call) {
  Prepared p = TRY(prepare(call, "check"));
  if (!p.updater) {
    log_skip(p, "[updater] no update feed content status={} url={}",
             "[updater] remote version rejected reason=same_or_downgrade current={} remote={} url={}");
    return std::optional<model::UpdateCheckResult>();
  }
  auto release = p.updater->check();
  if (!release) return fail(classify_updater_error("check", release.error().chain(), &p.feed(), p.context));
  // The client may still find nothing where the feed announced a newer version; that is logged and
  // treated as no update, not as an error.
  if (!*release) {
    core::log_line(
        fmt::format("[updater] updater rejected release current={} remote={} reason=same_version_or_downgrade",
                    base::to_string(p.context.current_version), base::to_string(p.feed().version)));
    return std::optional<model::UpdateCheckResult>();
  }
  model::UpdateCheckResult result = check_result(**release);
  core::log_line(fmt::format("[updater] update available current={} remote={} target={} download_url={} mandatory={}",
                             result.current_version, result.version, result.target, result.download_url,
                             result.mandatory));
  return std::optional<model::UpdateCheckResult>(std::move(result));
}

Status download_and_install_launcher_update(const UpdateCall& call, const std::atomic<bool>& game_running,
                                            core::Reporter& reporter) {
  // Tested first, so a refusal costs no request and sends no progress.
  if (game_running.load(std::memory_order_acquire)) return fail(std::string(kGameRunningRefusal));
  Prepared p = TRY(prepare(call, "install"));
  if (!p.updater) {
    log_skip(p, "[updater] install skipped reason=no_content status={} url={}",
             "[updater] install skipped reason=same_or_downgrade current={} remote={} url={}");
    // The caller asked for an installation, so having nothing to install is a failure here, after
    // the reason was logged.
    return fail(std::string(kNoUpdate));
  }
  // Asks anew instead of taking a release from an earlier check, so what gets installed is what is
  // offered now.
  auto release = p.updater->check();
  if (!release) return fail(classify_updater_error("install-check", release.error().chain(), &p.feed(), p.context));
  if (!*release) return fail(std::string(kNoUpdate));
  // Refers into `release`, which therefore has to live until the download and installation return.
  const Release& r = **release;
  core::log_line(fmt::format("[updater] starting install current={} remote={} artifact={}", r.current_version,
                             r.version, r.download_url));
  reporter.progress(core::new_progress(kStage, 0, std::string(kStartingDetail)));
  // Lives outside the callback, which runs once for each chunk and needs the count of the earlier
  // ones.
  DownloadCounter counter;
  const auto on_chunk = [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    reporter.progress(core::new_progress(kStage, counter.add_chunk(chunk, total), std::string(kDownloadingDetail)));
  };
  // The 100 goes with the installing text: it stands for the finished download, not for a finished
  // update.
  const auto on_finish = [&] { reporter.progress(core::new_progress(kStage, 100, std::string(kInstallingDetail))); };
  // Both callbacks capture locals by reference, so they may be used only during this call.
  if (auto installed = p.updater->download_and_install(r, on_chunk, on_finish); !installed) {
    return fail(classify_updater_error("download_and_install", installed.error().chain(), &p.feed(), p.context));
  }
  return {};
}

}  // namespace tessary::update
