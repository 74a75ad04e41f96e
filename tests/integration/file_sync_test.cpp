// The per-file sync, the parallel driver, the optional-mods request and the
// agent jar against a loopback file host with faults per path, on real files.

#include "sync/file_sync.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "base/file_hash.hpp"
#include "base/sha256.hpp"
#include "net/http_client.hpp"
#include "support/file_host.hpp"
#include "support/log_capture.hpp"
#include "support/recording_reporter.hpp"
#include "support/sample_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "sync/authlib_agent.hpp"
#include "sync/optional_mods.hpp"
#include "sync/sync_driver.hpp"

using namespace tessary;
using namespace std::chrono_literals;
using tessary::testing::FileFaults;
using tessary::testing::FileHost;
using tessary::testing::LogCapture;
using tessary::testing::RecordingReporter;
using tessary::testing::TempDir;
namespace fs = std::filesystem;

namespace {

sync::FileSyncSettings quick() {
  sync::FileSyncSettings settings;
  settings.attempt_timeout = 5s;
  settings.stall_limit = 1s;
  settings.retry_wait = 10ms;
  return settings;
}

// The driver's reports of finished files (the others come while downloads run).
std::vector<model::LauncherProgress> per_file(const std::vector<model::LauncherProgress>& reports) {
  std::vector<model::LauncherProgress> out;
  for (const auto& report : reports) {
    if (report.detail.value_or("").starts_with("Обработано ")) out.push_back(report);
  }
  return out;
}

class FileSyncTest : public ::testing::Test {
 protected:
  // An entry for `path` under the game folder, served by the host with the bytes.
  sync::SyncPlanEntry served(const std::string& path, const std::string& bytes, FileFaults faults = {}) {
    sync::SyncPlanEntry entry;
    entry.source = "base-assembly";
    entry.normalized_path = path;
    entry.target = (dir_ / path).string();
    entry.url = host_.put("/" + path, bytes, std::move(faults));
    entry.sha256 = base::sha256_hex_lower(bytes);
    entry.size = bytes.size();
    entry.managed = true;
    return entry;
  }
  Result<sync::SyncOutcome> sync_one(const sync::SyncPlanEntry& entry, const sync::FileSyncSettings& s = quick()) {
    return sync::sync_profile_file(client_, reporter_, entry, 32, s);
  }
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    if (!fs::exists(dir_.path())) return out;
    for (const auto& item : fs::recursive_directory_iterator(dir_.path())) {
      if (sync::is_download_temp_name(item.path().filename().string())) out.push_back(item.path());
    }
    return out;
  }

  LogCapture log_;
  TempDir dir_;
  FileHost host_;
  net::HttpClient client_ = std::move(*net::HttpClient::create("tessary-test"));
  RecordingReporter reporter_;
};

}  // namespace

TEST_F(FileSyncTest, DecisionRows) {
  const std::string bytes = tessary::testing::sample_bytes("a", 3000);
  struct Row {
    const char* name;
    std::optional<std::string> on_disk;  // none: missing
    model::SyncMode mode;
    bool digest;
    bool tracked;
    sync::SyncOutcomeKind kind;
    const char* line;
    std::size_t requests;
  };
  const Row rows[] = {
      {"missing", std::nullopt, model::SyncMode::Managed, true, false, sync::SyncOutcomeKind::Downloaded,
       "sync file download reason=missing mode=managed scope=assembly path=missing source=base-assembly managed=true",
       1},
      {"seed-kept", "hand edited", model::SyncMode::Seed, true, true, sync::SyncOutcomeKind::SeedKept,
       "sync file skip reason=exists mode=seed scope=assembly path=seed-kept source=base-assembly managed=true "
       "target=",
       0},
      {"seed-missing", std::nullopt, model::SyncMode::Seed, true, false, sync::SyncOutcomeKind::Downloaded,
       "sync file download reason=missing mode=seed", 1},
      {"no-digest", "old", model::SyncMode::Managed, false, false, sync::SyncOutcomeKind::Downloaded,
       "sync file download reason=metadata_missing mode=managed", 1},
      {"match-tracked", bytes, model::SyncMode::Managed, true, true, sync::SyncOutcomeKind::ReusedTracked,
       "sync file skip reason=hash_match mode=managed scope=assembly path=match-tracked source=base-assembly "
       "managed=true tracked=true",
       0},
      {"match-untracked", bytes, model::SyncMode::Managed, true, false, sync::SyncOutcomeKind::ReusedUntracked,
       "tracked=false", 0},
      {"mismatch", "other", model::SyncMode::Managed, true, true, sync::SyncOutcomeKind::Downloaded,
       "sync file overwrite reason=hash_mismatch mode=managed", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sync::SyncPlanEntry entry = served(row.name, bytes);
    entry.mode = row.mode;
    entry.tracked = row.tracked;
    if (!row.digest) entry.sha256.clear();
    if (row.on_disk) tessary::testing::write_file(entry.target.view(), *row.on_disk);
    auto outcome = sync_one(entry);
    ASSERT_TRUE(outcome) << outcome.error().chain();
    EXPECT_EQ(outcome->kind, row.kind);
    EXPECT_EQ(host_.requests_for(std::string("/") + row.name), row.requests);
    EXPECT_EQ(log_.lines_with(row.line).size(), 1u);
    const std::string expected = row.kind == sync::SyncOutcomeKind::SeedKept ? *row.on_disk : bytes;
    EXPECT_EQ(tessary::testing::read_file(entry.target.view()), expected);
    EXPECT_EQ(outcome->speed.has_value(), row.kind != sync::SyncOutcomeKind::SeedKept);
  }
  // The one unverified file is named once.
  EXPECT_EQ(log_.lines_with("sync file unverified path=no-digest").size(), 1u);
  EXPECT_TRUE(leftovers().empty());
}

// The file on disk is hashed through one open that follows no link; every
// file is hashed afresh, whatever the digest and the size of the one before
// it on the same thread.
TEST_F(FileSyncTest, WhatStandsAtTheTarget) {
  const std::string big = tessary::testing::sample_bytes("k", 200000);
  const std::string small = tessary::testing::sample_bytes("s", 10);
  struct Row {
    const char* name;
    const std::string* bytes;
    enum { Same, Other, LinkToSame, Unreadable } on_disk;
    bool sha1_only;
    sync::SyncOutcomeKind kind;
    const char* line;
  };
  const Row rows[] = {
      {"big-match", &big, Row::Same, false, sync::SyncOutcomeKind::ReusedTracked, "reason=hash_match"},
      {"small-match", &small, Row::Same, false, sync::SyncOutcomeKind::ReusedTracked, "reason=hash_match"},
      {"sha1-match", &big, Row::Same, true, sync::SyncOutcomeKind::ReusedTracked, "reason=hash_match"},
      {"sha1-mismatch", &small, Row::Other, true, sync::SyncOutcomeKind::Downloaded, "reason=hash_mismatch"},
      {"big-mismatch", &big, Row::Other, false, sync::SyncOutcomeKind::Downloaded, "reason=hash_mismatch"},
      {"small-after-big", &small, Row::Same, false, sync::SyncOutcomeKind::ReusedTracked, "reason=hash_match"},
      {"link-to-match", &small, Row::LinkToSame, false, sync::SyncOutcomeKind::Downloaded,
       "reason=hash_check_failed"},
      {"unreadable", &small, Row::Unreadable, false, sync::SyncOutcomeKind::Downloaded, "reason=hash_check_failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.on_disk == Row::Unreadable && geteuid() == 0) continue;  // root reads it anyway
    sync::SyncPlanEntry entry = served(std::string("mods/") + row.name, *row.bytes);
    entry.tracked = true;
    if (row.sha1_only) {
      entry.sha1 = base::digest_hex_lower(base::DigestKind::Sha1, *row.bytes);
      entry.sha256.clear();
    }
    const fs::path elsewhere = dir_ / "elsewhere" / row.name;
    switch (row.on_disk) {
      case Row::Same:
      case Row::Unreadable:
        tessary::testing::write_file(entry.target.view(), *row.bytes);
        break;
      case Row::Other:
        tessary::testing::write_file(entry.target.view(), *row.bytes + "x");
        break;
      case Row::LinkToSame:
        tessary::testing::write_file(elsewhere, *row.bytes);
        fs::create_directories(fs::path(entry.target.view()).parent_path());
        fs::create_symlink(elsewhere, entry.target.view());
        break;
    }
    if (row.on_disk == Row::Unreadable) fs::permissions(entry.target.view(), fs::perms::none);
    auto outcome = sync_one(entry);
    ASSERT_TRUE(outcome) << outcome.error().chain();
    EXPECT_EQ(outcome->kind, row.kind);
    EXPECT_EQ(log_.lines_with(fmt::format("{} mode=managed scope=assembly path=mods/{} ", row.line, row.name)).size(),
              1u);
    EXPECT_FALSE(fs::is_symlink(entry.target.view()));
    EXPECT_EQ(tessary::testing::read_file(entry.target.view()), *row.bytes);
    if (row.on_disk == Row::LinkToSame) {
      EXPECT_EQ(log_.lines_with("reason=hash check failed: not a regular file path=mods/link-to-match").size(), 1u);
      EXPECT_EQ(tessary::testing::read_file(elsewhere), *row.bytes);
    }
    if (row.on_disk == Row::Unreadable) {
      EXPECT_EQ(log_.lines_with("reason=hash check failed: failed to open ").size(), 1u);
    }
  }
}

TEST_F(FileSyncTest, FaultsPerPath) {
  const std::string bytes = tessary::testing::sample_bytes("b", 200000);
  struct Row {
    const char* name;
    FileFaults faults;
    bool succeeds;
    std::string reason;  // part of the last attempt's message
    std::size_t requests;
  };
  const Row rows[] = {
      {"status-404", {.status = 404}, false, "reason=http status 404 Not Found", 3},
      {"status-500", {.status = 500}, false, "reason=http status 500 Internal Server Error", 3},
      {"stall", {.stall_after = 1000, .stall_for = 3s}, false, "reason=download stalled for 1s", 3},
      {"truncated", {.truncate_after = 5000}, false, "reason=failed to read response body: ", 3},
      {"flipped", {.flip_byte = 777}, false, "finalize failed path=flipped url=", 3},
      {"lying-length", {.claimed_length = 1000000000000ULL}, false, "reason=failed to read response body: ", 3},
      {"to-file", {.redirect_to_file = true}, false, "reason=request failed", 3},
      {"fails-twice", {.fail_first = 2}, true, "", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const sync::SyncPlanEntry entry = served(row.name, bytes, row.faults);
    const std::size_t reports_before = reporter_.reports().size();
    auto outcome = sync_one(entry);
    EXPECT_EQ(outcome.has_value(), row.succeeds) << (outcome ? "" : outcome.error().chain());
    if (!outcome) {
      // The reason's own cause (curl's text) follows it in the chain.
      EXPECT_NE(outcome.error().chain().find(row.reason), std::string::npos) << outcome.error().chain();
      EXPECT_TRUE(outcome.error().message().starts_with(fmt::format(
          "{} failed path={} url={} reason=", std::string_view(row.name) == "flipped" ? "finalize" : "download",
          row.name, entry.url)));
      EXPECT_FALSE(fs::exists(entry.target.view()));
      EXPECT_EQ(
          log_.lines_with(fmt::format("manifest file failed to download reason={}", outcome.error().message())).size(),
          3u);
    } else {
      EXPECT_EQ(tessary::testing::read_file(entry.target.view()), bytes);
    }
    EXPECT_EQ(host_.requests_for(std::string("/") + row.name), row.requests);
    const auto reports = reporter_.reports();
    ASSERT_EQ(reports.size(), reports_before + 2);
    EXPECT_EQ(reports[reports_before].detail, fmt::format("Повторная попытка 2/3: {}", row.name));
    EXPECT_EQ(reports[reports_before + 1].detail, fmt::format("Повторная попытка 3/3: {}", row.name));
    EXPECT_EQ(reports[reports_before].percent, 32);
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_EQ(log_.lines_with("sha256 mismatch for flipped").size(), 3u);
}

// A FIFO at the target is never opened for its hash (that would wait for a
// writer for good): the file is downloaded over it.
TEST_F(FileSyncTest, AFifoAtTheTargetIsReplacedWithoutBeingRead) {
  const std::string bytes = tessary::testing::sample_bytes("f", 3000);
  const sync::SyncPlanEntry entry = served("mods/pipe.jar", bytes);
  fs::create_directories(fs::path(entry.target.view()).parent_path());
  ASSERT_EQ(mkfifo(entry.target.c_str(), 0600), 0);
  auto outcome = sync_one(entry);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->kind, sync::SyncOutcomeKind::Downloaded);
  EXPECT_EQ(log_.lines_with("manifest file failed to download reason=hash check failed: not a regular file "
                            "path=mods/pipe.jar")
                .size(),
            1u);
  EXPECT_EQ(log_.lines_with("sync file download reason=hash_check_failed mode=managed").size(), 1u);
  EXPECT_EQ(tessary::testing::read_file(entry.target.view()), bytes);
}

// A host that never takes the connection: each attempt gives up at the
// connect limit, as a request that failed, not as the attempt's time-out.
TEST_F(FileSyncTest, AConnectThatGivesUpIsARequestThatFailed) {
  // A loopback listener whose one-place queue is already full drops every
  // further connection attempt.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), size), 0);

  sync::SyncPlanEntry entry = served("silent.jar", "x");
  entry.url = fmt::format("http://127.0.0.1:{}/silent.jar", ntohs(address.sin_port));
  sync::FileSyncSettings settings = quick();
  settings.connect_limit = 200ms;
  auto outcome = sync_one(entry, settings);
  close(filler);
  close(listener);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().message().starts_with(
      fmt::format("download failed path=silent.jar url={} reason=request failed", entry.url)))
      << outcome.error().message();
  EXPECT_TRUE(leftovers().empty());
}

// Hashing a SHA-1 entry's download past the local limit ends the call at
// once: no further attempt.
TEST_F(FileSyncTest, ASha1DownloadIsCheckedByTheDigestStreamedWithIt) {
  const std::string bytes = tessary::testing::sample_bytes("s", 4096);
  sync::SyncPlanEntry entry = served("libraries/slow.jar", bytes);
  entry.sha256.clear();
  entry.sha1 = tessary::testing::sha1_hex(bytes);
  // The file is not read again after the download, so no local limit applies to it.
  sync::FileSyncSettings settings = quick();
  settings.local_limit = 0ms;
  auto outcome = sync_one(entry, settings);
  ASSERT_TRUE(outcome) << outcome.error().chain();
  EXPECT_EQ(outcome->kind, sync::SyncOutcomeKind::Downloaded);
  EXPECT_EQ(host_.requests_for("/libraries/slow.jar"), 1u);
  EXPECT_EQ(tessary::testing::read_file(entry.target.view()), bytes);
  EXPECT_TRUE(leftovers().empty());
  // A body with another SHA-1 is refused by the same streamed digest.
  sync::SyncPlanEntry other = served("libraries/other.jar", bytes, {.flip_byte = 10});
  other.sha256.clear();
  other.sha1 = tessary::testing::sha1_hex(bytes);
  auto refused = sync_one(other, settings);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("reason=sha1 mismatch for libraries/other.jar"), std::string::npos);
  EXPECT_FALSE(fs::exists(other.target.view()));
}

TEST_F(FileSyncTest, AMismatchKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string bytes = tessary::testing::sample_bytes("c", 5000);
  sync::SyncPlanEntry entry = served("mods/kept.jar", bytes, {.flip_byte = 0});
  tessary::testing::write_file(entry.target.view(), "the old file");
  auto outcome = sync_one(entry);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(tessary::testing::read_file(entry.target.view()), "the old file");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FileSyncTest, ASha1OnlyEntryIsCheckedAndReusedBySha1) {
  const std::string bytes = tessary::testing::sample_bytes("lib", 4096);
  sync::SyncPlanEntry entry = served("libraries/a.jar", bytes);
  entry.sha256.clear();
  entry.sha1 = tessary::testing::sha1_hex(bytes);
  auto first = sync_one(entry);
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_EQ(first->kind, sync::SyncOutcomeKind::Downloaded);
  auto again = sync_one(entry);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind, sync::SyncOutcomeKind::ReusedUntracked);
  EXPECT_EQ(host_.requests_for("/libraries/a.jar"), 1u);
  // A flipped byte fails the SHA-1 check.
  fs::remove(entry.target.view());
  host_.set_faults("/libraries/a.jar", {.flip_byte = 10});
  auto bad = sync_one(entry);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("reason=sha1 mismatch for libraries/a.jar"), std::string::npos);
}

TEST_F(FileSyncTest, AnUnverifiedFileMustHaveItsManifestSize) {
  sync::SyncPlanEntry entry = served("mods/nodigest.jar", "12345");
  entry.sha256.clear();
  entry.size = 6;
  auto outcome = sync_one(entry);
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().message().find("reason=size mismatch for mods/nodigest.jar: expected 6 bytes, got 5"),
            std::string::npos);
  entry.size = 0;
  EXPECT_TRUE(sync_one(entry));
}

TEST_F(FileSyncTest, TheDriverReportsEveryFileInItsRange) {
  std::vector<sync::SyncPlanEntry> plan;
  for (int i = 0; i < 7; ++i)
    plan.push_back(served(fmt::format("f{}", i), tessary::testing::sample_bytes(fmt::format("f{}", i), 100)));
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {quick(), 3});
  ASSERT_TRUE(result) << result.error().chain();
  EXPECT_EQ(result->downloaded, 7u);
  // Files of one size: at least the files finished, at most those and the
  // ones the three workers have running, never back, 94 with the last.
  const auto reports = per_file(reporter_.reports());
  ASSERT_EQ(reports.size(), 7u);
  for (std::uint64_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(reports[i].percent, sync::sync_progress_percent(i + 1, 7, 32, 94));
    EXPECT_LE(reports[i].percent, sync::sync_progress_percent(i + 1 + 3, 7, 32, 94));
    if (i > 0) {
      EXPECT_GE(reports[i].percent, reports[i - 1].percent);
    }
  }
  EXPECT_EQ(reports.back().percent, 94);
  EXPECT_EQ(log_.lines_with("download_manifest_files phase=profile-sync total=7 workers=3").size(), 1u);
  EXPECT_EQ(log_.lines_with("downloaded file 7/7 path=").size(), 1u);
  EXPECT_EQ(log_.lines_with("downloaded file ").size(), 1u);
  EXPECT_EQ(log_.lines_with("download_manifest_files complete phase=profile-sync total=7 downloaded=7 reused=0").size(),
            1u);
}

// The workers take the largest files first, files of one size in the plan's
// order: with one worker the files come in that order.
TEST_F(FileSyncTest, TheWorkersTakeTheLargestFilesFirst) {
  const std::pair<const char*, std::size_t> files[] = {{"a", 100}, {"b", 5000}, {"c", 300}, {"d", 5000}, {"e", 1000}};
  std::vector<sync::SyncPlanEntry> plan;
  for (const auto& [name, size] : files) plan.push_back(served(name, tessary::testing::sample_bytes(name, size)));
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {quick(), 1});
  ASSERT_TRUE(result) << result.error().chain();
  std::vector<std::string> came;
  for (const auto& report : per_file(reporter_.reports())) {
    const std::string detail = report.detail.value_or("");
    came.push_back(detail.substr(detail.rfind(' ') + 1));
  }
  EXPECT_EQ(came, (std::vector<std::string>{"b", "d", "e", "c", "a"}));
}

// The driver's lines are on record whenever it waits for the next file: the
// line of the 25th file is in launcher.log while the 26th is still coming.
TEST_F(FileSyncTest, TheDriversLinesAreOnRecordWhileItWaits) {
  std::vector<sync::SyncPlanEntry> plan;
  for (int i = 0; i < 26; ++i) {
    FileFaults faults;
    if (i == 25) faults.delay = 2s;
    plan.push_back(
        served(fmt::format("f{:02}", i), tessary::testing::sample_bytes(fmt::format("h{}", i), 100), faults));
  }
  sync::FileSyncSettings settings = quick();
  settings.stall_limit = 10s;
  auto running = std::async(std::launch::async, [&] {
    return sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {settings, 1});
  });
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (log_.lines_with("downloaded file 25/26 path=f24").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(log_.lines_with("downloaded file 25/26 path=f24").size(), 1u);
  EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
  auto result = running.get();
  ASSERT_TRUE(result) << result.error().chain();
  EXPECT_EQ(log_.lines_with("downloaded file 26/26 path=f25").size(), 1u);
}

// The workers' lines of files found in place reach launcher.log through the
// driver, each once; a file sent to the network has its worker's line on
// record before the download ends.
TEST_F(FileSyncTest, TheWorkersLinesReachTheLogAndADownloadsReasonComesFirst) {
  std::vector<sync::SyncPlanEntry> plan;
  for (int i = 0; i < 12; ++i) {
    const std::string bytes = tessary::testing::sample_bytes(fmt::format("k{}", i), 100);
    plan.push_back(served(fmt::format("kept{:02}", i), bytes));
    tessary::testing::write_file(plan.back().target.view(), bytes);
  }
  FileFaults slow;
  slow.delay = 2s;
  plan.push_back(served("slow", tessary::testing::sample_bytes("slow", 100), slow));
  sync::FileSyncSettings settings = quick();
  settings.stall_limit = 10s;
  auto running = std::async(std::launch::async, [&] {
    return sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {settings, 3});
  });
  const std::string reason = "sync file download reason=missing mode=managed scope=assembly path=slow ";
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (log_.lines_with(reason).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(log_.lines_with(reason).size(), 1u);
  EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);
  auto result = running.get();
  ASSERT_TRUE(result) << result.error().chain();
  EXPECT_EQ(result->reused, 12u);
  EXPECT_EQ(log_.lines_with("sync file skip reason=hash_match mode=managed scope=assembly path=kept").size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(log_.lines_with(fmt::format("path=kept{:02} ", i)).size(), 1u) << i;
  }
  EXPECT_EQ(log_.lines_with(reason).size(), 1u);
}

// Thousands of tiny files found in place: the workers outrun the driver,
// which then leaves them to write their own lines past a thousand waiting
// results; either way every line is in the log once.
TEST_F(FileSyncTest, EveryWorkersLineIsWrittenOnceHoweverFarTheDriverFallsBehind) {
  constexpr int kFiles = 3000;
  std::vector<sync::SyncPlanEntry> plan;
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = fmt::format("tiny {}", i);
    plan.push_back(served(fmt::format("t{:04}", i), bytes));
    tessary::testing::write_file(plan.back().target.view(), bytes);
  }
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {quick(), 16});
  ASSERT_TRUE(result) << result.error().chain();
  EXPECT_EQ(result->reused, static_cast<std::size_t>(kFiles));
  std::set<std::string> paths;
  const auto lines = log_.lines_with("sync file skip reason=hash_match mode=managed scope=assembly path=t");
  for (const std::string& line : lines) {
    const auto at = line.find("path=");
    paths.insert(line.substr(at + 5, 5));
  }
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kFiles));
}

// A driver held up (its first report does not return for a while) while
// thousands of tiny files are judged: the workers stop at a bound of waiting
// results rather than holding every result until the driver comes, go on
// once it takes them, and every file is reported and its line written once.
TEST_F(FileSyncTest, ResultsWaitingForAHeldUpDriverAreBounded) {
  constexpr int kFiles = 24000;
  std::vector<sync::SyncPlanEntry> plan;
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = fmt::format("tiny {}", i);
    plan.push_back(served(fmt::format("t{:05}", i), bytes));
    tessary::testing::write_file(plan.back().target.view(), bytes);
  }
  struct HeldReporter final : core::Reporter {
    std::promise<void> held;
    std::shared_future<void> release{std::shared_future<void>()};
    std::atomic<int> reports{0};
    void progress(model::LauncherProgress) override {
      if (reports.fetch_add(1) == 0) {
        held.set_value();
        release.wait();
      }
    }
    void game_state(bool) override {}
  } reporter;
  std::promise<void> go;
  reporter.release = go.get_future().share();
  std::future<void> held = reporter.held.get_future();
  auto phase = std::async(std::launch::async, [&] {
    return sync::download_manifest_files(client_, reporter, "profile-sync", plan, 32, 94, {quick(), 16});
  });
  held.wait();
  // The workers write their own lines once a thousand results wait; the
  // count stops below the bound (sixteen thousand) and the workers' count.
  const auto judged = [&] { return log_.lines_with("sync file skip reason=hash_match").size(); };
  std::size_t before = 0;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(50ms);
    const std::size_t now = judged();
    if (now == before && now > 0) break;
    before = now;
  }
  EXPECT_LT(judged(), 17000u);
  go.set_value();
  auto result = phase.get();
  ASSERT_TRUE(result) << result.error().chain();
  EXPECT_EQ(result->reused, static_cast<std::size_t>(kFiles));
  EXPECT_EQ(reporter.reports.load(), kFiles);
  EXPECT_EQ(judged(), static_cast<std::size_t>(kFiles));
}

struct RunningCase {
  const char* name;
  // Each file's size and whether the plan gives it; every body stops half way for a while.
  std::vector<std::pair<std::size_t, bool>> files;
  unsigned workers;
  // The percent while the halves are in.
  int percent_while_stalled;
};

class DownloadsRunning : public FileSyncTest, public ::testing::WithParamInterface<RunningCase> {};

// While downloads run and no file finishes, the card still hears from the
// phase: the percent with the bytes received (a file of known size weighs
// its size, one without a size counts once it has finished), the detail the
// phase started with, and the rate of the downloads together as the speed.
// The per-file reports follow, and no percent is below the one before it.
TEST_P(DownloadsRunning, ThePercentMovesWithTheBytesReceived) {
  const auto& c = GetParam();
  std::vector<sync::SyncPlanEntry> plan;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const auto [size, sized] = c.files[i];
    FileFaults faults;
    faults.stall_after = size / 2;
    faults.stall_for = 4s;
    plan.push_back(served(fmt::format("f{}", i), tessary::testing::sample_bytes(fmt::format("r{}", i), size), faults));
    if (!sized) plan.back().size = 0;
  }
  sync::FileSyncSettings settings = quick();
  settings.stall_limit = 30s;
  sync::DriverSettings driver{settings, c.workers};
  driver.detail = "Применяем план синхронизации: 2 файлов";
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, driver);
  ASSERT_TRUE(result) << result.error().chain();

  const auto reports = reporter_.reports();
  ASSERT_FALSE(reports.empty());
  // The reports before the first finished file are those of the running downloads.
  const auto first_file = std::find_if(reports.begin(), reports.end(), [](const auto& report) {
    return report.detail.value_or("").starts_with("Обработано ");
  });
  ASSERT_NE(first_file, reports.begin()) << "no report while the downloads ran";
  for (auto running = reports.begin(); running != first_file; ++running) {
    EXPECT_EQ(running->stage, "install");
    EXPECT_EQ(running->detail, driver.detail);
  }
  EXPECT_TRUE(std::any_of(reports.begin(), first_file,
                          [&c](const auto& report) { return report.percent == c.percent_while_stalled; }));
  // The first of them has the bytes that came in its window.
  ASSERT_TRUE(reports.front().speed.has_value());
  EXPECT_TRUE(std::regex_match(*reports.front().speed, std::regex(R"(\d+\.\d (KB|MB)/s)"))) << *reports.front().speed;
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].percent, reports[i - 1].percent) << i;
  EXPECT_EQ(per_file(reports).size(), plan.size());
  EXPECT_EQ(reports.back().percent, 94);
}

INSTANTIATE_TEST_SUITE_P(Plans, DownloadsRunning,
                         ::testing::Values(
                             // Half of the one file: 32 + 62 / 2.
                             RunningCase{"one_file", {{200000, true}}, 1, 63},
                             // Two halves of known sizes at once: half the weight.
                             RunningCase{"two_at_once", {{200000, true}, {100000, true}}, 2, 63},
                             // The file without a size weighs the mean of the known (200000) and
                             // counts nothing until it ends: 100000 of 400000.
                             RunningCase{"one_without_a_size", {{200000, true}, {150000, false}}, 2, 47}),
                         [](const auto& test) { return std::string(test.param.name); });

// A retry's report carries the percent the phase has shown, not the phase's start.
TEST_F(FileSyncTest, ARetryKeepsThePercentShown) {
  FileFaults failing;
  failing.fail_first = 1;
  std::vector<sync::SyncPlanEntry> plan{served("big", tessary::testing::sample_bytes("big", 3000)),
                                        served("small", tessary::testing::sample_bytes("small", 1000), failing)};
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {quick(), 1});
  ASSERT_TRUE(result) << result.error().chain();
  const auto reports = reporter_.reports();
  const auto retry = std::find_if(reports.begin(), reports.end(), [](const auto& report) {
    return report.detail == std::optional<std::string>("Повторная попытка 2/3: small");
  });
  ASSERT_NE(retry, reports.end());
  // 3000 of 4000 finished: 32 + 46.
  EXPECT_EQ(retry->percent, 78);
  EXPECT_EQ(reports.back().percent, 94);
}

TEST_F(FileSyncTest, TheFirstFailureCancelsTheOtherWorkersBeforeTheDriverReturns) {
  std::vector<sync::SyncPlanEntry> plan;
  for (int i = 0; i < 20; ++i) {
    FileFaults faults;
    if (i == 4) {
      faults.status = 404;
    } else if (i >= 4) {
      faults.delay = 30s;
    }
    plan.push_back(
        served(fmt::format("f{:02}", i), tessary::testing::sample_bytes(fmt::format("g{}", i), 5000), faults));
  }
  const auto started = std::chrono::steady_clock::now();
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {quick(), 8});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("download failed path=f04 url="));
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(log_.lines_with("download_manifest_files complete").empty());
  // Nothing is written once the driver has returned.
  std::this_thread::sleep_for(200ms);
  for (int i = 5; i < 20; ++i) EXPECT_FALSE(fs::exists(plan[i].target.view())) << plan[i].normalized_path;
  EXPECT_TRUE(leftovers().empty());
}

// Two downloads of one target at once (what two launchers on one game folder
// did before their lock kept them apart): each streams into a file of its own
// name, so the first to finish puts its whole, verified file in place while
// the other is still half written, and neither renames the other's file.
TEST_F(FileSyncTest, TwoDownloadsOfOneTargetAtOnceEachWriteAFileOfTheirOwn) {
  const std::string bytes = tessary::testing::sample_bytes("twice", 300000);
  const sync::SyncPlanEntry entry = served("mods/big.jar", bytes);
  const auto gates = host_.hold("/mods/big.jar", 1000);
  sync::FileSyncSettings settings = quick();
  settings.stall_limit = 60s;
  auto first = std::async(std::launch::async, [&] { return sync_one(entry, settings); });
  ASSERT_TRUE(gates->wait_held(1, 10s));
  auto second = std::async(std::launch::async, [&] { return sync_one(entry, settings); });
  ASSERT_TRUE(gates->wait_held(2, 10s));
  // Both are mid-download, each in a file of its own.
  for (int i = 0; i < 1000 && leftovers().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(leftovers().size(), 2u);
  gates->open(0);
  const auto a = first.get();
  ASSERT_TRUE(a) << a.error().chain();
  EXPECT_EQ(tessary::testing::read_file(entry.target.view()), bytes);
  EXPECT_EQ(leftovers().size(), 1u);
  gates->open(1);
  const auto b = second.get();
  ASSERT_TRUE(b) << b.error().chain();
  EXPECT_EQ(tessary::testing::read_file(entry.target.view()), bytes);
  EXPECT_TRUE(leftovers().empty());
}

// What no further attempt can mend ends the file at once, after one request
// and without a retry report: a rename the system refuses for good (a name
// longer than the file system takes, whose download still fits its
// temporary name), or a body past the limit of a file without a size.
TEST_F(FileSyncTest, WhatNoFurtherAttemptCanMendIsNotTriedAgain) {
  struct Row {
    const char* what;
    std::string path;
    std::uint64_t size_limit_without_size;
    FileFaults faults;
    std::string reason;
  };
  const Row rows[] = {
      {"a name too long",
       "mods/" + std::string(256, 'n'),
       sync::kDownloadSizeLimitWithoutSize,
       {},
       "failed to finalize "},
      {"no size, past the limit",
       "mods/endless.jar",
       65536,
       {.endless = true},
       "reason=download larger than 65536 bytes without a manifest size"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sync::SyncPlanEntry entry = served(row.path, tessary::testing::sample_bytes(row.what, 100000), row.faults);
    entry.size = 0;
    sync::FileSyncSettings settings = quick();
    settings.size_limit_without_size = row.size_limit_without_size;
    const std::size_t reports_before = reporter_.reports().size();
    auto outcome = sync_one(entry, settings);
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().chain().find(row.reason), std::string::npos) << outcome.error().chain();
    EXPECT_EQ(host_.requests_for("/" + row.path), 1u);
    EXPECT_EQ(reporter_.reports().size(), reports_before);
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_EQ(sync::download_too_large_text(sync::SyncPlanEntry{}), "download larger than 4 GiB without a manifest size");
}

// Each download writes a name of its own, so a target named as another's
// temporary file once was ("{target}.download") is a file like any other.
TEST_F(FileSyncTest, APlanWithATargetAndItsOldTemporaryNameSyncsBoth) {
  std::vector<sync::SyncPlanEntry> plan{served("mods/a.jar", "1"), served("mods/a.jar.download", "2")};
  plan[1].source = "optional-mod:x";
  auto result = sync::download_manifest_files(client_, reporter_, "profile-sync", plan, 32, 94, {quick(), 2});
  ASSERT_TRUE(result) << result.error().chain();
  EXPECT_EQ(tessary::testing::read_file(dir_ / "mods/a.jar"), "1");
  EXPECT_EQ(tessary::testing::read_file(dir_ / "mods/a.jar.download"), "2");
}

TEST_F(FileSyncTest, OptionalModsRequest) {
  model::ServerProfile profile;
  profile.name = "My Server";
  profile.server_name = " hub & co ";
  auto& server = host_.server();
  server.on("GET", "/mods", tessary::testing::ScriptedReply::json(R"({"items":[{"id":"a","title":"A","files":[]}]})"));
  auto mods = sync::fetch_optional_mods(client_, "  " + server.url("/mods?x=1") + " ", profile);
  ASSERT_TRUE(mods) << mods.error().chain();
  ASSERT_EQ(mods->size(), 1u);
  const auto request = server.requests().back();
  EXPECT_EQ(request.target, "/mods?x=1&profile=My+Server&server=+hub+%26+co+");
  EXPECT_EQ(request.header("accept"), "application/json");

  struct Row {
    const char* name;
    tessary::testing::ScriptedReply reply;
    std::string error;
  };
  const Row rows[] = {
      {"404", tessary::testing::ScriptedReply::text("x", 404),
       "optional mods request failed with status 404 Not Found"},
      {"not json", tessary::testing::ScriptedReply::text("nope"), "optional mods json parse failed"},
      {"no items", tessary::testing::ScriptedReply::json(R"({"mods":[]})"), "optional mods payload invalid"},
      {"bad mod", tessary::testing::ScriptedReply::json(R"([{"id":"a"}])"), "optional mods payload invalid"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = fmt::format("/mods-{}", &row - rows);
    server.on("GET", path, row.reply);
    auto failed = sync::fetch_optional_mods(client_, server.url(path), profile);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), row.error);
  }
  EXPECT_EQ(sync::fetch_optional_mods(client_, "not a url", profile).error().message(),
            "invalid optional mods url: not a url");
  EXPECT_TRUE(sync::fetch_optional_mods(client_, "   ", profile)->empty());
}

namespace {

std::string agent_jar_bytes() {
  return tessary::testing::read_file(tessary::testing::build_dir() / "devnet-agent" /
                                     "authlib-injector-1.2.5-alpha-1.jar");
}

}  // namespace

TEST_F(FileSyncTest, TheAgentJar) {
  const std::string jar = agent_jar_bytes();
  ASSERT_FALSE(jar.empty());
  struct Row {
    const char* name;
    std::string body;
    int status;
    std::optional<std::string> sha256;
    bool succeeds;
    std::string cause;
  };
  const Row rows[] = {
      {"good", jar, 200, base::sha256_hex_lower(jar), true, ""},
      {"good without a digest", jar, 200, std::nullopt, true, ""},
      {"not found", jar, 404, std::nullopt, false, "with status 404 Not Found"},
      {"empty", "", 204, std::nullopt, false, "is not a jar"},
      {"not a zip", "<html>hello</html>", 200, std::nullopt, false, "is not a jar"},
      {"wrong digest", jar, 200, std::string(64, '0'), false, "sha256 mismatch for"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir games;
    const std::string path = fmt::format("/agent-{}.jar", &row - rows);
    host_.server().on("GET", path, tessary::testing::ScriptedReply::bytes(row.body, row.status));
    const core::AgentJarConfig config{{host_.url(path)}, row.sha256};
    auto got = sync::ensure_authlib_injector(games.path().string(), client_, config);
    const fs::path where = games / "javaagent" / "authlib-injector-1.2.5-alpha-1.jar";
    EXPECT_EQ(got.has_value(), row.succeeds);
    if (got) {
      EXPECT_EQ(*got, where);
      EXPECT_EQ(tessary::testing::read_file(where), jar);
    } else {
      EXPECT_EQ(got.error().message(), "failed to download authlib-injector.jar");
      ASSERT_NE(got.error().cause(), nullptr);
      EXPECT_NE(got.error().cause()->message().find(row.cause), std::string::npos) << got.error().chain();
      EXPECT_FALSE(fs::exists(where));
      EXPECT_FALSE(fs::exists(games / "javaagent" / "authlib-injector-1.2.5-alpha-1.jar.download"));
    }
  }
  EXPECT_EQ(log_.lines_with("authlib-injector download unverified").size(), 4u);
}

TEST_F(FileSyncTest, TheAgentJarPresentIsKeptAndStaleOnesGoBeforeADownload) {
  TempDir games;
  const fs::path folder = games / "javaagent";
  tessary::testing::write_file(folder / "authlib-injector-1.2.5-alpha-1.jar", agent_jar_bytes());
  tessary::testing::write_file(folder / "authlib-injector-1.2.4.jar", "old");
  const core::AgentJarConfig nowhere{{tessary::testing::refused_url("/x.jar")}, std::nullopt};
  auto present = sync::ensure_authlib_injector(games.path().string(), client_, nowhere);
  ASSERT_TRUE(present);
  EXPECT_TRUE(fs::exists(folder / "authlib-injector-1.2.4.jar"));

  fs::remove(folder / "authlib-injector-1.2.5-alpha-1.jar");
  for (const char* name : {"authlib-injector.jar", "Authlib-Injector-old.jar", "authlib-injector-1.2.4.JAR",
                           "authlib-injector-notes.txt", "authlib-injector-\xff.jar"}) {
    tessary::testing::write_file(folder / name, "x");
  }
  auto missing = sync::ensure_authlib_injector(games.path().string(), client_, nowhere);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "failed to download authlib-injector.jar");
  EXPECT_FALSE(fs::exists(folder / "authlib-injector-1.2.4.jar"));
  EXPECT_FALSE(fs::exists(folder / "authlib-injector.jar"));
  EXPECT_TRUE(fs::exists(folder / "Authlib-Injector-old.jar"));
  EXPECT_TRUE(fs::exists(folder / "authlib-injector-1.2.4.JAR"));
  EXPECT_TRUE(fs::exists(folder / "authlib-injector-notes.txt"));
  // A name that is not valid UTF-8 is not the launcher's.
  EXPECT_TRUE(fs::exists(folder / "authlib-injector-\xff.jar"));

  fs::create_directories(folder / "authlib-injector-dir.jar");
  auto blocked = sync::ensure_authlib_injector(games.path().string(), client_, nowhere);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(),
            fmt::format("failed to remove stale {}", (folder / "authlib-injector-dir.jar").string()));
}

TEST_F(FileSyncTest, WhatIsNoJarAtTheAgentsPathIsReplaced) {
  const std::string jar = agent_jar_bytes();
  host_.server().on("GET", "/agent.jar", tessary::testing::ScriptedReply::bytes(jar));
  const core::AgentJarConfig config{{host_.url("/agent.jar")}, base::sha256_hex_lower(jar)};
  const std::function<void(const fs::path&)> plants[] = {
      [](const fs::path& at) { tessary::testing::write_file(at, ""); },
      [](const fs::path& at) { fs::create_directories(at); },
      [](const fs::path& at) { tessary::testing::write_file(at, "PK\x03\x04 not a whole archive"); },
  };
  for (const auto& plant : plants) {
    TempDir games;
    const fs::path where = games / "javaagent" / "authlib-injector-1.2.5-alpha-1.jar";
    plant(where);
    EXPECT_FALSE(sync::authlib_injector_path(games.path().string()));
    auto got = sync::ensure_authlib_injector(games.path().string(), client_, config);
    ASSERT_TRUE(got) << got.error().chain();
    EXPECT_EQ(tessary::testing::read_file(where), jar);
    EXPECT_EQ(sync::authlib_injector_path(games.path().string()), where);
  }
}
