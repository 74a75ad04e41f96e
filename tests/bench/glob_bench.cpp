// Our glob matcher against the C library's fnmatch(3) (flags 0, so "*" also
// crosses "/", as ours does), side by side in one run: 50,000 assembly paths
// against 20 directory-policy patterns, and one hostile pattern.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sync/glob_pattern.hpp"

namespace {

// Patterns as the manifests' policies give them after expansion. None uses
// braces, which fnmatch does not know; "**" is a plain "*" to it.
const std::vector<std::string> kPatterns = {
    "mods",
    "mods/**",
    "config",
    "config/**",
    "config/*.txt",
    "options.txt",
    "options.txt/**",
    "saves/**",
    "**/*.cfg",
    "resourcepacks/*.zip",
    "shaderpacks/**",
    "libraries/org/lwjgl/**",
    "versions/*/client.jar",
    "assets/log_configs/*",
    "mods/*-fabric-*.jar",
    "config/[a-m]*.toml",
    "*.log",
    "natives/?"
    "?/*.so",
    "journeymap/**",
    "assets/objects/?[0-9a-f]/*",
};

// 50,000 deterministic paths of the kinds an assembly holds.
const std::vector<std::string>& paths() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    out.reserve(50'000);
    std::uint64_t seed = 7;
    auto next = [&seed] {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return seed >> 33;
    };
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 50'000; ++i) {
      std::string hash;
      for (int k = 0; k < 12; ++k) hash.push_back(kHex[next() % 16]);
      switch (i % 8) {
        case 0:
          out.push_back("mods/mod-" + std::to_string(i) + "-fabric-1.20.1.jar");
          break;
        case 1:
          out.push_back("config/sub" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".toml");
          break;
        case 2:
          out.push_back("libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-" + std::to_string(i) + ".jar");
          break;
        case 3:
          out.push_back("assets/objects/" + hash.substr(0, 2) + "/" + hash);
          break;
        case 4:
          out.push_back("versions/1.20." + std::to_string(i % 5) + "/client.jar");
          break;
        case 5:
          out.push_back("resourcepacks/pack-" + hash + ".zip");
          break;
        case 6:
          out.push_back("saves/world" + std::to_string(i % 9) + "/region/r." + std::to_string(i) + ".mca");
          break;
        default:
          out.push_back("config/" + hash + ".cfg");
          break;
      }
    }
    return out;
  }();
  return list;
}

std::vector<tessary::sync::GlobPattern> compiled(const std::vector<std::string>& patterns) {
  std::vector<tessary::sync::GlobPattern> out;
  for (const std::string& p : patterns) out.push_back(tessary::sync::GlobPattern::compile(p).value());
  return out;
}

// Every pattern against every path: 1,000,000 tests per iteration.
void BM_EachPatternOurs(benchmark::State& state) {
  const auto globs = compiled(kPatterns);
  std::int64_t hits = 0;
  for (auto _ : state) {
    for (const std::string& path : paths()) {
      for (const auto& glob : globs) hits += glob.matches(path) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths().size() * kPatterns.size()));
}
BENCHMARK(BM_EachPatternOurs)->Unit(benchmark::kMillisecond);

void BM_EachPatternFnmatch(benchmark::State& state) {
  std::int64_t hits = 0;
  for (auto _ : state) {
    for (const std::string& path : paths()) {
      for (const std::string& pattern : kPatterns) hits += fnmatch(pattern.c_str(), path.c_str(), 0) == 0 ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths().size() * kPatterns.size()));
}
BENCHMARK(BM_EachPatternFnmatch)->Unit(benchmark::kMillisecond);

// The set as the sync uses it: stops at the first pattern that matches.
void BM_SetOurs(benchmark::State& state) {
  const tessary::sync::GlobSet set(compiled(kPatterns));
  std::int64_t hits = 0;
  for (auto _ : state) {
    for (const std::string& path : paths()) hits += set.matches(path) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths().size()));
}
BENCHMARK(BM_SetOurs)->Unit(benchmark::kMillisecond);

void BM_CompileOurs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compiled(kPatterns));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPatterns.size()));
}
BENCHMARK(BM_CompileOurs)->Unit(benchmark::kMicrosecond);

// Patterns that make a backtracking matcher try every way to place their
// stars, against a path of `state.range(1)` "a"s that they cannot match. The
// first ends in a plain "b", which our matcher checks before anything else;
// the second must be stepped through.
const std::vector<std::string> kHostile = {"*a*a*a*a*a*a*b", "*a*a*a*a*a*a*b*"};

void BM_HostileOurs(benchmark::State& state) {
  const auto glob = tessary::sync::GlobPattern::compile(kHostile[static_cast<std::size_t>(state.range(0))]).value();
  const std::string path(static_cast<std::size_t>(state.range(1)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(glob.matches(path));
}
BENCHMARK(BM_HostileOurs)->ArgsProduct({{0, 1}, {16, 32, 64}})->Unit(benchmark::kMicrosecond);

void BM_HostileFnmatch(benchmark::State& state) {
  const std::string& pattern = kHostile[static_cast<std::size_t>(state.range(0))];
  const std::string path(static_cast<std::size_t>(state.range(1)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(fnmatch(pattern.c_str(), path.c_str(), 0));
}
BENCHMARK(BM_HostileFnmatch)->ArgsProduct({{0, 1}, {16, 32, 64}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
