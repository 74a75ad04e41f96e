// An install of 20,000 small files through the real window, as the sync
// benchmark's set of that size: some 40,000 progress reports reach the page
// as events while it goes on answering, and its store takes the latest
// report at most once per animation frame.
//
// scripts/bench-sync runs this test against its own nginx-served set
// (TESSARY_E2E_INSTALL_MANIFEST, TESSARY_E2E_INSTALL_REPORT) to compare the
// install's time through the window with the same install through the
// harness; this test itself asserts no speed.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "base/sha256.hpp"
#include "launcher_fixture.hpp"
#include "model/json_writer.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using namespace tessary::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFiles = 20'000;
constexpr std::size_t kFileSize = 1024;

// How long the page may take to answer a script while the install runs.
constexpr auto kAnswerLimit = std::chrono::seconds(2);
// The bound of the whole install.
constexpr auto kInstallLimit = std::chrono::minutes(5);

// The files of the set, as the benchmark's: folders of 1,000 files, bytes
// that differ from file to file, and its manifest.
std::string serve_many_files(FakeHttpServer& server) {
  json::Array files;
  for (std::size_t index = 0; index < kFiles; ++index) {
    const std::string rel = fmt::format("g{}/f{:06}.bin", index / 1000, index);
    std::string bytes(kFileSize, '\0');
    for (std::size_t at = 0; at < kFileSize; ++at) bytes[at] = static_cast<char>((index * 131 + at * 7) & 0xff);
    const std::string path = "/many/" + rel;
    files.push_back(json::Object{{"path", "files/" + rel},
                                 {"url", server.url(path)},
                                 {"sha256", base::sha256_hex_lower(bytes)},
                                 {"size", static_cast<std::uint64_t>(kFileSize)}});
    server.on("GET", path, ScriptedReply::bytes(std::move(bytes)));
  }
  const json::Value manifest = json::Object{{"version", "1"}, {"payload", json::Object{{"files", std::move(files)}}}};
  server.on("GET", "/many.json", ScriptedReply::json(json::to_compact(manifest)));
  return server.url("/many.json");
}

// Counts, in the page, the store's changes, the progress records it took
// and the animation frames drawn, and starts the install through the bridge.
constexpr std::string_view kStartInstall = R"(
const store = window.__TESSARY_AUTOMATION__.store;
// The page shows a launch's records only while it runs one.
store.setState({ isLaunching: true });
const watch = { changes: 0, progressChanges: 0, frames: 0, done: false, error: null, seconds: 0 };
window.__e2eInstall = watch;
let last = store.getState().progress;
const stop = store.subscribe((state) => {
  watch.changes += 1;
  if (state.progress !== last) {
    last = state.progress;
    watch.progressChanges += 1;
  }
});
const frame = () => {
  watch.frames += 1;
  if (!watch.done) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
const started = performance.now();
window.__TESSARY_BRIDGE__
  .invoke("install_assembly", { profile: { name: "many-files", manifestUrl: arguments[0] }, gameDirectory: arguments[1] })
  .catch((error) => { watch.error = String(error?.message ?? error); })
  .finally(() => {
    watch.seconds = (performance.now() - started) / 1000;
    watch.done = true;
    stop();
    store.setState({ isLaunching: false });
  });
)";

TEST_F(LauncherE2E, AnInstallOfTwentyThousandFilesKeepsThePageAnsweringAndTakesOneReportPerFrame) {
  FakeHttpServer files(FakeHttpServer::Connections::KeepAlive);
  const char* given = std::getenv("TESSARY_E2E_INSTALL_MANIFEST");
  const std::string manifest = given != nullptr ? std::string(given) : serve_many_files(files);
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().settings !== null", true));
  const fs::path games = home_ / "games";

  driver_->execute(kStartInstall, json::Array{manifest, games.string()});
  int answers = 0;
  auto slowest = std::chrono::steady_clock::duration::zero();
  const auto deadline = std::chrono::steady_clock::now() + kInstallLimit;
  json::Value done;
  while (done != json::Value(true)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the install did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = std::chrono::steady_clock::now();
    done = driver_->execute("return window.__e2eInstall.done");
    slowest = std::max(slowest, std::chrono::steady_clock::now() - asked);
    ++answers;
  }
  const json::Value watch = driver_->execute("return window.__e2eInstall");
  ASSERT_TRUE(watch.get("error")->is_null()) << json::to_compact(watch);
  const auto number = [&](const char* name) { return watch.get(name)->as_f64().value_or(-1); };
  std::size_t placed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(games)) placed += entry.is_regular_file() ? 1 : 0;
  EXPECT_GE(placed, kFiles);

  // The page answered all along, each time within the limit.
  EXPECT_GE(answers, 3) << json::to_compact(watch);
  EXPECT_LT(slowest, kAnswerLimit) << std::chrono::duration<double>(slowest).count() << " s";
  // Reports came as events, and the store took at most one an animation
  // frame or, where WebKit draws no frames (under Xvfb it draws one only
  // when something asks for it), one at each of the page's 250 ms ticks; one
  // more may come between the last report and the install's answer.
  // The ticks run on their own clock: a stretch of s seconds holds up to
  // ceil(s / 0.25) + 1 of them.
  const double turns = number("frames") + std::ceil(number("seconds") / 0.25) + 1;
  EXPECT_GE(number("progressChanges"), 2) << json::to_compact(watch);
  EXPECT_LE(number("progressChanges"), turns + 2) << json::to_compact(watch);
  // Besides the progress record the store takes the debug lines, as often;
  // a few changes of its own (the news, the assemblies) may come besides.
  EXPECT_LE(number("changes"), 2 * turns + 10) << json::to_compact(watch);

  if (const char* report = std::getenv("TESSARY_E2E_INSTALL_REPORT")) {
    std::ofstream(report) << fmt::format("{:.3f}\n", number("seconds"));
  }
  std::cout << "install through the window: " << json::to_compact(watch) << ", " << answers
            << " answers, slowest " << std::chrono::duration<double>(slowest).count() << " s\n";
}

}  // namespace
