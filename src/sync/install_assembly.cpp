#include "sync/install_assembly.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/durations.hpp"
#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "core/assembly_lock.hpp"
#include "core/game_folders.hpp"
#include "core/logging.hpp"
#include "model/json_describe.hpp"
#include "platform/processor_info.hpp"
#include "platform/system_memory.hpp"
#include "sync/cleanup.hpp"
#include "sync/directory_policy.hpp"
#include "sync/disk_space.hpp"
#include "sync/hashes_ahead.hpp"
#include "sync/install_progress.hpp"
#include "sync/leftovers.hpp"
#include "sync/manifest.hpp"
#include "sync/profile_state.hpp"
#include "sync/sync_plan.hpp"
#include "sync/user_rules.hpp"
#include "sync/version_chain.hpp"
#include "sync/version_metadata.hpp"

namespace tessary::sync {

namespace {

using Clock = std::chrono::steady_clock;

// A document's "payload" when it is an object, else none.
json::Value* document_payload(json::Value& document) {
  json::Object* members = document.object_if();
  json::Value* payload = members != nullptr ? members->find("payload") : nullptr;
  return payload != nullptr && payload->is_object() ? payload : nullptr;
}

// A payload's "files" moved out of it when they are an array, else none.
std::vector<json::Value> take_payload_files(json::Value& payload) {
  json::Value* files = payload.object_if()->find("files");
  json::Array* items = files != nullptr ? files->array_if() : nullptr;
  return items != nullptr ? std::move(*items).take_all() : std::vector<json::Value>{};
}

Result<PolicySource> manifest_source(const json::Value& payload, std::string_view name, SyncScope scope) {
  DirectoryPolicy policy = parse_directory_policy(payload, false, {});
  CompiledPolicy compiled = TRY(compile_directory_policy(policy));
  return PolicySource{std::string(name), std::move(compiled), std::move(policy.root), scope};
}

bool has_source(const std::vector<PolicySource>& sources, std::string_view name) {
  return std::any_of(sources.begin(), sources.end(), [name](const PolicySource& s) { return s.name == name; });
}

bool tracks_source(const TrackedFilesMap& tracked, std::string_view source) {
  return std::any_of(tracked.begin(), tracked.end(),
                     [source](const auto& item) { return item.second.source == source; });
}

// Opening

// What the install holds from its opening to its end.
struct OpenedAssembly {
  core::AssemblyFolders folders;
  // A second install, a reset or a launch of the assembly is refused meanwhile.
  core::AssemblyBusyMark busy;
  std::optional<UserRuleContext> user_rules;
  std::string manifest_url;
  // No other launcher installs, resets or launches the assembly meanwhile,
  // whatever game folder it shares.
  core::AssemblyLock lock;
};

// Marks the assembly busy, then makes its folders and locks them.
Result<OpenedAssembly> open_assembly(const InstallContext& c, const model::ServerProfile& profile,
                                     std::string_view game_directory) {
  TRY(core::check_game_directory(game_directory));
  core::log_line_owned(fmt::format("install_assembly enter profile={} manifest_url={} game_directory={}", profile.name,
                                   json::debug_optional(profile.manifest_url), game_directory));
  core::AssemblyFolders folders = core::assembly_folders(game_directory, profile);
  core::AssemblyBusyMark busy = TRY(core::mark_assembly_busy(folders));
  std::optional<UserRuleContext> user_rules = collect_user_rule_context(c.user);
  c.reporter.progress(core::new_progress(install_progress::kPreparing));

  std::string manifest_url(base::trim_unicode(profile.manifest_url.value_or("")));
  if (manifest_url.empty()) return fail("assembly manifestUrl is empty");
  TRY(core::create_folder(folders.data_dir, "failed to create assembly data directory"));
  TRY(core::create_folder(folders.game_dir, "failed to create assembly game directory"));
  core::AssemblyLock lock = TRY(core::lock_assembly_folder(profile, folders));
  return OpenedAssembly{std::move(folders), std::move(busy), std::move(user_rules), std::move(manifest_url),
                        std::move(lock)};
}

// Beside the plan

// What launchers that died mid-install left in the folders is removed on a
// thread of its own (here, when no thread can be had).
std::optional<std::jthread> start_leftovers_sweep(const core::AssemblyFolders& folders) {
  const auto sweep = [&folders]() noexcept {
    try {
      remove_leftovers(folders.data_dir, folders.game_dir);
    } catch (...) {
    }
  };
  try {
    return std::optional<std::jthread>(std::in_place, sweep);
  } catch (const std::system_error&) {
    sweep();
    return std::nullopt;
  }
}

// The larger tracked files are hashed on every processor but the one the
// plan is made on; the workers take those hashes that still hold.
HashesAhead start_hashing_ahead(const TrackedFilesMap& tracked, const core::AssemblyFolders& folders,
                                std::chrono::milliseconds local_limit) {
  std::vector<HashAheadItem> items = hash_ahead_items(tracked, folders.data_dir, folders.game_dir);
  const unsigned threads = std::max(1u, platform::available_processor_count().value_or(2) - 1);
  if (!items.empty()) {
    core::log_line_owned(
        fmt::format("hashing ahead files={} threads={}", items.size(), std::min<std::size_t>(items.size(), threads)));
  }
  return HashesAhead(std::move(items), threads, local_limit);
}

// No file is begun ahead from now on: the workers are about to start.
void stop_hashing_ahead(HashesAhead& ahead) {
  ahead.stop_taking();
  if (ahead.files() > 0) {
    core::log_line_owned(fmt::format("hashing ahead stopped files={} hashed={}", ahead.files(), ahead.hashed()));
  }
}

// What the install works from once its folders are opened: the previous
// sync state, and the work that runs beside the plan while the manifests are
// fetched and planned (the sweep of leftovers, the hashes taken ahead).
struct InstallRun {
  InstallRun(const core::AssemblyFolders& opened, std::chrono::milliseconds local_limit)
      : folders(opened),
        state_path(opened.data_dir / kProfileStateFileName),
        sweep(start_leftovers_sweep(opened)),
        previous(load_profile_state(state_path)),
        tracked(take_tracked_files(previous)),
        ahead(start_hashing_ahead(tracked, opened, local_limit)) {}

  const core::AssemblyFolders& folders;
  const std::filesystem::path state_path;
  // Waited for before any file is synced.
  std::optional<std::jthread> sweep;
  // The previous state's records live on in the tracked map only.
  model::ProfileSyncState previous;
  TrackedFilesMap tracked;
  HashesAhead ahead;
  const Clock::time_point started = Clock::now();
};

// After a sync that failed: the files it did put in place (or found intact)
// are recorded, so that a later cleanup can still remove them.
void keep_placed_files(const InstallRun& run, const std::vector<SyncPlanEntry>& plan,
                       const std::vector<PlacedFile>& outcomes) {
  const std::optional<model::ProfileSyncState> next = record_placed_files(run.previous, run.tracked, plan, outcomes);
  if (!next) return;
  if (auto st = save_profile_state(run.state_path, *next); !st) {
    core::log_line_owned(
        fmt::format("profile state not written path={} reason={}", base::utf8_of(run.state_path), st.error().chain()));
    return;
  }
  core::log_line_owned(fmt::format("profile state written path={} files={} removed=0 after=failure",
                                   base::utf8_of(run.state_path), next->files.size()));
}

// Plan

// What the plan is made from, and the plan and its sources as they grow.
struct Planning {
  const InstallContext& c;
  const model::ServerProfile& profile;
  const core::AssemblyFolders& folders;
  const TrackedFilesMap& tracked;
  const std::optional<UserRuleContext>& user_rules;
  SyncPlan plan{};
  std::vector<PolicySource> sources{};
};

// What the install applies and records.
struct InstallPlan {
  // In the order the workers are given them.
  std::vector<SyncPlanEntry> files;
  MergedPolicies policies;
  std::optional<std::string> assembly_version;
  std::optional<std::string> game_version;
  std::vector<std::string> selected;
  // The sources that could not be read: their files are kept as they are, and the final report says so.
  std::vector<std::string_view> unread;
};

// The game's description and the ones it inherits from: the files the launch
// reads from the whole chain join the manifest's entries.
Status add_version_files(const Planning& p, std::vector<json::Value>& entries) {
  VersionDescriptions descriptions(p.c.client, p.c.settings.fetch, entries, p.folders.data_dir);
  const std::optional<std::size_t> chosen = TRY(descriptions.choose(p.profile));
  if (!chosen) return {};
  core::log_line_owned(fmt::format("version metadata url={}", descriptions.entry(*chosen).url));
  p.c.reporter.progress(core::new_progress(install_progress::kReadingVersion));
  const std::vector<json::Value> levels = TRY(descriptions.chain(*chosen));
  TRY(expand_version_descriptions(entries, levels, build_url_path_prefix(p.profile)));
  core::log_line_owned(fmt::format("files after version expansion={}", entries.size()));
  return {};
}

// The assembly manifest, planned with the version files it names; its version.
Result<std::optional<std::string>> plan_assembly_manifest(Planning& p, const std::string& url) {
  core::log_line_owned(fmt::format("loading assembly manifest url={}", url));
  json::Value manifest = TRY(fetch_json_required(p.c.client, url, p.c.settings.fetch));
  std::optional<std::string> version = manifest_version(manifest);
  core::log_line_owned(fmt::format("manifest fetched url={} version={}", url, json::debug_optional(version)));
  json::Value* payload = document_payload(manifest);
  if (payload == nullptr) return fail("assembly manifest payload is missing");
  p.sources.push_back(TRY(manifest_source(*payload, kBaseAssemblySource, SyncScope::Assembly)));

  std::vector<json::Value> files = take_payload_files(*payload);
  const std::size_t listed = files.size();
  std::vector<json::Value> entries = filter_platform_files(std::move(files));
  core::log_line_owned(fmt::format("manifest files total={} filtered={}", listed, entries.size()));
  if (entries.empty()) return fail("assembly manifest has no files for current platform");
  TRY(add_version_files(p, entries));
  // The manifest's text was let go once it was read: its pages go back
  // before the plan's list takes pages of its own beside the parsed entries.
  platform::release_freed_memory();
  using install_progress::kPlanning;
  p.c.reporter.progress(core::new_progress(kPlanning, fmt::format(kPlanning.detail, entries.size())));

  // Each entry is let go as it is planned, and the rest of the parsed
  // manifest before the rest of the install.
  TRY(plan_manifest_files(p.plan, p.profile, p.folders.data_dir, std::move(entries), std::nullopt, p.sources.front(),
                          p.tracked, p.user_rules));
  manifest = json::Value();
  platform::release_freed_memory();
  return version;
}

// The game manifest, planned; none when there is none (or it answered 404).
// Its version.
Result<std::optional<std::string>> plan_game_manifest(Planning& p) {
  const std::optional<std::string> url = game_manifest_url(p.profile);
  if (!url) return std::optional<std::string>();
  p.c.reporter.progress(core::new_progress(install_progress::kLoadingGameManifest));
  core::log_line_owned(fmt::format("loading game manifest url={}", *url));
  std::optional<json::Value> document = TRY(fetch_json(p.c.client, *url, true, p.c.settings.fetch));
  if (!document) return std::optional<std::string>();
  std::optional<std::string> version = manifest_version(*document);
  json::Value* payload = document_payload(*document);
  if (payload == nullptr) return fail("game manifest payload is missing");
  PolicySource source = TRY(manifest_source(*payload, kBaseGameSource, SyncScope::Game));
  std::vector<json::Value> kept = filter_platform_files(take_payload_files(*payload));
  document.reset();
  std::optional<std::string> root;
  if (source.root) root = std::string(base::trim_unicode(*source.root));
  p.sources.push_back(std::move(source));
  TRY(plan_manifest_files(p.plan, p.profile, p.folders.game_dir, std::move(kept), root, p.sources.back(), p.tracked,
                          p.user_rules));
  return version;
}

// The chosen optional mods, planned; the ids selected. An optional-mods list
// that cannot be had is unread, and the previous state's choice stands.
Result<std::vector<std::string>> plan_optional_mods(Planning& p, const model::ProfileSyncState& previous,
                                                    std::vector<std::string_view>& unread) {
  auto mods = fetch_optional_mods(p.c.client, p.c.endpoints.optional_mods_url, p.profile, p.c.settings.optional_mods);
  if (!mods) {
    core::log_line_owned(
        fmt::format("optional mods sync skipped reason={} profile={}", mods.error().message(), p.profile.name));
    unread.push_back(install_progress::kUnreadOptionalMods);
    return previous.selected_optional_mods;
  }
  std::vector<model::OptionalMod> offered = filter_optional_mods_for_profile(std::move(*mods), p.profile);
  const std::vector<std::string> stored = load_optional_mods_selection(p.profile);
  p.sources.push_back(TRY(optional_mods_policy()));
  std::vector<std::string> selected = normalize_selected_ids(stored);
  const std::unordered_set<std::string> chosen(selected.begin(), selected.end());
  std::vector<model::OptionalMod> picked;
  for (model::OptionalMod& mod : offered) {
    if (optional_mods_selected_match(mod, chosen)) picked.push_back(std::move(mod));
  }
  TRY(plan_optional_mod_files(p.plan, p.folders.game_dir, picked, p.tracked));
  return selected;
}

// The assembly manifest with its version files, the game manifest and the
// chosen optional mods, planned in this order, and the policies of the
// sources that were read.
Result<InstallPlan> plan_install(const InstallContext& c, const model::ServerProfile& profile,
                                 const OpenedAssembly& opened, const InstallRun& run) {
  Planning p{c, profile, opened.folders, run.tracked, opened.user_rules};
  InstallPlan out;
  out.assembly_version = TRY(plan_assembly_manifest(p, opened.manifest_url));
  out.game_version = TRY(plan_game_manifest(p));
  if (!has_source(p.sources, kBaseGameSource) && tracks_source(run.tracked, kBaseGameSource)) {
    out.unread.push_back(install_progress::kUnreadGameManifest);
  }
  out.selected = TRY(plan_optional_mods(p, run.previous, out.unread));
  out.files = collect_sync_plan(p.plan);
  // The plan's map and the game manifest are gone: their memory is not kept for the rest.
  platform::release_freed_memory();
  out.policies = TRY(merge_root_policies(p.sources));
  core::log_line_owned(fmt::format("sync plan built profile={} files={} selected_optional_mods={}", profile.name,
                                   out.files.size(), fmt::join(out.selected, ",")));
  return out;
}

// Apply

// Every planned file brought into place by the parallel driver, once the
// sweep of leftovers has ended and the disk has room for them.
Result<DriverResult> apply_plan(const InstallContext& c, const InstallPlan& plan, InstallRun& run) {
  using install_progress::kApplying;
  std::string applying = fmt::format(kApplying.detail, plan.files.size());
  c.reporter.progress(core::new_progress(kApplying, applying));
  run.sweep.reset();
  TRY(check_free_space(plan.files, run.folders.game_dir));
  stop_hashing_ahead(run.ahead);
  DriverSettings driver = c.settings.driver;
  driver.file.ahead = &run.ahead;
  driver.file.tracked = &run.tracked;
  driver.detail = std::move(applying);
  DriverResult synced;
  if (auto st = sync_manifest_files_into(synced, c.client, c.reporter, "profile-sync", plan.files, kApplying.percent,
                                         install_progress::kApplyingUntil, driver);
      !st) {
    keep_placed_files(run, plan.files, synced.outcomes);
    return std::unexpected(std::move(st.error()));
  }
  return synced;
}

// Record

// Runs `beside` on a thread of its own while `here` runs, or after it when
// no thread can be had.
template <class Beside, class Here>
void run_beside(const Beside& beside, const Here& here) {
  std::optional<std::thread> thread;
  try {
    thread.emplace(beside);
  } catch (const std::system_error&) {
  }
  here();
  if (thread) {
    thread->join();
  } else {
    beside();
  }
}

// The tracked files that the plan no longer names are removed where the
// policies let them go; the keys removed.
Result<TrackedKeySet> clean_up_tracked(const InstallPlan& plan, const InstallRun& run,
                                       const NewStateLayout& next) noexcept {
  try {
    if (next.plan_names_every_record()) {
      keep_expected_tracked_files(run.tracked);
      return TrackedKeySet{};
    }
    return cleanup_tracked_files(run.tracked, next.plan_keys(), plan.policies, run.folders.data_dir,
                                 run.folders.game_dir);
  } catch (const std::exception& e) {
    return fail(fmt::format("cleanup failed: {}", e.what()));
  } catch (...) {
    return fail("cleanup failed");
  }
}

// The files no longer wanted are cleaned up and the new state is written
// from its layout; the number of files removed. A cleanup that fails first
// records the files placed.
Result<std::size_t> record_install(const InstallContext& c, const InstallPlan& plan, const InstallRun& run,
                                   NewStateLayout& next, const DriverResult& synced) {
  c.reporter.progress(core::new_progress(install_progress::kRecording));
  TrackedKeySet removed;
  Result<TrackedKeySet> cleaned = TrackedKeySet{};
  Result<std::size_t> recorded = std::size_t{0};
  const auto clean_up = [&]() noexcept { cleaned = clean_up_tracked(plan, run, next); };
  const auto save = [&] {
    recorded =
        next.save(run.state_path, synced.outcomes, removed, plan.assembly_version, plan.game_version, plan.selected);
  };
  if (next.plan_names_every_record()) {
    // The cleanup keeps every record and only writes its lines: it runs beside
    // the state's save, and its lines are on record before the state's.
    run_beside(clean_up, save);
  } else {
    clean_up();
    if (cleaned) {
      removed = std::move(*cleaned);
      save();
    }
  }
  if (!cleaned) {
    keep_placed_files(run, plan.files, synced.outcomes);
    return std::unexpected(std::move(cleaned.error()));
  }
  const std::size_t written = TRY(std::move(recorded));
  core::log_line_owned(fmt::format("profile state written path={} files={} removed={}", base::utf8_of(run.state_path),
                                   written, removed.size()));
  return removed.size();
}

// Finish

// The agent jar made sure of, and the final report.
Result<model::LauncherProgress> finish_install(const InstallContext& c, std::string_view game_directory,
                                               Clock::time_point started, const DriverResult& synced,
                                               std::size_t removed, const std::vector<std::string_view>& unread) {
  c.reporter.progress(core::new_progress(install_progress::kPreparingAgent));
  const std::filesystem::path agent = TRY(ensure_authlib_injector(game_directory, c.client, c.agent, c.settings.agent));

  core::log_line_owned(fmt::format("install_assembly complete downloaded={} reused={} duration={:.2f}s authlib={}",
                                   synced.downloaded, synced.reused, base::seconds_since(started),
                                   base::utf8_of(agent)));
  core::log_line_owned(fmt::format("install_assembly finished in {:.2f}s", base::seconds_since(started)));
  using install_progress::kReady;
  std::string detail = fmt::format(kReady.detail, synced.downloaded, synced.reused, removed,
                                   base::seconds_since(started), base::utf8_of(agent));
  if (!unread.empty()) detail += fmt::format(install_progress::kUnreadSources, fmt::join(unread, ", "));
  model::LauncherProgress report = core::new_progress(kReady, std::move(detail));
  c.reporter.progress(report);
  return report;
}

}  // namespace

Result<model::LauncherProgress> install_assembly(const InstallContext& c, const model::ServerProfile& profile,
                                                 std::string_view game_directory) {
  const OpenedAssembly opened = TRY(open_assembly(c, profile, game_directory));
  InstallRun run(opened.folders, c.settings.driver.file.local_limit);
  const InstallPlan plan = TRY(plan_install(c, profile, opened, run));
  // The new state's order is laid out before the files are synced, from the
  // plan and the records; both stay as they are until it is saved. Its plan
  // keys are the keys the cleanup expects.
  NewStateLayout next(run.tracked, plan.files);
  const DriverResult synced = TRY(apply_plan(c, plan, run));
  const std::size_t removed = TRY(record_install(c, plan, run, next, synced));
  return finish_install(c, game_directory, run.started, synced, removed, plan.unread);
}

}  // namespace tessary::sync
