#include "sync/install_road.hpp"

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

constexpr std::string_view kStage = "install";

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

// The game manifest, planned into the plan; none when there is none (or it
// answered 404). Its version comes back in `version`.
Status plan_game_manifest(const InstallContext& c, const model::ServerProfile& profile,
                          const std::filesystem::path& game_dir, SyncPlan& plan, std::vector<PolicySource>& sources,
                          const TrackedFilesMap& tracked, const std::optional<UserRuleContext>& user_rules,
                          std::optional<std::string>& version) {
  const std::optional<std::string> url = game_manifest_url(profile);
  if (!url) return {};
  c.reporter.progress(core::new_progress(kStage, 24, "Загружаем игровой манифест"));
  core::log_line_owned(fmt::format("loading game manifest url={}", *url));
  std::optional<json::Value> document = TRY(fetch_json(c.client, *url, true, c.settings.fetch));
  if (!document) return {};
  version = manifest_version(*document);
  json::Value* payload = document_payload(*document);
  if (payload == nullptr) return fail("game manifest payload is missing");
  PolicySource source = TRY(manifest_source(*payload, kBaseGameSource, SyncScope::Game));
  std::vector<json::Value> kept = filter_platform_files(take_payload_files(*payload));
  document.reset();
  std::optional<std::string> root;
  if (source.root) root = std::string(base::trim_unicode(*source.root));
  sources.push_back(std::move(source));
  return plan_manifest_files(plan, profile, game_dir, std::move(kept), root, sources.back(), tracked, user_rules);
}

// After a sync that failed: the files it did put in place (or found intact)
// are recorded, so that a later cleanup can still remove them.
void keep_placed_files(const std::filesystem::path& state_path, const model::ProfileSyncState& previous,
                       const TrackedFilesMap& tracked, const std::vector<SyncPlanEntry>& plan,
                       const std::vector<SyncOutcome>& outcomes) {
  const std::optional<model::ProfileSyncState> next = record_placed_files(previous, tracked, plan, outcomes);
  if (!next) return;
  if (auto st = save_profile_state(state_path, *next); !st) {
    core::log_line_owned(
        fmt::format("profile state not written path={} reason={}", base::utf8_of(state_path), st.error().chain()));
    return;
  }
  core::log_line_owned(fmt::format("profile state written path={} files={} removed=0 after=failure",
                                   base::utf8_of(state_path), next->files.size()));
}

bool has_source(const std::vector<PolicySource>& sources, std::string_view name) {
  return std::any_of(sources.begin(), sources.end(), [name](const PolicySource& s) { return s.name == name; });
}

bool tracks_source(const TrackedFilesMap& tracked, std::string_view source) {
  return std::any_of(tracked.begin(), tracked.end(),
                     [source](const auto& item) { return item.second.source == source; });
}

}  // namespace

Result<model::LauncherProgress> sync_assembly_profile(const InstallContext& c, const model::ServerProfile& profile,
                                                      std::string_view game_directory) {
  TRY(core::check_game_directory(game_directory));
  core::log_line_owned(fmt::format("install_assembly enter profile={} manifest_url={} game_directory={}", profile.name,
                                   json::debug_optional(profile.manifest_url), game_directory));
  // Held to the end: a second install, a reset or a launch of the assembly is refused meanwhile.
  const core::AssemblyBusyMark busy = TRY(core::mark_assembly_busy(profile, game_directory));
  const std::optional<UserRuleContext> user_rules = collect_user_rule_context(c.user);
  c.reporter.progress(core::new_progress(kStage, 3, "Готовим файлы профиля"));

  const std::string manifest_url(base::trim_unicode(profile.manifest_url.value_or("")));
  if (manifest_url.empty()) return fail("assembly manifestUrl is empty");

  const std::filesystem::path data_dir = core::assembly_data_dir(game_directory, profile);
  const std::filesystem::path game_dir = core::assembly_game_dir(game_directory, profile);
  const std::filesystem::path state_path = data_dir / kProfileStateFileName;
  TRY(core::create_folder(data_dir, "failed to create assembly data directory"));
  TRY(core::create_folder(game_dir, "failed to create assembly game directory"));
  // Held to the end as well: no other launcher installs, resets or launches
  // the assembly meanwhile, whatever game folder it shares.
  const core::AssemblyLock lock = TRY(core::lock_assembly_folder(profile, game_directory));
  // What launchers that died mid-install left is removed while the manifests
  // are fetched, before any file is synced.
  const auto sweep = [&data_dir, &game_dir]() noexcept {
    try {
      remove_leftovers(data_dir, game_dir);
    } catch (...) {
    }
  };
  std::optional<std::jthread> leftovers;
  try {
    leftovers.emplace(sweep);
  } catch (const std::system_error&) {
    sweep();
  }

  // The previous state's records live on in the tracked map only.
  model::ProfileSyncState previous = load_profile_state(state_path);
  TrackedFilesMap tracked = take_tracked_files(previous);
  // The larger tracked files are hashed while the manifests are fetched and
  // planned, on every processor but the one this thread plans on; the
  // workers take those hashes that still hold.
  std::vector<HashAheadItem> ahead_items = hash_ahead_items(tracked, data_dir, game_dir);
  const std::size_t ahead_count = ahead_items.size();
  const unsigned ahead_threads = std::max(1u, platform::available_processor_count().value_or(2) - 1);
  if (ahead_count > 0) {
    core::log_line_owned(fmt::format("hashing ahead files={} threads={}", ahead_count,
                                     std::min<std::size_t>(ahead_count, ahead_threads)));
  }
  HashesAhead ahead(std::move(ahead_items), ahead_threads, c.settings.driver.file.local_limit);

  const Clock::time_point started = Clock::now();
  core::log_line_owned(fmt::format("loading assembly manifest url={}", manifest_url));
  json::Value manifest = TRY(fetch_json_required(c.client, manifest_url, c.settings.fetch));
  const std::optional<std::string> assembly_version = manifest_version(manifest);
  core::log_line_owned(
      fmt::format("manifest fetched url={} version={}", manifest_url, json::debug_optional(assembly_version)));
  json::Value* payload = document_payload(manifest);
  if (payload == nullptr) return fail("assembly manifest payload is missing");

  std::vector<PolicySource> sources;
  sources.push_back(TRY(manifest_source(*payload, kBaseAssemblySource, SyncScope::Assembly)));

  std::vector<json::Value> files = take_payload_files(*payload);
  const std::size_t listed = files.size();
  std::vector<json::Value> entries = filter_platform_files(std::move(files));
  core::log_line_owned(fmt::format("manifest files total={} filtered={}", listed, entries.size()));
  if (entries.empty()) return fail("assembly manifest has no files for current platform");

  // The game's description and the ones it inherits from: the files the
  // launch reads from the whole chain are planned with the manifest's.
  VersionDescriptions descriptions(c.client, c.settings.fetch, entries, data_dir);
  if (const std::optional<std::size_t> chosen = TRY(descriptions.choose(profile))) {
    core::log_line_owned(fmt::format("version metadata url={}", descriptions.entry(*chosen).url));
    c.reporter.progress(core::new_progress(kStage, 12, "Читаем метаданные версии Minecraft"));
    const std::vector<json::Value> levels = TRY(descriptions.chain(*chosen));
    TRY(expand_version_descriptions(entries, levels, build_url_path_prefix(profile)));
    core::log_line_owned(fmt::format("files after version expansion={}", entries.size()));
  }
  c.reporter.progress(
      core::new_progress(kStage, 16, fmt::format("Собираем план синхронизации: {} файлов", entries.size())));

  SyncPlan plan;
  // Each entry is let go as it is planned, and the rest of the parsed
  // manifest before the rest of the install.
  TRY(plan_manifest_files(plan, profile, data_dir, std::move(entries), std::nullopt, sources.front(), tracked,
                          user_rules));
  manifest = json::Value();
  platform::release_freed_memory();

  std::optional<std::string> game_version;
  TRY(plan_game_manifest(c, profile, game_dir, plan, sources, tracked, user_rules, game_version));
  // The sources that could not be read: their files are kept as they are, and the final report says so.
  std::vector<std::string_view> unread;
  if (!has_source(sources, kBaseGameSource) && tracks_source(tracked, kBaseGameSource)) {
    unread.push_back("игровой манифест");
  }

  std::vector<std::string> selected = previous.selected_optional_mods;
  auto mods = fetch_optional_mods(c.client, c.endpoints.optional_mods_url, profile, c.settings.optional_mods);
  if (!mods) {
    core::log_line_owned(
        fmt::format("optional mods sync skipped reason={} profile={}", mods.error().message(), profile.name));
    unread.push_back("список дополнительных модов");
  } else {
    std::vector<model::OptionalMod> offered = filter_optional_mods_for_profile(std::move(*mods), profile);
    const std::vector<std::string> stored = load_optional_mods_selection(profile);
    sources.push_back(TRY(optional_mods_policy()));
    selected = normalize_selected_ids(stored);
    const std::unordered_set<std::string> chosen(selected.begin(), selected.end());
    std::vector<model::OptionalMod> picked;
    for (model::OptionalMod& mod : offered) {
      if (optional_mods_selected_match(mod, chosen)) picked.push_back(std::move(mod));
    }
    TRY(plan_optional_mod_files(plan, game_dir, picked, tracked));
  }

  std::vector<SyncPlanEntry> ordered = collect_sync_plan(plan);
  // The plan's map and the game manifest are gone: their memory is not kept for the rest.
  platform::release_freed_memory();
  const MergedPolicies merged = TRY(merge_root_policies(sources));
  // The new state's order is made now, while the files are checked, from the
  // plan and the records; both stay as they are until it is saved. Its plan
  // keys are the keys the cleanup expects.
  NewStateLayout next(tracked, ordered);
  core::log_line_owned(fmt::format("sync plan built profile={} files={} selected_optional_mods={}", profile.name,
                                   ordered.size(), fmt::join(selected, ",")));
  std::string applying = fmt::format("Применяем план синхронизации: {} файлов", ordered.size());
  c.reporter.progress(core::new_progress(kStage, 32, applying));

  leftovers.reset();
  TRY(check_free_space(ordered, game_dir));
  ahead.stop_taking();
  if (ahead_count > 0) {
    core::log_line_owned(fmt::format("hashing ahead stopped files={} hashed={}", ahead_count, ahead.hashed()));
  }
  DriverSettings driver = c.settings.driver;
  driver.file.ahead = &ahead;
  driver.file.tracked = &tracked;
  driver.detail = std::move(applying);
  DriverResult synced;
  if (auto st = sync_manifest_files_into(synced, c.client, c.reporter, "profile-sync", ordered, 32, 94, driver); !st) {
    keep_placed_files(state_path, previous, tracked, ordered, synced.outcomes);
    return std::unexpected(std::move(st.error()));
  }

  c.reporter.progress(core::new_progress(kStage, 95, "Обновляем tracked-файлы и cleanup"));
  TrackedKeySet removed;
  Result<TrackedKeySet> cleaned = TrackedKeySet{};
  Result<std::size_t> recorded = std::size_t{0};
  const auto clean_up = [&]() noexcept {
    try {
      cleaned = cleanup_tracked_files(tracked, next.plan_keys(), merged, data_dir, game_dir);
    } catch (const std::exception& e) {
      cleaned = fail(fmt::format("cleanup failed: {}", e.what()));
    } catch (...) {
      cleaned = fail("cleanup failed");
    }
  };
  if (next.plan_names_every_record()) {
    // The cleanup keeps every record and only writes its lines: it runs beside
    // the state's save (or after it, when no thread can be had), and its
    // lines are on record before the state's.
    std::optional<std::thread> beside;
    try {
      beside.emplace(clean_up);
    } catch (const std::system_error&) {
    }
    recorded = next.save(state_path, synced.outcomes, removed, assembly_version, game_version, selected);
    if (beside) {
      beside->join();
    } else {
      clean_up();
    }
  } else {
    clean_up();
    if (cleaned) {
      removed = std::move(*cleaned);
      recorded = next.save(state_path, synced.outcomes, removed, assembly_version, game_version, selected);
    }
  }
  if (!cleaned) {
    keep_placed_files(state_path, previous, tracked, ordered, synced.outcomes);
    return std::unexpected(std::move(cleaned.error()));
  }
  const std::size_t written = TRY(std::move(recorded));
  core::log_line_owned(fmt::format("profile state written path={} files={} removed={}", base::utf8_of(state_path),
                                   written, removed.size()));

  c.reporter.progress(core::new_progress(kStage, 97, "Подготавливаем javaagent"));
  const std::filesystem::path agent = TRY(ensure_authlib_injector(game_directory, c.client, c.agent, c.settings.agent));

  core::log_line_owned(fmt::format("install_assembly complete downloaded={} reused={} duration={:.2f}s authlib={}",
                                   synced.downloaded, synced.reused, base::seconds_since(started),
                                   base::utf8_of(agent)));
  core::log_line_owned(fmt::format("install_assembly finished in {:.2f}s", base::seconds_since(started)));
  std::string detail =
      fmt::format("Скачано {}, переиспользовано {}, удалено {}, за {:.2f}s, javaagent: {}", synced.downloaded,
                  synced.reused, removed.size(), base::seconds_since(started), base::utf8_of(agent));
  if (!unread.empty()) {
    detail += fmt::format(". Не удалось загрузить: {}; их файлы оставлены как были", fmt::join(unread, ", "));
  }
  model::LauncherProgress report = core::new_progress("ready", 100, std::move(detail));
  c.reporter.progress(report);
  return report;
}

}  // namespace tessary::sync
