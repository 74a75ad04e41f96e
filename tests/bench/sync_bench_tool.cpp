// tessary-sync-bench-tool: the data sets and the baseline of scripts/bench's
// profile-sync figures.
//
//   make-set ROOT NAME URL_BASE COUNT SIZE [COUNT SIZE ...]
//     writes COUNT files of SIZE bytes under ROOT/NAME/ (random bytes), the
//     assembly manifest ROOT/NAME.json (every file with its SHA-256 and size,
//     URLs under URL_BASE/NAME/) and ROOT/NAME.curl, a curl configuration
//     that downloads the same files into the folder named by the script.
//   hash THREADS DIR
//     hashes every file below DIR with OpenSSL's SHA-256 on THREADS threads
//     and prints the seconds it took.

#include <fmt/format.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.hpp"
#include "model/json_value.hpp"
#include "model/json_writer.hpp"

namespace fs = std::filesystem;
using namespace tessary;

namespace {

int make_set(const fs::path& root, const std::string& name, const std::string& url_base,
             const std::vector<std::pair<std::size_t, std::size_t>>& groups) {
  const fs::path folder = root / name;
  fs::create_directories(folder);
  std::mt19937_64 random(std::hash<std::string>{}(name));
  json::Array files;
  std::string curl;
  std::size_t index = 0;
  std::string buffer;
  for (const auto& [count, size] : groups) {
    for (std::size_t i = 0; i < count; ++i, ++index) {
      // Spread over folders of at most 1000 files, as an assembly's assets are.
      const std::string rel = fmt::format("g{}/f{:06}.bin", index / 1000, index);
      buffer.resize(size);
      for (std::size_t at = 0; at + 8 <= size; at += 8) {
        const std::uint64_t word = random();
        std::memcpy(buffer.data() + at, &word, 8);
      }
      fs::create_directories((folder / rel).parent_path());
      std::ofstream(folder / rel, std::ios::binary).write(buffer.data(), static_cast<std::streamsize>(size));
      const std::string url = fmt::format("{}/{}/{}", url_base, name, rel);
      files.push_back(json::Object{{"path", "files/" + rel},
                                   {"url", url},
                                   {"sha256", base::sha256_hex_lower(buffer)},
                                   {"size", static_cast<std::uint64_t>(size)}});
      curl += fmt::format("url = \"{}\"\noutput = \"{}\"\n", url, rel);
    }
  }
  const json::Value manifest = json::Object{{"version", "1"}, {"payload", json::Object{{"files", std::move(files)}}}};
  std::ofstream(root / (name + ".json")) << json::to_compact(manifest);
  std::ofstream(root / (name + ".curl")) << curl;
  return 0;
}

int hash_all(unsigned threads, const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  const auto started = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The launcher's own piece: 64 KiB stays in the processor's cache
      // between the read and the digest, where 1 MiB pieces took half as
      // long again on the development machine.
      std::vector<char> chunk(1 << 16);
      EVP_MD_CTX* ctx = EVP_MD_CTX_new();
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int length = 0;
      for (std::size_t i = next++; i < files.size(); i = next++) {
        std::FILE* f = std::fopen(files[i].c_str(), "rb");
        if (f == nullptr) continue;
        // Unbuffered: each read goes straight into the piece.
        std::setvbuf(f, nullptr, _IONBF, 0);
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        std::size_t got = 0;
        while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
          EVP_DigestUpdate(ctx, chunk.data(), got);
          bytes += got;
        }
        EVP_DigestFinal_ex(ctx, digest, &length);
        std::fclose(f);
      }
      EVP_MD_CTX_free(ctx);
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  fmt::print("{:.4f}\n", seconds);
  fmt::print(stderr, "hashed {} files, {} bytes\n", files.size(), bytes.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && args[0] == "make-set" && (args.size() - 4) % 2 == 0) {
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t i = 4; i + 1 < args.size(); i += 2)
      groups.emplace_back(std::stoull(args[i]), std::stoull(args[i + 1]));
    return make_set(args[1], args[2], args[3], groups);
  }
  if (args.size() == 3 && args[0] == "hash") return hash_all(static_cast<unsigned>(std::stoul(args[1])), args[2]);
  fmt::print(stderr, "usage: tessary-sync-bench-tool make-set ROOT NAME URL_BASE COUNT SIZE... | hash THREADS DIR\n");
  return 2;
}
