// Our JSON reader and writer against nlohmann-json on a manifest-like
// document of about 5 MB, side by side in one run.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <cstdio>
#include <string>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace {

// Deterministic: a version, directory policies and a long list of file entries.
const std::string& manifest_text() {
  static const std::string text = [] {
    std::string out = R"({"version":"2026.12.16-1","minecraft":{"version":"1.20.1","loader":"forge"},)";
    out += R"("policies":{"assembly":{"protect":["config/**","saves/**"],"cleanupManaged":["mods/**"]},)";
    out += R"("game":{"protect":["options.txt"],"cleanupManaged":[]}},"files":[)";
    std::uint64_t seed = 42;
    auto next = [&seed] {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return seed >> 33;
    };
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; out.size() < 5'000'000; ++i) {
      if (i > 0) out.push_back(',');
      char path[96];
      std::snprintf(path, sizeof path, "mods/group-%03d/mod-%06d \\\"v%llu\\\" \xC3\xA9\xE2\x82\xAC.jar", i % 97, i,
                    static_cast<unsigned long long>(next() % 100));
      std::string sha;
      for (int k = 0; k < 64; ++k) sha.push_back(kHex[next() % 16]);
      out += R"({"path":")";
      out += path;
      out += R"(","url":"https://files.tessary.net/assemblies/main/)";
      out += std::to_string(i);
      out += R"(.jar","sha256":")";
      out += sha;
      out += R"(","size":)";
      out += std::to_string(next() % 50'000'000);
      out += R"(,"weight":)";
      out += std::to_string(static_cast<double>(next() % 100000) / 7.0);
      out += R"(,"os":["windows","linux"],"optional":)";
      out += (i % 3 == 0) ? "true" : "false";
      out += R"(,"rules":[{"action":"allow","os":{"name":"windows","arch":"x86_64"}}]})";
    }
    out += "]}";
    return out;
  }();
  return text;
}

void BM_ParseOurs(benchmark::State& state) {
  const std::string& text = manifest_text();
  for (auto _ : state) {
    auto v = tessary::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ParseNlohmann(benchmark::State& state) {
  const std::string& text = manifest_text();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

template <bool Pretty>
void BM_WriteOurs(benchmark::State& state) {
  const auto value = *tessary::json::parse(manifest_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = Pretty ? tessary::json::to_pretty(value) : tessary::json::to_compact(value);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

template <bool Pretty>
void BM_WriteNlohmann(benchmark::State& state) {
  const auto value = nlohmann::json::parse(manifest_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = Pretty ? value.dump(2) : value.dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs<false>)->Name("BM_WriteCompactOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann<false>)->Name("BM_WriteCompactNlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs<true>)->Name("BM_WritePrettyOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann<true>)->Name("BM_WritePrettyNlohmann")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Keep the large output buffers on the heap: otherwise the allocator maps
  // and unmaps them per run until it raises its own threshold, and whichever
  // benchmark runs first pays for the page faults.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1024 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
