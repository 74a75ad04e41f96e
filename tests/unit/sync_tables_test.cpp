// The tables of the sync's download side: the worker count, the percents and
// the log thinning of the driver, transfer speeds, optional-mods queries,
// profile filter and selection, stale agent names, the state's time stamp,
// and the cleanup rows on real files.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <numeric>
#include <random>

#include "platform/processor_info.hpp"
#include "support/json_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "sync/authlib_agent.hpp"
#include "sync/cleanup.hpp"
#include "sync/optional_mods.hpp"
#include "sync/phase_progress.hpp"
#include "sync/profile_state.hpp"
#include "sync/relative_path.hpp"
#include "sync/sync_driver.hpp"
#include "sync/transfer_speed.hpp"

using namespace tessary;
using namespace tessary::sync;
using namespace std::chrono_literals;
using tessary::testing::LogCapture;
using tessary::testing::parsed_json;
using tessary::testing::TempDir;
namespace fs = std::filesystem;

TEST(SyncDriverTables, WorkerCount) {
  // The count is twice the processors, held between 8 and 32: 2 gives 4 and is raised to 8, 6
  // gives 12, 64 gives 128 and is cut to 32. An unknown processor count takes the lower bound.
  const std::pair<std::optional<unsigned>, unsigned> rows[] = {
      {std::nullopt, 8},
      {1, 8},
      {2, 8},
      {4, 8},
      {6, 12},
      {8, 16},
      {16, 32},
      {64, 32},
      {std::numeric_limits<unsigned>::max(), 32},
  };
  for (const auto& [cpus, workers] : rows) {
    EXPECT_EQ(sync_worker_count_for(cpus), workers) << (cpus ? std::to_string(*cpus) : "unknown");
  }
  const auto available = platform::available_processor_count();
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(available.has_value());
  EXPECT_GE(*available, 1u);
  // The form without an argument must agree with the table for this machine's count, whatever that
  // count is, so no fixed number is expected here.
  EXPECT_EQ(sync_worker_count(), sync_worker_count_for(available));
}

TEST(SyncDriverTables, Percents) {
  std::vector<int> seven;
  // The share of the span is rounded down: after 1 of 7 files, 62 * 1 / 7 is 8.86, so 32 + 8 = 40;
  // after 6 it is 53.1, so 85. The last file lands exactly on the end value.
  for (int i = 1; i <= 7; ++i) seven.push_back(sync_progress_percent(i, 7, 32, 94));
  EXPECT_EQ(seven, (std::vector<int>{40, 49, 58, 67, 76, 85, 94}));
  struct Row {
    std::uint64_t finished, total;
    std::uint8_t start, end;
    int percent;
  };
  // The edges: 1 of 250 is less than one percent and stays at the start, 300 of 250 is held at the
  // end, and a total of zero gives the start instead of a division by zero. With the start above
  // the end, a finished phase still gives the end value.
  const Row rows[] = {{250, 250, 32, 94, 94}, {1, 250, 32, 94, 32}, {300, 250, 32, 94, 94},
                      {0, 0, 32, 94, 32},     {1, 1, 94, 32, 32},   {1, 2, 0, 100, 50}};
  for (const Row& r : rows) {
    EXPECT_EQ(sync_progress_percent(r.finished, r.total, r.start, r.end), r.percent) << r.finished << "/" << r.total;
  }
}

TEST(SyncDriverTables, DispatchOrderIsLargestFirstAndStable) {
  // Fills in sizes alone, so all entries share the same empty target and count as one folder; what
  // remains is the order by size. The result holds places in the plan, not the entries.
  const auto order_of = [](std::vector<std::uint64_t> sizes) {
    std::vector<SyncPlanEntry> plan(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) plan[i].size = sizes[i];
    return sync_dispatch_order(plan);
  };
  EXPECT_EQ(order_of({}), (std::vector<std::size_t>{}));
  EXPECT_EQ(order_of({7}), (std::vector<std::size_t>{0}));
  // The two 50s at places 1 and 3 come first, then the 9 at place 5, the 1s at 0 and 2, and the 0
  // at 4. Equal sizes keep their plan order.
  EXPECT_EQ(order_of({1, 50, 1, 50, 0, 9}), (std::vector<std::size_t>{1, 3, 5, 0, 2, 4}));
  EXPECT_EQ(order_of({4, 4, 4}), (std::vector<std::size_t>{0, 1, 2}));
}

// Entries of one size, and every file under 64 KiB, are dealt out one folder
// at a time, so that side-by-side workers seldom create files in one folder.
TEST(SyncDriverTables, DispatchOrderDealsOutFilesOfOneSizeByFolder) {
  // One MiB is above the 64 KiB limit, so multiples of it make large files, which are dealt out by
  // folder just among entries of equal size.
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Planned {
    const char* target;
    std::uint64_t size;
  };
  struct Row {
    const char* name;
    std::vector<Planned> plan;
    std::vector<std::size_t> order;
  };
  // In the first row folder a holds places 0, 1, 2, folder b 3, 4 and folder c 5. The first round
  // takes one from each, 0, 3, 5, the second 1, 4, and the third 2. In the second row the 10-byte
  // file at place 1 goes before the 400-byte one at place 3: both are second in their folders, and
  // the folder seen first wins over the larger size.
  const Row rows[] = {
      {"small files of three folders",
       {{"/g/a/1", 10}, {"/g/a/2", 10}, {"/g/a/3", 10}, {"/g/b/1", 10}, {"/g/b/2", 10}, {"/g/c/1", 10}},
       {0, 3, 5, 1, 4, 2}},
      {"small files of any size are one run, largest first in each folder",
       {{"/g/a/1", 900}, {"/g/a/2", 10}, {"/g/b/1", 500}, {"/g/b/2", 400}},
       {0, 2, 1, 3}},
      {"large files of one size are dealt out; a larger one still comes first",
       {{"/g/a/1", 2 * kMiB}, {"/g/a/2", 2 * kMiB}, {"/g/b/1", 2 * kMiB}, {"/g/b/big", 9 * kMiB}},
       {3, 0, 2, 1}},
      {"large files of other sizes keep the largest-first order",
       {{"/g/a/1", 3 * kMiB}, {"/g/a/2", 2 * kMiB}, {"/g/b/1", kMiB}},
       {0, 1, 2}},
      {"Windows separators and a target without a folder",
       {{"C:\\g\\a\\1", 5}, {"C:\\g\\a\\2", 5}, {"C:\\g\\b\\1", 5}, {"bare", 5}},
       {0, 2, 3, 1}},
      {"large files come before every small one",
       {{"/g/a/1", 10}, {"/g/b/1", kMiB}, {"/g/a/2", 10}, {"/g/b/2", 10}},
       {1, 0, 3, 2}},
  };
  for (const Row& row : rows) {
    std::vector<SyncPlanEntry> plan(row.plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
      plan[i].target = row.plan[i].target;
      plan[i].size = row.plan[i].size;
    }
    EXPECT_EQ(sync_dispatch_order(plan), row.order) << row.name;
  }
}

// Many small files over folders of uneven sizes, against the rule written
// out plainly: largest first, then by (the entry's place in its folder, the
// folder's first appearance).
TEST(SyncDriverTables, DispatchOrderDealsOutLikeTheRuleWrittenOut) {
  // A fixed seed makes the engine give the same numbers on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const std::size_t files : {2u, 17u, 500u, 3000u}) {
    std::vector<SyncPlanEntry> plan(files);
    // Setting bit 8 before counting trailing zeros keeps the count between 0 and 8 even when the
    // low bits of the number are all zero, which gives nine possible folders.
    for (std::size_t i = 0; i < files; ++i) {
      // Folders of very different sizes: folder k takes about 2^-k of the files.
      const unsigned folder = std::min(static_cast<unsigned>(std::countr_zero(random() | 0x100u)), 8u);
      plan[i].target = fmt::format("/games/f{}/file{}", folder, i);
      // Both branches stay below 64 KiB (65536), so the whole plan is one run dealt out by folder.
      // About a third of the files share the size 4096, which makes ties that an unstable sort
      // could reorder.
      plan[i].size = random() % 3 == 0 ? 4096 : random() % 60000;
    }
    std::vector<std::size_t> by_size(files);
    std::iota(by_size.begin(), by_size.end(), std::size_t{0});
    // Must be stable: files of equal size have to stay in plan order, because their places within
    // a folder are counted from this list.
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](std::size_t a, std::size_t b) { return plan[a].size > plan[b].size; });
    std::map<std::string, std::size_t> folder_rank;
    std::map<std::string, std::size_t> seen;
    std::vector<std::pair<std::size_t, std::size_t>> key(files);
    // Walks the files largest first and not in plan order, so both a file's place in its folder
    // and the folder's first appearance are taken from the sorted list.
    for (const std::size_t i : by_size) {
      const std::string target(plan[i].target.view());
      const std::string folder = target.substr(0, target.rfind('/'));
      // The argument is evaluated before the insertion, so the first folder gets rank 0, the next
      // 1, and so on. For a folder already present try_emplace changes nothing, and it keeps its
      // first rank.
      folder_rank.try_emplace(folder, folder_rank.size());
      // The place comes first in the pair and so outweighs the folder: all first files go before
      // any second file. No two files share a pair, since the place goes up with each file of a
      // folder.
      key[i] = {seen[folder]++, folder_rank[folder]};
    }
    std::vector<std::size_t> expected = by_size;
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    EXPECT_EQ(sync_dispatch_order(plan), expected) << files << " files";
  }
}

TEST(SyncDriverTables, LogThinning) {
  // Plays a phase in which files finish one by one with the same outcome, and collects the counts
  // at which a line would be logged.
  const auto logged = [](SyncOutcomeKind kind, std::uint64_t total) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 1; i <= total; ++i) {
      if (logs_finished_file(kind, i, total)) out.push_back(i);
    }
    return out;
  };
  // Reused files log at each hundredth and downloads at each twenty-fifth, plus the last file of
  // the phase, so a short phase still logs once: 99 reused files give just 99. With 50 downloads
  // the last file is also a multiple of 25 and appears once. Kept seeds are not thinned.
  EXPECT_EQ(logged(SyncOutcomeKind::ReusedTracked, 250), (std::vector<std::uint64_t>{100, 200, 250}));
  EXPECT_EQ(logged(SyncOutcomeKind::ReusedUntracked, 99), (std::vector<std::uint64_t>{99}));
  EXPECT_EQ(logged(SyncOutcomeKind::Downloaded, 30), (std::vector<std::uint64_t>{25, 30}));
  EXPECT_EQ(logged(SyncOutcomeKind::Downloaded, 50), (std::vector<std::uint64_t>{25, 50}));
  EXPECT_EQ(logged(SyncOutcomeKind::SeedKept, 3), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(SyncDriverTables, TransferSpeed) {
  // Units are steps of 1024: 3145728 bytes in 2 s is 1572864 a second, or 1.5 MB/s. The unit is
  // chosen before rounding, so 1048575 bytes, one short of a MB, shows as 1024.0 KB/s. A duration
  // of zero counts as 1 ms: 1024 bytes then make 1024000 a second, or 1000.0 KB/s. No bytes give
  // no text.
  const std::tuple<std::uint64_t, double, std::optional<std::string>> rows[] = {
      {0, 1.0, std::nullopt},     {3145728, 2.0, "1.5 MB/s"},    {512000, 1.0, "500.0 KB/s"},
      {1048576, 1.0, "1.0 MB/s"}, {1048575, 1.0, "1024.0 KB/s"}, {1024, 0.0, "1000.0 KB/s"},  // at least 1 ms
  };
  for (const auto& [bytes, seconds, text] : rows) {
    EXPECT_EQ(format_transfer_speed(bytes, std::chrono::duration<double>(seconds)), text) << bytes;
  }
}

// Only the sizes are filled in; the weights and the phase percents tested below are worked out
// from these and the entries' places.
std::vector<SyncPlanEntry> plan_of_sizes(const std::vector<std::uint64_t>& sizes) {
  std::vector<SyncPlanEntry> plan(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) plan[i].size = sizes[i];
  return plan;
}

TEST(SyncDriverTables, FileWeights) {
  // A size of 0 means unknown. The mean is rounded down: for 1 and 2 it is 1.5, so the file
  // without a size weighs 1.
  const std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> rows[] = {
      {{}, {}},
      {{100, 300}, {100, 300}},
      // Without a size: the mean of the known sizes.
      {{100, 0, 300}, {100, 200, 300}},
      // No size known: the files count one each.
      {{0, 0}, {1, 1}},
      {{1, 0, 2}, {1, 1, 2}},
  };
  for (const auto& [sizes, weights] : rows) {
    EXPECT_EQ(sync_file_weights(plan_of_sizes(sizes)), weights) << fmt::format("{}", fmt::join(sizes, ","));
  }
}

// Steps on one phase of 32..94: a file finishing (its index) or the bytes a
// download of a file has received, and the percent shown after each.
struct PhaseStep {
  // When set, this file is marked finished before the percent is worked out; when empty, the step
  // is just a download moving on.
  std::optional<std::size_t> finished;
  // Read only when `received` is above zero, so its value in the other steps has no meaning.
  std::size_t running_entry = 0;
  std::uint64_t received = 0;
  int percent = 0;
};

TEST(SyncDriverTables, PhasePercents) {
  struct Row {
    const char* name;
    std::vector<std::uint64_t> sizes;
    std::vector<PhaseStep> steps;
  };
  // In the first row the weights add up to 4000. With 1500 received the percent is 32 + 62 * 1500
  // / 4000, which is 55.25 and shown as 55. When file 1 has finished and file 0 has 500 bytes,
  // 3500 of 4000 give 86. In the sizeless row both files weigh 2000: bytes received for the first
  // do not move the percent, but its finish brings it to 63.
  const Row rows[] = {
      {"by_bytes", {1000, 3000}, {{{}, 1, 1500, 55}, {{}, 1, 3000, 78}, {1, 0, 500, 86}, {0, 0, 0, 94}}},
      // A body longer than its size counts the size.
      {"capped", {1000, 1000}, {{{}, 0, 5000, 63}}},
      // An attempt that starts again does not take the percent back.
      {"retry_keeps_the_percent", {1000, 1000}, {{{}, 0, 800, 56}, {{}, 0, 100, 56}, {0, 1, 0, 63}}},
      // A file without a size counts once it has finished.
      {"sizeless", {0, 2000}, {{{}, 0, 1500, 32}, {0, 1, 0, 63}, {1, 0, 0, 94}}},
      // No size at all: the files counted.
      {"by_count", {0, 0, 0, 0}, {{0, 0, 0, 47}, {1, 0, 0, 63}, {2, 0, 0, 78}, {3, 0, 0, 94}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<SyncPlanEntry> plan = plan_of_sizes(row.sizes);
    PhaseProgress progress(plan, 32, 94);
    // Before the first step the phase already shows its start value.
    EXPECT_EQ(progress.shown(), 32);
    for (const PhaseStep& step : row.steps) {
      // The finish is recorded before the percent advances, so the file's full weight counts in
      // this step and only another file's bytes come in as running.
      if (step.finished) progress.finished(*step.finished);
      const std::uint64_t running = step.received > 0 ? progress.running_weight(step.running_entry, step.received) : 0;
      // `advance` takes the weight of the downloads under way at this moment, not an increase
      // since the last call. The percent it returns must also be the one `shown` reports
      // afterwards.
      EXPECT_EQ(progress.advance(running), step.percent);
      EXPECT_EQ(progress.shown(), step.percent);
    }
  }
}

TEST(SyncDriverTables, TransferRateOverItsWindow) {
  using Clock = TransferRate::Clock;
  // Times are passed in, so the test moves the clock by hand and needs no waiting.
  const Clock::time_point t0{};
  TransferRate rate(2s);
  // The second argument is the total received so far. A first sample has nothing to be compared
  // with, so there is no rate yet.
  EXPECT_EQ(rate.at(t0, 0), std::nullopt);
  EXPECT_EQ(rate.at(t0 + 1s, 512000), "500.0 KB/s");
  EXPECT_EQ(rate.at(t0 + 2s, 1024000), "500.0 KB/s");
  // Past the window the older bytes no longer count: 2 MiB in the last 2 s.
  EXPECT_EQ(rate.at(t0 + 3s, 2609152), "1.0 MB/s");
  // The window now starts at the sample of second 2: 2609152 - 1024000 is 1585152 bytes over 2 s,
  // or 792576 a second, which is 774.0 KB/s.
  EXPECT_EQ(rate.at(t0 + 4s, 2609152), "774.0 KB/s");
  // Nothing came in the window.
  EXPECT_EQ(rate.at(t0 + 6s, 2609152), std::nullopt);
}

TEST(SyncDriverTables, EmptyPlanLogsOneLine) {
  LogCapture log;
  auto client = net::HttpClient::create("t");
  // Counts progress reports, to show that an empty plan sends none to the launcher.
  struct NoReports final : core::Reporter {
    int count = 0;
    void progress(model::LauncherProgress) override { ++count; }
    void game_state(bool) override {}
  } reporter;
  // The empty plan still succeeds and logs its closing line. That line is compared whole, duration
  // included, so this path has to end within a hundredth of a second.
  auto result = download_manifest_files(*client, reporter, "profile-sync", {}, 32, 94);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->downloaded + result->reused, 0u);
  EXPECT_EQ(reporter.count, 0);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"[launcher.service] download_manifest_files phase=profile-sync total=0 "
                                      "duration=0.00s"}));
}

TEST(OptionalModsTables, QueryAndUrl) {
  // Form encoding, not plain percent encoding: a space becomes `+`, the characters `*-._` stay,
  // and `~` is escaped. The Cyrillic letter is escaped byte by byte from its UTF-8 form, D0 B6.
  EXPECT_EQ(form_urlencode({{"profile", "My Server"}, {"server", "a&b=c/ж*-._~"}}),
            "profile=My+Server&server=a%26b%3Dc%2F%D0%B6*-._%7E");
  struct Row {
    const char* url;
    const char* name;
    std::optional<std::string> server;
    const char* request;
  };
  // A server of blanks counts as none, but a name or server with other text keeps its outer
  // spaces, which become `+`. The address itself is trimmed. An existing query is continued with
  // `&`, except that a bare `?` needs none, and a fragment stays at the end, after the query.
  const Row rows[] = {
      {"https://api.example/mods", "Main", std::nullopt, "https://api.example/mods?profile=Main"},
      {"https://api.example/mods", "Main", std::string("  "), "https://api.example/mods?profile=Main"},
      {"https://api.example/mods", " Main ", std::string(" hub "),
       "https://api.example/mods?profile=+Main+&server=+hub+"},
      {"https://api.example/mods?x=1", "A B", std::nullopt, "https://api.example/mods?x=1&profile=A+B"},
      {"https://api.example/mods?", "A", std::nullopt, "https://api.example/mods?profile=A"},
      {"  https://api.example/mods#top ", "A", std::nullopt, "https://api.example/mods?profile=A#top"},
  };
  for (const Row& row : rows) {
    model::ServerProfile profile;
    profile.name = row.name;
    profile.server_name = row.server;
    auto url = optional_mods_request_url(row.url, profile);
    ASSERT_TRUE(url) << row.url;
    EXPECT_EQ(*url, row.request);
  }
  model::ServerProfile profile;
  // The message shows the address trimmed, without the blanks around it.
  auto bad = optional_mods_request_url(" ftp//nope ", profile);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid optional mods url: ftp//nope");
}

TEST(OptionalModsTables, ProfileFilter) {
  // A missing list and an empty one both mean that the mod is for all profiles. The other rows
  // differ in case and outer spaces from the names they should match.
  auto mods = json::from_value<std::vector<model::OptionalMod>>(parsed_json(R"([
    {"id":"all","title":"t","files":[]},
    {"id":"empty","title":"t","profiles":[],"files":[]},
    {"id":"name","title":"t","profiles":["  my server "],"files":[]},
    {"id":"server","title":"t","profiles":["HUB"],"files":[]},
    {"id":"blank","title":"t","profiles":["  "],"files":[]},
    {"id":"other","title":"t","profiles":["other"],"files":[]}
  ])"));
  ASSERT_TRUE(mods);
  const auto ids = [&](std::optional<std::string> server) {
    model::ServerProfile profile;
    profile.name = "My Server";
    profile.server_name = std::move(server);
    std::vector<std::string> out;
    for (const auto& mod : filter_optional_mods_for_profile(*mods, profile)) out.push_back(mod.id);
    return out;
  };
  // Without a server just the profile's name, `My Server`, is compared, ignoring case and outer
  // spaces; the entry of blanks does not match a server that is absent.
  EXPECT_EQ(ids(std::nullopt), (std::vector<std::string>{"all", "empty", "name"}));
  EXPECT_EQ(ids(std::string(" Hub ")), (std::vector<std::string>{"all", "empty", "name", "server"}));
  // A server of blanks is present and trims to an empty text, as the blank entry does, so here the
  // two match.
  EXPECT_EQ(ids(std::string("   ")), (std::vector<std::string>{"all", "empty", "name", "blank"}));
}

TEST(OptionalModsTables, SelectedIds) {
  // Ids are trimmed and lower-cased before empty ones and repeats are dropped: " Zeta" and "zeta"
  // become one. The result is sorted, so the order of selection does not matter.
  EXPECT_EQ(normalize_selected_ids({" Zeta", "zeta", "", "Alpha "}), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(normalize_selected_ids({" Foo", "foo", "", "bar"}), (std::vector<std::string>{"bar", "foo"}));
  model::OptionalMod mod;
  mod.id = "ZETA ";
  // The mod's own id is trimmed and lower-cased for the comparison, while the selected ids are
  // passed here already in that form. Characters inside the id count, so `ze-ta` is another mod.
  EXPECT_TRUE(optional_mods_selected_match(mod, {"zeta"}));
  mod.id = "ze-ta";
  EXPECT_FALSE(optional_mods_selected_match(mod, {"zeta"}));
}

TEST(OptionalModsTables, SelectionFile) {
  LogCapture log;
  model::ServerProfile profile;
  profile.name = "Main";
  // No file has been saved yet, and that reads as an empty selection.
  EXPECT_TRUE(load_optional_mods_selection(profile).empty());
  ASSERT_TRUE(save_optional_mods_selection(profile, {"B", " b ", "a"}));
  // The list comes back as it was saved, repeats and spaces included: saving does not normalise
  // ids, so a caller that needs clean ones has to call normalize_selected_ids.
  EXPECT_EQ(load_optional_mods_selection(profile), (std::vector<std::string>{"B", " b ", "a"}));
  // Saving an empty selection writes `[]` and does not delete the file. The profile name `Main`
  // appears in the file name in lower case.
  ASSERT_TRUE(save_optional_mods_selection(profile, {}));
  EXPECT_EQ(tessary::testing::read_file(log.config_dir() / "optional_mods_main.json"), "[]");
  tessary::testing::write_file(log.config_dir() / "optional_mods_main.json", "{not json");
  // Broken JSON is treated like a missing file, so the caller gets no error to handle.
  EXPECT_TRUE(load_optional_mods_selection(profile).empty());
}

TEST(AgentJarTables, StaleNames) {
  // Both the start `authlib-injector` and the ending `.jar` are compared by exact case. Having
  // both is not enough to be stale: the 1.2.5-alpha-1 name has them and is kept.
  const std::pair<const char*, bool> rows[] = {
      {"authlib-injector-1.2.4.jar", true},  {"authlib-injector.jar", true},
      {"Authlib-Injector-old.jar", false},   {"authlib-injector-1.2.4.JAR", false},
      {"authlib-injector-notes.txt", false}, {"authlib-injector-1.2.5-alpha-1.jar", false},
  };
  for (const auto& [name, stale] : rows) EXPECT_EQ(is_stale_agent_name(name), stale) << name;
}

TEST(SyncStateTables, AppliedAt) {
  using namespace std::chrono;
  const sys_days day = year{2025} / March / 1;
  const auto base = day + 12h + 3min + 4s;
  // The fraction takes no digits, or three, six or nine, the fewest that hold the value exactly:
  // 120 microseconds need six. The last row is half a second before the epoch; the seconds have to
  // be rounded down and not toward zero, or it would fall into 1970.
  const std::pair<system_clock::time_point, const char*> rows[] = {
      {time_point_cast<system_clock::duration>(base), "2025-03-01T12:03:04+00:00"},
      {time_point_cast<system_clock::duration>(base + 5ms), "2025-03-01T12:03:04.005+00:00"},
      {time_point_cast<system_clock::duration>(base + 120us), "2025-03-01T12:03:04.000120+00:00"},
      {time_point_cast<system_clock::duration>(base + 7ns), "2025-03-01T12:03:04.000000007+00:00"},
      {time_point_cast<system_clock::duration>(sys_days(year{1969} / December / 31) + 23h + 59min + 59s + 500ms),
       "1969-12-31T23:59:59.500+00:00"},
  };
  for (const auto& [time, text] : rows) EXPECT_EQ(format_rfc3339_utc(time), text);
}

namespace {

// Hash "00" and size 1 mark a record as an old one. The state tests give most plan entries another
// hash, so a result shows whether it came from the record or from the plan.
model::TrackedProfileFile tracked_file(std::string scope, std::string path, std::string source,
                                       model::SyncMode mode = model::SyncMode::Managed) {
  return model::TrackedProfileFile{std::move(scope), std::nullopt, mode, std::move(path), "00", 1, std::move(source)};
}

// Takes a manifest payload through parsing and compiling, as a policy must be compiled before it
// can be merged. The check is an EXPECT because gtest's ASSERT can only be used in functions that
// return void.
PolicySource source_of(std::string name, SyncScope scope, std::string_view payload_json) {
  const DirectoryPolicy read = parse_directory_policy(parsed_json(payload_json), false, {});
  auto compiled = compile_directory_policy(read);
  EXPECT_TRUE(compiled.has_value());
  return PolicySource{std::move(name), std::move(*compiled), read.root, scope};
}

}  // namespace

TEST(SyncCleanupTables, Rows) {
  LogCapture log;
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path game = dir / "game";
  struct Row {
    model::TrackedProfileFile record;
    bool on_disk;
    bool expected;
    bool removed;     // in the removed keys
    // Compared only for rows that put a file on disk; for the others its value is not looked at.
    bool file_stays;  // the file is still there afterwards
    std::string line;
  };
  // A record that is still expected, preserved or a seed keeps both its file and its key. Of the
  // rest, the assembly record is deleted outright, while a game record needs a policy that manages
  // its folder: `mods` has one, `other` does not. `removed` means that the new state forgets the
  // record, which also happens when the file is already missing or the path leads outside.
  std::vector<Row> rows = {
      {tracked_file("assembly", "keep/still.txt", "base-assembly"), true, true, false, true,
       "sync cleanup skip_delete reason=still_expected scope=assembly path=keep/still.txt source=base-assembly "
       "mode=managed"},
      {tracked_file("game", "config/protected.cfg", "base-game"), true, false, false, true,
       "skip_delete reason=preserve scope=game path=config/protected.cfg"},
      {tracked_file("game", "saves/seed.dat", "base-game", model::SyncMode::Seed), true, false, false, true,
       "skip_delete reason=seed scope=game path=saves/seed.dat source=base-game mode=seed"},
      {tracked_file("game", "mods/a/b/c.jar", "optional-mod:x"), true, false, true, false,
       "sync cleanup delete reason=tracked_missing_from_manifest scope=game path=mods/a/b/c.jar source=optional-mod:x "
       "mode=managed cleanup=managed_policy target="},
      {tracked_file("assembly", "old/gone.txt", "base-assembly"), true, false, true, false, "cleanup=tracked_assembly"},
      {tracked_file("game", "other/base.txt", "base-game"), true, false, false, true,
       "skip_delete reason=cleanup_disallowed scope=game path=other/base.txt source=base-game"},
      {tracked_file("assembly", "lost.txt", "base-assembly"), false, false, true, false,
       "sync cleanup drop-state reason=missing_on_disk scope=assembly path=lost.txt source=base-assembly"},
      {tracked_file("assembly", "../outside.txt", "base-assembly"), false, false, true, true, ""},
      {tracked_file("assembly", "C:/evil.txt", "base-assembly"), false, false, true, true, ""},
  };
  // Lies beside the data folder, exactly where `../outside.txt` leads from there, so following
  // that path would delete a real file.
  tessary::testing::write_file(dir / "outside.txt", "outside");
  // No record names this file. It keeps `mods` from becoming empty once the tracked jar under
  // `mods/a/b` is deleted.
  tessary::testing::write_file(game / "mods/keep-me.txt", "x");
  TrackedFilesMap tracked;
  TrackedKeySet expected;
  for (const Row& row : rows) {
    const SyncScope scope = *sync_scope_named(row.record.scope);
    const fs::path folder = scope == SyncScope::Game ? game : data;
    if (row.on_disk) tessary::testing::write_file(folder / row.record.normalized_path, "content");
    TrackedFileKey key{scope, row.record.normalized_path};
    tracked.emplace(key, row.record);
    if (row.expected) expected.insert(key);
  }
  // The three sources together decide for both scopes; the preserve rule for config/protected.cfg
  // comes from the base-game payload.
  auto sources = std::vector<PolicySource>{
      source_of("base-assembly", SyncScope::Assembly, "{}"),
      source_of("base-game", SyncScope::Game, R"({"directory_policy":{"preserve":["config/protected.cfg"]}})"),
      *optional_mods_policy()};
  auto merged = merge_root_policies(sources);
  ASSERT_TRUE(merged);
  auto removed = cleanup_tracked_files(tracked, expected, *merged, data, game);
  ASSERT_TRUE(removed) << removed.error().chain();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record.normalized_path);
    const SyncScope scope = *sync_scope_named(row.record.scope);
    EXPECT_EQ(removed->contains(TrackedFileKey{scope, row.record.normalized_path}), row.removed);
    if (row.on_disk) {
      EXPECT_EQ(fs::exists((scope == SyncScope::Game ? game : data) / row.record.normalized_path), row.file_stays);
    }
    // Exactly one log line may hold the text, so a row's fragment must not fit another row:
    // `cleanup=tracked_assembly` works because a single assembly file is deleted. An empty text
    // skips the check.
    if (!row.line.empty()) {
      EXPECT_EQ(log.lines_with(row.line).size(), 1u);
    }
  }
  // The hostile records touched nothing; the climb stopped at a folder that still holds a file.
  EXPECT_EQ(tessary::testing::read_file(dir / "outside.txt"), "outside");
  EXPECT_FALSE(fs::exists(game / "mods/a"));
  EXPECT_TRUE(fs::exists(game / "mods/keep-me.txt"));
  EXPECT_FALSE(fs::exists(data / "old"));
  EXPECT_TRUE(fs::exists(data));
}

TEST(SyncCleanupTables, EmptyFoldersClimbToTheScopeFolder) {
  TempDir dir;
  tessary::testing::write_file(dir / "scope/mods/a/b/c.jar", "x");
  // The file is deleted first, since remove_empty_folders is given a folder and removes only empty
  // ones.
  fs::remove(dir / "scope/mods/a/b/c.jar");
  // Removes b, then a, then mods, and stops at the scope folder although that is empty by now as
  // well.
  remove_empty_folders(dir / "scope/mods/a/b", dir / "scope");
  EXPECT_FALSE(fs::exists(dir / "scope/mods"));
  EXPECT_TRUE(fs::exists(dir / "scope"));
  fs::create_directories(dir / "elsewhere/x");
  // The start does not lie under the scope folder, so nothing is removed even though x is empty.
  remove_empty_folders(dir / "elsewhere/x", dir / "scope");
  EXPECT_TRUE(fs::exists(dir / "elsewhere/x"));
}

// The state laid out ahead writes what the state built after the sync
// writes, whatever became of each entry: a record kept in place of its entry
// that sorts elsewhere (a hand-edited scope), a seed kept without a record, an
// entry without an outcome, a path that normalising changes, records removed.
TEST(SyncStateTables, NewStateLaidOutAheadIsTheStateBuilt) {
  TrackedFilesMap tracked;
  // The key says Game but the record's text is " game" with a leading space. The state writes the
  // record's text, and a space sorts before letters, so this file moves to the front of the list.
  tracked.emplace(TrackedFileKey{SyncScope::Game, "z/seed.txt"},
                  tracked_file(" game", "z/seed.txt", "base-game", model::SyncMode::Seed));
  tracked.emplace(TrackedFileKey{SyncScope::Game, "kept.txt"}, tracked_file("game", "kept.txt", "base-game"));
  tracked.emplace(TrackedFileKey{SyncScope::Assembly, "old"}, tracked_file("assembly", "old", "base-assembly"));
  tracked.emplace(TrackedFileKey{SyncScope::Assembly, "gone"}, tracked_file("assembly", "gone", "base-assembly"));
  // Hash "ff" against the records' "00" shows in the result which side a file was written from.
  const auto entry = [](std::string path, SyncScope scope, model::SyncMode mode = model::SyncMode::Managed) {
    SyncPlanEntry e;
    e.normalized_path = std::move(path);
    e.scope = scope;
    e.mode = mode;
    e.sha256 = "ff";
    e.size = 9;
    e.source = "base-assembly";
    e.root = "root";
    return e;
  };
  const std::vector<SyncPlanEntry> plan = {
      entry("z/seed.txt", SyncScope::Game, model::SyncMode::Seed), entry("new-seed", SyncScope::Game, model::SyncMode::Seed),
      entry("kept.txt", SyncScope::Game), entry("b//c.txt", SyncScope::Assembly), entry("a.txt", SyncScope::Assembly)};
  // The numbers are places in the plan, in order of finishing. Place 2, kept.txt, has no outcome,
  // so its old record stands. Place 1 is a seed kept without a record, so nothing is written for
  // it.
  const std::vector<PlacedFile> outcomes = {{4, SyncOutcomeKind::Downloaded},
                                             {0, SyncOutcomeKind::SeedKept},
                                             {1, SyncOutcomeKind::SeedKept},
                                             {3, SyncOutcomeKind::ReusedUntracked}};
  const TrackedKeySet removed = {TrackedFileKey{SyncScope::Assembly, "gone"}};
  TempDir dir;
  NewStateLayout layout(tracked, plan);
  // The plan's keys are its normalized paths.
  EXPECT_EQ(layout.plan_keys().size(), plan.size());
  // The plan spells this path `b//c.txt`; the key is the normalised form, and the raw spelling
  // must not be found.
  EXPECT_TRUE(layout.plan_keys().contains(TrackedKeyView{SyncScope::Assembly, "b/c.txt"}));
  EXPECT_FALSE(layout.plan_keys().contains(TrackedKeyView{SyncScope::Assembly, "b//c.txt"}));
  // The records `old` and `gone` are not in the plan.
  EXPECT_FALSE(layout.plan_names_every_record());
  const auto written = layout.save(dir / "laid/profile-state.json", outcomes, removed, "3", "4", {"m"});
  ASSERT_TRUE(written) << written.error().chain();
  const std::string laid = tessary::testing::read_file(dir / "laid/profile-state.json");

  model::ProfileSyncState built = build_profile_sync_state(tracked, plan, outcomes, removed, "3", "4", {"m"});
  // The two ways of writing stamp their own times. Taking over the time from the first file leaves
  // any other difference to show up in the byte comparison.
  built.applied_at = model::deserialize_profile_sync_state_from_slice(laid)->applied_at;
  ASSERT_TRUE(save_profile_state(dir / "built/profile-state.json", built));
  EXPECT_EQ(laid, tessary::testing::read_file(dir / "built/profile-state.json"));
  std::vector<std::string> files;
  for (const auto& f : built.files) files.push_back(fmt::format("{}:{}:{}", f.scope, f.normalized_path, f.sha256));
  // `old` stays, since it is neither in the plan nor in the removed set, while `gone` is dropped.
  // The order follows the written scope and then the path.
  EXPECT_EQ(files, (std::vector<std::string>{" game:z/seed.txt:00", "assembly:a.txt:ff", "assembly:b/c.txt:ff",
                                             "assembly:old:00", "game:kept.txt:00"}));
  EXPECT_EQ(*written, files.size());
}

// A plan that names every record (a no-op): the layout makes no set of the
// plan's keys, its cleanup writes the lines the full cleanup writes with every
// key expected, in the same order, and removes nothing; the state written is
// the state built.
TEST(SyncStateTables, PlanNamingEveryRecordNeedsNoKeys) {
  TrackedFilesMap tracked;
  std::vector<SyncPlanEntry> plan;
  TrackedKeySet expected;
  for (const auto& [scope, path] : std::vector<std::pair<SyncScope, std::string>>{
           {SyncScope::Game, "mods/a.jar"}, {SyncScope::Assembly, "b//c.txt"}, {SyncScope::Assembly, "a.txt"}}) {
    // The record's key holds the normalised path while the plan entry below keeps the raw one. The
    // layout has to normalise `b//c.txt` itself to see that the plan names this record.
    const std::string normal = normalize_relative_path(path);
    tracked.emplace(TrackedFileKey{scope, normal},
                    tracked_file(std::string(sync_scope_text(scope)), normal, "base-assembly"));
    expected.insert(TrackedFileKey{scope, normal});
    SyncPlanEntry e;
    e.normalized_path = path;
    e.scope = scope;
    e.sha256 = "00";
    e.size = 1;
    e.source = "base-assembly";
    plan.push_back(std::move(e));
  }
  NewStateLayout layout(tracked, plan);
  EXPECT_TRUE(layout.plan_names_every_record());
  EXPECT_TRUE(layout.plan_keys().empty());

  TempDir dir;
  std::vector<std::string> kept;
  std::vector<std::string> cleaned;
  {
    // Each pass has its own capture in its own block, so neither list can pick up lines of the
    // other.
    LogCapture log;
    keep_expected_tracked_files(tracked);
    kept = log.lines_with("sync cleanup ");
  }
  {
    LogCapture log;
    const auto merged = merge_root_policies({source_of("base-assembly", SyncScope::Assembly, "{}")});
    ASSERT_TRUE(merged);
    // No files were created under these folders, yet nothing is dropped as missing: being expected
    // is decided before the disk is looked at.
    const auto removed = cleanup_tracked_files(tracked, expected, *merged, dir / "data", dir / "game");
    ASSERT_TRUE(removed) << removed.error().chain();
    EXPECT_TRUE(removed->empty());
    cleaned = log.lines_with("sync cleanup ");
  }
  // One line for each record; without this check, two empty lists would also compare equal below.
  EXPECT_EQ(kept.size(), tracked.size());
  EXPECT_EQ(kept, cleaned);

  // Place 1, `b//c.txt`, has no outcome, so its record has to carry over for the count of three at
  // the end to hold.
  const std::vector<PlacedFile> outcomes = {{0, SyncOutcomeKind::ReusedTracked},
                                             {2, SyncOutcomeKind::ReusedTracked}};
  const auto written = layout.save(dir / "laid/profile-state.json", outcomes, {}, "1", "2", {});
  ASSERT_TRUE(written) << written.error().chain();
  const std::string laid = tessary::testing::read_file(dir / "laid/profile-state.json");
  model::ProfileSyncState built = build_profile_sync_state(tracked, plan, outcomes, {}, "1", "2", {});
  built.applied_at = model::deserialize_profile_sync_state_from_slice(laid)->applied_at;
  ASSERT_TRUE(save_profile_state(dir / "built/profile-state.json", built));
  EXPECT_EQ(laid, tessary::testing::read_file(dir / "built/profile-state.json"));
  EXPECT_EQ(*written, tracked.size());
}

TEST(SyncStateTables, NewState) {
  TrackedFilesMap tracked;
  tracked.emplace(TrackedFileKey{SyncScope::Game, "mods/old.jar"}, tracked_file("game", "mods/old.jar", "base-game"));
  tracked.emplace(TrackedFileKey{SyncScope::Game, "seed.txt"},
                  tracked_file("game", "seed.txt", "base-game", model::SyncMode::Seed));
  tracked.emplace(TrackedFileKey{SyncScope::Assembly, "gone"}, tracked_file("assembly", "gone", "base-assembly"));
  // The sha1 is set to show that it goes nowhere: a tracked record has no field for it. The mode
  // is left at its default even for the seeds, so below it is the outcome SeedKept that decides.
  const auto entry = [](std::string path, SyncScope scope, std::string sha256) {
    SyncPlanEntry e;
    e.normalized_path = std::move(path);
    e.scope = scope;
    e.sha256 = std::move(sha256);
    e.sha1 = "ignored";
    e.size = 5;
    e.source = "base-assembly";
    return e;
  };
  const std::vector<SyncPlanEntry> plan = {
      entry("a.txt", SyncScope::Assembly, "aa"),       entry("b.txt", SyncScope::Assembly, "bb"),
      entry("new-seed.txt", SyncScope::Game, "nn"),    entry("seed.txt", SyncScope::Game, "ss"),
      entry("untracked.txt", SyncScope::Assembly, "uu"),
  };
  // In the order the files finished, each naming its entry by its place in the plan.
  const std::vector<PlacedFile> outcomes = {
      {1, SyncOutcomeKind::Downloaded},      {0, SyncOutcomeKind::ReusedTracked},
      {4, SyncOutcomeKind::ReusedUntracked}, {3, SyncOutcomeKind::SeedKept},
      {2, SyncOutcomeKind::SeedKept},
  };
  // The result is sorted whatever order the files finished in. seed.txt keeps its record with "00"
  // instead of the plan's "ss", new-seed.txt has no record and is left out, and mods/old.jar stays
  // because it was not removed.
  const model::ProfileSyncState state = build_profile_sync_state(
      tracked, plan, outcomes, {TrackedFileKey{SyncScope::Assembly, "gone"}}, "7", std::nullopt, {" Foo", "foo", "", "bar"});
  std::vector<std::string> files;
  for (const auto& f : state.files) files.push_back(fmt::format("{}:{}:{}", f.scope, f.normalized_path, f.sha256));
  // A file found intact is recorded whether it was tracked or not; a kept seed keeps its record, if any.
  EXPECT_EQ(files, (std::vector<std::string>{"assembly:a.txt:aa", "assembly:b.txt:bb", "assembly:untracked.txt:uu",
                                             "game:mods/old.jar:00", "game:seed.txt:00"}));
  // Unlike the selection file, the state stores the ids trimmed, in lower case, sorted and without
  // repeats.
  EXPECT_EQ(state.selected_optional_mods, (std::vector<std::string>{"bar", "foo"}));
  EXPECT_EQ(state.assembly_manifest_version, "7");
  EXPECT_FALSE(state.game_manifest_version);
  ASSERT_TRUE(state.applied_at);
  EXPECT_TRUE(state.applied_at->ends_with("+00:00"));
  EXPECT_EQ(state.schema_version, 2u);

  // Laid out before the outcomes are known and written from the plan and
  // the records where they stand, the state file holds the same bytes.
  TempDir dir;
  const fs::path copied = dir / "copied/profile-state.json";
  const fs::path taken = dir / "taken/profile-state.json";
  NewStateLayout layout(tracked, plan);
  // Takes the raw selection, as the build above did, so normalising it has to happen inside both.
  const auto written = layout.save(taken, outcomes, {TrackedFileKey{SyncScope::Assembly, "gone"}}, "7", std::nullopt,
                                   {" Foo", "foo", "", "bar"});
  ASSERT_TRUE(written) << written.error().chain();
  EXPECT_EQ(*written, state.files.size());
  model::ProfileSyncState same = state;
  // The time stamp is copied from the file just written, since the state built earlier carries its
  // own.
  same.applied_at = model::deserialize_profile_sync_state_from_slice(tessary::testing::read_file(taken))->applied_at;
  ASSERT_TRUE(save_profile_state(copied, same));
  EXPECT_EQ(tessary::testing::read_file(taken), tessary::testing::read_file(copied));
}
