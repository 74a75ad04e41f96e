// The sync plan: manifest entries and optional-mod files, dedupe and
// conflicts, ordering, and the merged policies of the cleanup.

#include "sync/sync_plan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/path_text.hpp"
#include "support/json_text.hpp"
#include "support/log_capture.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::json_array_items;
using tessary::testing::parsed_json;
using namespace tessary::sync;
using tessary::testing::LogCapture;
namespace fs = std::filesystem;

namespace {

// Builds a policy source from JSON as a manifest would carry it. A policy that does not compile
// marks the test as failed and yields an empty one, since a fatal assertion cannot be used in a
// function that returns a value.
PolicySource source_of(std::string name, SyncScope scope, std::string_view payload_json) {
  const DirectoryPolicy read = parse_directory_policy(parsed_json(payload_json), false, {});
  auto compiled = compile_directory_policy(read);
  EXPECT_TRUE(compiled.has_value());
  return PolicySource{std::move(name), compiled ? std::move(*compiled) : CompiledPolicy{}, read.root, scope};
}

// Parses the mods of a test case; on failure it reports the JSON text and goes on with an empty
// list.
std::vector<model::OptionalMod> mods_of(std::string_view array_json) {
  auto mods = json::from_value<std::vector<model::OptionalMod>>(parsed_json(array_json));
  EXPECT_TRUE(mods.has_value()) << array_json;
  return mods ? *mods : std::vector<model::OptionalMod>{};
}

// One planned entry as a line: scope:path mode managed tracked size sha256 url source root target.
std::string describe(const SyncPlanEntry& e) {
  // The target is turned to forward slashes, so the expected lines are the same on Windows and
  // elsewhere.
  return fmt::format("{}:{} {} managed={} tracked={} size={} sha256={} url={} source={} root={} target={}",
                     sync_scope_text(e.scope), e.normalized_path, model::sync_mode_text(e.mode), e.managed, e.tracked,
                     e.size, e.sha256, e.url, e.source, e.root.value_or("<none>"),
                     base::generic_utf8_of(base::path_from_utf8(e.target)));
}

// Takes the plan by a changeable reference because collecting empties it: a second call on the
// same plan would give no lines.
std::vector<std::string> describe_all(SyncPlan& plan) {
  std::vector<std::string> out;
  for (const SyncPlanEntry& e : collect_sync_plan(plan)) out.push_back(describe(e));
  return out;
}

// Makes an entry in the assembly scope with mode managed and the managed flag off, which the tests
// below rely on. The url is built from the stored path because the parameter has been moved from
// by then.
SyncPlanEntry entry_at(std::string path, std::uint64_t size, std::string source = "base-assembly") {
  SyncPlanEntry e;
  e.source = std::move(source);
  e.normalized_path = std::move(path);
  e.url = "https://x/" + e.normalized_path.str();
  e.size = size;
  return e;
}

}  // namespace

// Gives each planning test an empty plan, an empty set of tracked files and a log capture of its
// own. Tests fill the tracked files before planning if they need them.
class SyncPlanning : public ::testing::Test {
 protected:
  std::vector<std::string> skips() const { return log_.lines_with("manifest file skipped"); }

  LogCapture log_;
  // The path part of the build url, /builds/main/, is what a manifest path may carry in front; the
  // first manifest test has such an entry.
  model::ServerProfile profile_ = [] {
    model::ServerProfile p;
    p.name = "Survival";
    p.build_url = "https://cdn.example/builds/main/";
    return p;
  }();
  TrackedFilesMap tracked_;
  SyncPlan plan_;
};

TEST(SyncMode, Words) {
  const struct {
    std::optional<std::string> text;
    std::optional<PlanMode> mode;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"managed", PlanMode::Managed},
      {" MANAGED ", PlanMode::Managed},
      {"seed", PlanMode::Seed},
      {"InstallOnce", PlanMode::Seed},
      {"install_once", PlanMode::Seed},
      {"install-once", PlanMode::Seed},
      {"preserve", PlanMode::Skip},
      {"Ignore", PlanMode::Skip},
      {"install once", std::nullopt},
      {"", std::nullopt},
      {"seeds", std::nullopt},
      {"\xC4\xB0gnore", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_sync_mode(c.text), c.mode) << c.text.value_or("<none>");
}

// Sends eight entries through one policy: three are planned and five are skipped with a logged
// reason, while the call as a whole succeeds.
TEST_F(SyncPlanning, ManifestEntriesPassTheirPolicyAndBecomeEntries) {
  // The path lists are given both as one string and as an array, and both forms are read.
  const PolicySource source = source_of("base-game", SyncScope::Game, R"({"directory_policy":{
      "root": "game", "blacklist": ["mods/bad.jar"], "preserve": "options.txt", "seed": ["config/*.cfg"],
      "managed": ["mods"], "whitelist": ["mods", "config", "other", "options.txt"]}})");
  // Marks one file as already tracked; the lookup goes by scope and path, so an empty record is
  // enough to make tracked=true below.
  tracked_.emplace(TrackedFileKey{SyncScope::Game, "mods/a.jar"}, model::TrackedProfileFile{});
  const auto entries = json_array_items(R"([
      {"path": "/builds/main/game/mods/a.jar", "url": " https://x/a.jar ", "sha256": " ABC ", "size": 10},
      {"path": "game", "url": "https://x/game"},
      {"path": "/", "url": "https://x/root"},
      {"path": "other/x.txt", "url": "https://x/x", "size": -5},
      {"path": "game/config/a.cfg", "url": "https://x/a.cfg", "size": 1.5},
      {"path": "game/mods/bad.jar"},
      {"path": "options.txt"},
      {"path": "game/shaders/s.zip", "url": "https://x/s.zip"}
    ])");
  // The root is passed with blanks around it and comes out trimmed. The first path,
  // /builds/main/game/mods/a.jar, loses the build path and then the root, leaving mods/a.jar.
  auto st = plan_manifest_files(plan_, profile_, "/g/game/assembly/Survival", entries, std::string(" game "), source,
                                tracked_, std::nullopt);
  ASSERT_TRUE(st.has_value()) << st.error().chain();
  // The target is written with the system's separators.
  const auto planned = collect_sync_plan(plan_);
  // Guards the call to front() on the next line, which has no meaning for an empty list.
  ASSERT_FALSE(planned.empty());
  EXPECT_EQ(planned.front().target, tessary::testing::native_path("/g/game/assembly/Survival/mods/a.jar").string());
  std::vector<std::string> described;
  for (const SyncPlanEntry& e : planned) described.push_back(describe(e));
  // The 10-byte file leads, and the two of size 0 follow by path. Sizes -5 and 1.5 both count as
  // 0, and the digest is trimmed and put in lower case. The file in other/ is whitelisted but not
  // under the managed mods folder, so its mode is managed while its managed flag is false.
  EXPECT_EQ(described, (std::vector<std::string>{
                                     "game:mods/a.jar managed managed=true tracked=true size=10 sha256=abc "
                                     "url=https://x/a.jar source=base-game root=game "
                                     "target=/g/game/assembly/Survival/mods/a.jar",
                                     "game:config/a.cfg seed managed=false tracked=false size=0 sha256= "
                                     "url=https://x/a.cfg source=base-game root=game "
                                     "target=/g/game/assembly/Survival/config/a.cfg",
                                     "game:other/x.txt managed managed=false tracked=false size=0 sha256= "
                                     "url=https://x/x source=base-game root=game "
                                     "target=/g/game/assembly/Survival/other/x.txt",
                                 }));
  // Reasons come in manifest order. The paths game and / are empty once the root is taken off, a
  // blacklisted file is logged as preserve like a preserved one, and shaders/s.zip is on no
  // whitelist.
  EXPECT_EQ(skips(),
            (std::vector<std::string>{
                "[launcher.service] manifest file skipped reason=empty_relative_path path=game url=https://x/game",
                "[launcher.service] manifest file skipped reason=empty_relative_path path=/ url=https://x/root",
                "[launcher.service] manifest file skipped reason=preserve path=mods/bad.jar url=",
                "[launcher.service] manifest file skipped reason=preserve path=options.txt url=",
                "[launcher.service] manifest file skipped reason=policy_excluded path=shaders/s.zip "
                "url=https://x/s.zip",
            }));
}

TEST_F(SyncPlanning, ManifestEntryFailuresEndTheCallAndKeepWhatWasPlanned) {
  const PolicySource source = source_of("base-assembly", SyncScope::Assembly, "{}");
  // Each case has a good entry followed by a bad one. The expected text with a NUL in it is given
  // its length, 31 characters of message and 5 of path, because a plain literal would end at the
  // NUL.
  const struct {
    const char* entries;
    std::string error;
  } cases[] = {
      {R"([{"path":"a","url":"u"}, 5])", "manifest file entry is not an object"},
      {R"([{"path":"a","url":"u"}, {"path":"  ","url":"u"}])", "manifest file path is empty"},
      {R"([{"path":"a","url":"u"}, {"path":7,"url":"u"}])", "manifest file path is empty"},
      {R"([{"path":"a","url":"u"}, {"url":"u"}])", "manifest file path is empty"},
      {R"([{"path":"a","url":"u"}, {"path":"mods/../x","url":"u"}])", "manifest path contains '..': mods/../x"},
      {R"([{"path":"a","url":"u"}, {"path":"C:/x","url":"u"}])", "manifest path is not relative: C:/x"},
      {R"([{"path":"a","url":"u"}, {"path":"a/\u0000/b","url":"u"}])",
       std::string("manifest path is not relative: a/\0/b", 36)},
      {R"([{"path":"a","url":"u"}, {"path":"b","url":"  "}])", "manifest file url is empty for b"},
      {R"([{"path":"a","url":"u"}, {"path":"b","url":5}])", "manifest file url is empty for b"},
      {R"([{"path":"a","url":"u"}, {"path":"a","url":"other"}])",
       "sync conflict for assembly:a between base-assembly and base-assembly"},
  };
  for (const auto& c : cases) {
    // A new plan per case, or the good entry left by one case would meet the same path in the
    // next.
    SyncPlan plan;
    auto st = plan_manifest_files(plan, profile_, "/d", json_array_items(c.entries), std::nullopt, source, tracked_,
                                  std::nullopt);
    ASSERT_FALSE(st.has_value()) << c.entries;
    EXPECT_EQ(st.error().message(), c.error) << c.entries;
    // The entry planned before the failure stays in the plan, so a caller that gets an error must
    // not expect the plan to be untouched.
    EXPECT_EQ(plan.size(), 1u) << c.entries;
  }
}

// Plans the same entry without a url under two policies: the blacklist drops it before the url is
// looked at, and an open policy lets it through to the url check, which fails.
TEST_F(SyncPlanning, AnExcludedEntryNeedsNoUrl) {
  const PolicySource blacklisted =
      source_of("base-assembly", SyncScope::Assembly, R"({"directory_policy":{"blacklist":"mods/x.jar"}})");
  const auto entries = json_array_items(R"([{"path":"mods/x.jar"}])");
  EXPECT_TRUE(plan_manifest_files(plan_, profile_, "/d", entries, std::nullopt, blacklisted, tracked_, std::nullopt));
  EXPECT_TRUE(plan_.empty());
  const PolicySource open = source_of("base-assembly", SyncScope::Assembly, "{}");
  auto st = plan_manifest_files(plan_, profile_, "/d", entries, std::nullopt, open, tracked_, std::nullopt);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "manifest file url is empty for mods/x.jar");
}

TEST_F(SyncPlanning, UserRulesApplyOnlyWhenAPlayerIsSignedIn) {
  const PolicySource source = source_of("base-assembly", SyncScope::Assembly, "{}");
  const auto entries = json_array_items(R"([
      {"path":"everyone.jar","url":"u1"},
      {"path":"nobody.jar","url":"u2","rules":{"allowUsers":["someone-else"]}},
      {"path":"no-url.jar","rules":{"denyUsers":"steve"}}
    ])");
  // The nickname has a capital and the rule below says steve, so the names are matched without
  // regard to case.
  model::UserProfile steve;
  steve.nickname = "Steve";
  // The rules are applied before the url is checked: no-url.jar is denied to this player and
  // skipped, where it would otherwise end the call with an error.
  ASSERT_TRUE(plan_manifest_files(plan_, profile_, "/d", entries, std::nullopt, source, tracked_,
                                  collect_user_rule_context(steve)));
  EXPECT_EQ(plan_.size(), 1u);
  EXPECT_EQ(skips(), (std::vector<std::string>{
                         "[launcher.service] manifest file skipped reason=user_rule_excluded path=nobody.jar url=u2",
                         "[launcher.service] manifest file skipped reason=user_rule_excluded path=no-url.jar url=",
                     }));
  SyncPlan anonymous;
  // Without a player the rules are ignored. The entry meant for someone else is planned as well,
  // and no-url.jar now reaches the url check and fails, leaving two entries behind.
  auto st = plan_manifest_files(anonymous, profile_, "/d", entries, std::nullopt, source, tracked_, std::nullopt);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "manifest file url is empty for no-url.jar");
  EXPECT_EQ(anonymous.size(), 2u);
}

TEST_F(SyncPlanning, OptionalModFilesGoBelowMods) {
  // The key holds the final path below mods, with its capital letter, although the mod names no
  // path and the file name is taken from its url.
  tracked_.emplace(TrackedFileKey{SyncScope::Game, "mods/Sodium.jar"}, model::TrackedProfileFile{});
  // The three mods cover the ways a mode is chosen: by a file's own word or flag, by the mod's
  // word and by the mod's flag.
  const auto mods = mods_of(R"([
      {"id":" sodium ","title":"S","files":[
        {"url":" https://x/dl/Sodium.jar ","sha256":" AB ","size":5},
        {"url":"https://x/e","path":"mods/extra/a.jar"},
        {"url":"https://x/c","path":"configs/a.cfg","installOnce":true,"mode":"managed"},
        {"url":"https://x/i","path":"i.jar","mode":"ignore"},
        {"url":"https://x/p","path":"p.jar","preserve":true},
        {"url":"  ","path":"nourl.jar"},
        {"url":"https://x/"},
        {"url":"https://x/s","path":"s.jar","mode":"seed"},
        {"url":"https://x/w","path":"w.jar","mode":"weird"}
      ]},
      {"id":"kept","title":"K","mode":"preserve","files":[{"url":"https://x/k.jar"},{"url":"https://x/m","path":"m.jar","mode":"managed"}]},
      {"id":"seeded","title":"S","seed":true,"files":[{"url":"https://x/z.jar","mode":"managed"}]}
    ])");
  ASSERT_TRUE(plan_optional_mod_files(plan_, "/g", mods, tracked_));
  // A path gets mods/ in front unless it has it already. The installOnce flag beats the file's
  // mode word, so a.cfg is seed; a file's word beats the mod's word, so m.jar is managed; the
  // mod's seed flag beats the file's word, so z.jar is seed. An unknown word falls back to
  // managed. Unlike the seeded manifest file above, seeded files here keep managed=true.
  EXPECT_EQ(describe_all(plan_),
            (std::vector<std::string>{
                "game:mods/Sodium.jar managed managed=true tracked=true size=5 sha256=ab url=https://x/dl/Sodium.jar "
                "source=optional-mod:sodium root=mods target=/g/mods/Sodium.jar",
                "game:mods/configs/a.cfg seed managed=true tracked=false size=0 sha256= url=https://x/c "
                "source=optional-mod:sodium root=mods target=/g/mods/configs/a.cfg",
                "game:mods/extra/a.jar managed managed=true tracked=false size=0 sha256= url=https://x/e "
                "source=optional-mod:sodium root=mods target=/g/mods/extra/a.jar",
                "game:mods/m.jar managed managed=true tracked=false size=0 sha256= url=https://x/m "
                "source=optional-mod:kept root=mods target=/g/mods/m.jar",
                "game:mods/s.jar seed managed=true tracked=false size=0 sha256= url=https://x/s "
                "source=optional-mod:sodium root=mods target=/g/mods/s.jar",
                "game:mods/w.jar managed managed=true tracked=false size=0 sha256= url=https://x/w "
                "source=optional-mod:sodium root=mods target=/g/mods/w.jar",
                "game:mods/z.jar seed managed=true tracked=false size=0 sha256= url=https://x/z.jar "
                "source=optional-mod:seeded root=mods target=/g/mods/z.jar",
            }));
  EXPECT_EQ(skips(), (std::vector<std::string>{
                         "[launcher.service] manifest file skipped reason=preserve path=mods/i.jar url=https://x/i",
                         "[launcher.service] manifest file skipped reason=preserve path=mods/p.jar url=https://x/p",
                         "[launcher.service] manifest file skipped reason=optional_missing_url path=mods/nourl.jar "
                         "url=<empty>",
                         "[launcher.service] manifest file skipped reason=preserve path=mods/k.jar url=https://x/k.jar",
                     }));

  SyncPlan bad;
  // The path is put below mods before it is checked, which is why the message shows
  // mods/../up.jar.
  auto st = plan_optional_mod_files(
      bad, "/g", mods_of(R"([{"id":"x","title":"X","files":[{"url":"u","path":"../up.jar"}]}])"), tracked_);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "manifest path contains '..': mods/../up.jar");
}

TEST(SyncPlanEntries, IdenticalDuplicatesAreDedupedAndOthersConflict) {
  LogCapture log;
  SyncPlan plan;
  ASSERT_TRUE(insert_plan_entry(plan, entry_at("mods/a.jar", 5)));
  // The backslash form normalises to the same key as the entry already there.
  SyncPlanEntry same = entry_at("mods\\a.jar", 5, "base-game");
  // Set by hand, because the helper would build the url with the backslash in it, and a different
  // url is a conflict.
  same.url = "https://x/mods/a.jar";
  // Source, root, target and tracked may differ between duplicates: they take no part in the
  // comparison, and the first entry stays as it was.
  same.root = "elsewhere";
  same.target = "/other";
  same.tracked = true;
  ASSERT_TRUE(insert_plan_entry(plan, same));
  EXPECT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan.entries().front().source, "base-assembly");
  EXPECT_EQ(log.lines_with("sync plan deduped"),
            std::vector<std::string>{"[launcher.service] sync plan deduped scope=assembly path=mods/a.jar mode=managed "
                                     "kept_source=base-assembly duplicate_source=base-game"});

  // Digest, size, url, mode and managed flag must agree. Each change is made to a fresh copy of
  // the matching entry, so a conflict can come from that one field alone.
  const struct {
    const char* name;
    void (*change)(SyncPlanEntry&);
  } differences[] = {
      {"digest", [](SyncPlanEntry& e) { e.sha256 = "ff"; }},
      {"size", [](SyncPlanEntry& e) { e.size = 6; }},
      {"url", [](SyncPlanEntry& e) { e.url = "https://y"; }},
      {"mode", [](SyncPlanEntry& e) { e.mode = model::SyncMode::Seed; }},
      {"managed", [](SyncPlanEntry& e) { e.managed = true; }},
  };
  for (const auto& d : differences) {
    SyncPlanEntry other = entry_at("mods/a.jar", 5, "optional-mod:x");
    d.change(other);
    auto st = insert_plan_entry(plan, other);
    ASSERT_FALSE(st.has_value()) << d.name;
    EXPECT_EQ(st.error().message(), "sync conflict for assembly:mods/a.jar between base-assembly and optional-mod:x")
        << d.name;
  }
  // The scope is part of the key, so the same path with another size is a second entry here and no
  // conflict.
  SyncPlanEntry game = entry_at("mods/a.jar", 99);
  game.scope = SyncScope::Game;
  EXPECT_TRUE(insert_plan_entry(plan, game));
  EXPECT_EQ(plan.size(), 2u);
}

// The plan finds each entry by its key however the table grew (asked for
// room ahead or not): a path that normalising changes under its normal form
// only, one path in both scopes twice, and a duplicate of either deduped.
TEST(SyncPlanEntries, EachEntryIsFoundByItsKeyAsThePlanGrows) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "room asked for ahead" : "room made as it grows");
    SyncPlan plan;
    constexpr int kFiles = 3000;
    // Room for both scopes: 3000 files in each, 6000 entries in all.
    if (ahead) plan.reserve_more(kFiles * 2);
    for (int i = 0; i < kFiles; ++i) {
      ASSERT_TRUE(insert_plan_entry(plan, entry_at(fmt::format("f/{}.bin", i), i)));
      // The double slash goes away in the key, so this entry has the same path as the assembly one
      // and is kept apart by its scope.
      SyncPlanEntry game = entry_at(fmt::format("f//{}.bin", i), i);
      game.scope = SyncScope::Game;
      ASSERT_TRUE(insert_plan_entry(plan, game));
    }
    ASSERT_TRUE(insert_plan_entry(plan, entry_at("f/7.bin", 7)));
    SyncPlanEntry again = entry_at("f/./7.bin", 7);
    again.scope = SyncScope::Game;
    again.url = "https://x/f//7.bin";
    ASSERT_TRUE(insert_plan_entry(plan, again));
    EXPECT_EQ(plan.size(), static_cast<std::size_t>(kFiles * 2));
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = fmt::format("f/{}.bin", i);
      const SyncPlanEntry* assembly = plan.find(TrackedFileKey{SyncScope::Assembly, path});
      const SyncPlanEntry* game = plan.find(TrackedFileKey{SyncScope::Game, path});
      ASSERT_NE(assembly, nullptr) << path;
      ASSERT_NE(game, nullptr) << path;
      EXPECT_EQ(assembly->normalized_path, path);
      // The entry keeps its path as it was given; only the key it is found under is normalised.
      EXPECT_EQ(game->normalized_path, fmt::format("f//{}.bin", i));
      // Looking up does not normalise: the stored path with its double slash finds nothing, so a
      // caller has to pass the normal form.
      EXPECT_EQ(plan.find(TrackedFileKey{SyncScope::Game, game->normalized_path.str()}), nullptr);
    }
    // The numbers run from 0 to 2999, so this is the first path that was not inserted.
    EXPECT_EQ(plan.find(TrackedFileKey{SyncScope::Assembly, "f/3000.bin"}), nullptr);
  }
}

TEST(SyncPlanEntries, OrderedLargestFirstThenByPath) {
  SyncPlan plan;
  // Inserted out of order, with equal sizes among them so that the path has to decide.
  for (const auto& [path, size] : std::vector<std::pair<std::string, std::uint64_t>>{
           {"b", 10}, {"z", 300}, {"a", 0}, {"c", 300}, {"ab", 0}, {"B", 0}, {"\xC3\xA9", 0}}) {
    ASSERT_TRUE(insert_plan_entry(plan, entry_at(path, size)));
  }
  std::vector<std::string> order;
  for (const SyncPlanEntry& e : collect_sync_plan(plan)) order.push_back(e.normalized_path.str());
  // Size goes first: 300 twice, then 10, then the zeros. Equal sizes go by the bytes of the path,
  // so B (42) comes before a (61), and the two-byte letter starting with C3 comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "z", "b", "B", "a", "ab", "\xC3\xA9"}));
  // Collecting takes the entries out of the plan.
  EXPECT_TRUE(plan.empty());
}

TEST(MergedPolicies, ProtectAndCleanupPatternsPerScope) {
  // Names a managed folder but does not ask for cleanup, which decides the two empty cleanup
  // checks below.
  const PolicySource assembly = source_of("base-assembly", SyncScope::Assembly,
                                          R"({"directory_policy":{"preserve":"saves","managed":"libraries"}})");
  const PolicySource game = source_of(
      "base-game", SyncScope::Game,
      R"({"directory_policy":{"preserve":"options.txt","blacklist":"mods/x.jar","seed":["config/*.cfg","options.txt"],"managed":"config","cleanup":true}})");
  auto mods = optional_mods_policy();
  ASSERT_TRUE(mods.has_value());
  // Two of the sources share the game scope, and their patterns end up in one merged policy.
  auto merged = merge_root_policies({assembly, game, *mods});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->applied_sources, (std::unordered_set<std::string>{"base-assembly", "base-game", "optional-mods"}));
  const MergedScopePolicy& a = merged->scopes.at(SyncScope::Assembly);
  // A plain path stands for itself and for what lies below it, so saves becomes two patterns.
  EXPECT_EQ(a.protect, (std::vector<std::string>{"saves", "saves/**"}));
  EXPECT_TRUE(a.cleanup_managed.empty());
  EXPECT_FALSE(a.cleanup_managed_set.has_value());
  const MergedScopePolicy& g = merged->scopes.at(SyncScope::Game);
  EXPECT_EQ(g.protect,
            (std::vector<std::string>{"options.txt", "options.txt/**", "mods/x.jar", "mods/x.jar/**", "config/*.cfg"}));
  // config comes from the game policy, which turns cleanup on, and mods from the policy for
  // optional mods.
  EXPECT_EQ(g.cleanup_managed, (std::vector<std::string>{"config", "config/**", "mods", "mods/**"}));
  ASSERT_TRUE(g.cleanup_managed_set.has_value());
  EXPECT_TRUE(g.cleanup_managed_set->matches("mods/a.jar"));

  EXPECT_TRUE(root_policy_preserves(merged->scopes, SyncScope::Game, " config\\a.cfg "));
  EXPECT_TRUE(root_policy_preserves(merged->scopes, SyncScope::Game, "options.txt"));
  EXPECT_FALSE(root_policy_preserves(merged->scopes, SyncScope::Game, "saves/w"));
  EXPECT_TRUE(root_policy_preserves(merged->scopes, SyncScope::Assembly, "saves/w"));
  // A managed folder is not a protected one: managed patterns play no part in this question.
  EXPECT_FALSE(root_policy_preserves(merged->scopes, SyncScope::Assembly, "libraries/x.jar"));

  auto only_assembly = merge_root_policies({assembly});
  ASSERT_TRUE(only_assembly.has_value());
  // A scope that no source covers protects nothing; asking about it gives false and does not fail.
  EXPECT_FALSE(root_policy_preserves(only_assembly->scopes, SyncScope::Game, "options.txt"));
  EXPECT_FALSE(only_assembly->scopes.contains(SyncScope::Game));
}
