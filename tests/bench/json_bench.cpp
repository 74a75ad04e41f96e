// Our JSON reader and writer against nlohmann-json and RapidJSON, side by
// side in one run: parse throughput on a manifest-like document of about 5 MB,
// on 16 MiB of small numbers and on a small pretty-printed settings document,
// write throughput on the manifest, and the heap a parse peaks at on the
// manifest and on the numbers.
// Before anything is timed, the three sides' results are compared: they must
// describe the same values, and our texts must equal nlohmann-json's byte for
// byte.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "heap_meter.h"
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

// A reply of small numbers, as large as the web API client reads (16 MiB).
const std::string& numbers_text() {
  static const std::string text = [] {
    std::string out = "[";
    std::uint64_t seed = 7;
    while (out.size() < (std::size_t{16} << 20) - 8) {
      if (out.size() > 1) out.push_back(',');
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      out += std::to_string((seed >> 33) % 100);
    }
    out += "]";
    return out;
  }();
  return text;
}

// A settings-like document of about 2 KB, pretty-printed with two spaces, as
// the launcher's own files are.
const std::string& small_text() {
  static const std::string text = [] {
    std::string out = R"({"schema":3,"language":"en","theme":"dark","memoryMiB":6144,"javaArguments":["-XX:+UseG1GC",)";
    out += R"("-XX:MaxGCPauseMillis=50","-Dfile.encoding=UTF-8"],"window":{"width":1280,"height":720,"maximised":false},)";
    out += R"("profiles":[)";
    for (int i = 0; i < 6; ++i) {
      if (i > 0) out.push_back(',');
      out += R"({"name":"Assembly é )" + std::to_string(i) + R"(","lastPlayed":"2026-12-1)" + std::to_string(i) +
             R"(T20:15:00Z","playSeconds":)" + std::to_string(3600 * i + 17) + R"(,"scale":)" +
             std::to_string(1.0 + i / 8.0) + R"(,"pinned":)" + (i % 2 == 0 ? "true" : "false") +
             R"(,"notes":null,"mods":["core","maps","sound"]})";
    }
    out += R"(],"proxy":{"enabled":false,"host":"","port":0},"telemetry":false})";
    std::string pretty = tessary::json::to_pretty(*tessary::json::parse(out));
    return pretty;
  }();
  return text;
}

constexpr unsigned kRapidFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

std::string rapid_text(const rapidjson::Document& doc, bool pretty) {
  rapidjson::StringBuffer buffer;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    doc.Accept(writer);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The CSV report needs the same counters in every run: throughput runs carry
// the peak-memory counters empty.
void set_bytes(benchmark::State& state, std::int64_t bytes) {
  state.SetBytesProcessed(bytes);
  state.counters["peak_bytes"] = 0;
  state.counters["doc_bytes"] = 0;
}

// --- throughput

void BM_ParseOurs(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = tessary::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  set_bytes(state, static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ParseNlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  set_bytes(state, static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ParseRapidJson(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<kRapidFlags>(text.data(), text.size());
    benchmark::DoNotOptimize(doc);
  }
  set_bytes(state, static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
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
  set_bytes(state, static_cast<std::int64_t>(state.iterations() * bytes));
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
  set_bytes(state, static_cast<std::int64_t>(state.iterations() * bytes));
}

template <bool Pretty>
void BM_WriteRapidJson(benchmark::State& state) {
  rapidjson::Document doc;
  doc.Parse<kRapidFlags>(manifest_text().data(), manifest_text().size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = rapid_text(doc, Pretty);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, static_cast<std::int64_t>(state.iterations() * bytes));
}

// --- peak memory: the most heap a parse holds at once, its result included

long long peak_of(const std::function<void()>& parse) {
  heap_meter_start();
  parse();
  return heap_meter_stop();
}

long long parse_peak(const std::string& lib, const std::string& text) {
  if (lib == "Ours") {
    return peak_of([&] { benchmark::DoNotOptimize(tessary::json::parse(text)); });
  }
  if (lib == "Nlohmann") {
    return peak_of([&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
  }
  return peak_of([&] {
    rapidjson::Document doc;
    doc.Parse<kRapidFlags>(text.data(), text.size());
    benchmark::DoNotOptimize(doc);
  });
}

// Reported as a benchmark of its own, so that the figure stands in the same
// table; the time it shows is that of one measured parse.
void BM_PeakMemory(benchmark::State& state, const std::string& lib, const std::string& text) {
  long long peak = 0;
  for (auto _ : state) peak = parse_peak(lib, text);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["doc_bytes"] = static_cast<double>(text.size());
}

// --- the sides agree

bool same(const std::string& what, bool equal) {
  if (!equal) std::fprintf(stderr, "tessary-json-bench: %s differ\n", what.c_str());
  return equal;
}

bool outputs_agree(const std::string& name, const std::string& text) {
  auto ours = tessary::json::parse(text);
  if (!ours) {
    std::fprintf(stderr, "tessary-json-bench: our reader rejects the %s document\n", name.c_str());
    return false;
  }
  const auto theirs = nlohmann::json::parse(text);
  rapidjson::Document rapid;
  rapid.Parse<kRapidFlags>(text.data(), text.size());
  if (rapid.HasParseError()) {
    std::fprintf(stderr, "tessary-json-bench: RapidJSON rejects the %s document\n", name.c_str());
    return false;
  }
  const std::string compact = tessary::json::to_compact(*ours);
  const std::string pretty = tessary::json::to_pretty(*ours);
  bool ok = true;
  ok &= same(name + ": our compact text and nlohmann-json's", compact == theirs.dump());
  ok &= same(name + ": our pretty text and nlohmann-json's", pretty == theirs.dump(2));
  ok &= same(name + ": the values of our text and of nlohmann-json's parse", nlohmann::json::parse(compact) == theirs);
  ok &= same(name + ": the values of RapidJSON's compact text and of nlohmann-json's parse",
             nlohmann::json::parse(rapid_text(rapid, false)) == theirs);
  ok &= same(name + ": the values of RapidJSON's pretty text and of nlohmann-json's parse",
             nlohmann::json::parse(rapid_text(rapid, true)) == theirs);
  const auto reread = tessary::json::parse(rapid_text(rapid, false));
  ok &= same(name + ": our reading of RapidJSON's text and our parse", reread && *reread == *ours);
  return ok;
}

}  // namespace

BENCHMARK(BM_WriteOurs<false>)->Name("BM_WriteCompactOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann<false>)->Name("BM_WriteCompactNlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJson<false>)->Name("BM_WriteCompactRapidJson")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs<true>)->Name("BM_WritePrettyOurs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNlohmann<true>)->Name("BM_WritePrettyNlohmann")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJson<true>)->Name("BM_WritePrettyRapidJson")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
#ifndef __OPTIMIZE__
  std::fprintf(stderr,
               "tessary-json-bench: this build is not optimised; its figures would say nothing. Build with "
               "-DCMAKE_BUILD_TYPE=Release or RelWithDebInfo.\n");
  return 2;
#endif
  // Keep the large output buffers on the heap: otherwise the allocator maps
  // and unmaps them per run until it raises its own threshold, and whichever
  // benchmark runs first pays for the page faults.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1024 << 20);
  if (!outputs_agree("manifest", manifest_text()) || !outputs_agree("numbers", numbers_text()) ||
      !outputs_agree("small", small_text())) {
    return 1;
  }
  for (const char* lib : {"Ours", "Nlohmann", "RapidJson"}) {
    for (const auto& [doc, text] : {std::pair<const char*, const std::string*>{"Manifest", &manifest_text()},
                                    std::pair<const char*, const std::string*>{"Numbers", &numbers_text()}}) {
      benchmark::RegisterBenchmark((std::string("BM_Peak") + doc + lib).c_str(), BM_PeakMemory, std::string(lib), *text)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  // The parse rows: BM_Parse<document><side>.
  using Parse = void (*)(benchmark::State&, const std::string&);
  for (const auto& [doc, text] : {std::pair<const char*, const std::string*>{"Manifest", &manifest_text()},
                                  std::pair<const char*, const std::string*>{"Numbers", &numbers_text()},
                                  std::pair<const char*, const std::string*>{"Small", &small_text()}}) {
    for (const auto& [lib, run] : {std::pair<const char*, Parse>{"Ours", BM_ParseOurs},
                                   std::pair<const char*, Parse>{"Nlohmann", BM_ParseNlohmann},
                                   std::pair<const char*, Parse>{"RapidJson", BM_ParseRapidJson}}) {
      benchmark::RegisterBenchmark((std::string("BM_Parse") + doc + lib).c_str(), run, *text)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::AddCustomContext("optimised", "yes");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
