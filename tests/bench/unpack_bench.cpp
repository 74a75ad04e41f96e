// Unpacking a runtime-sized gzip-compressed tar archive: the launcher's
// extract_runtime_tar_gz against `tar -xzf` of the same file, in one run.
//
//   tessary-unpack-bench [--size-mb N] [--runs N]
//
// A tree shaped like a Java runtime (one large module image, a few dozen
// shared libraries, several hundred small files, some links) of about N MB
// (default 340, which packs to about 200 MB) is generated and packed once with
// `tar -czf`; then each side unpacks it into a fresh folder, alternately, and
// the medians are compared.
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launch/runtime_archive.hpp"

namespace fs = std::filesystem;

namespace {

// Bytes that pack about as well as a runtime's: blocks of random bytes
// between blocks of repeated text.
class Filler {
 public:
  std::string bytes(std::size_t size) {
    std::string out;
    out.reserve(size);
    static const std::string text =
        "public final class java.lang.invoke.MethodHandle extends java.lang.Object implements "
        "java.lang.constant.Constable { /* LambdaForm$MH invokeExact_MT */ }\n";
    while (out.size() < size) {
      const std::size_t block = std::min<std::size_t>(4096, size - out.size());
      if (next() % 100 < 58) {
        for (std::size_t i = 0; i < block; ++i) out += static_cast<char>(next() >> 24);
      } else {
        const std::size_t shift = next() % text.size();
        for (std::size_t i = 0; i < block; ++i) out += text[(i + shift) % text.size()];
      }
    }
    return out;
  }

 private:
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t state_ = 2463534242u;
};

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void make_tree(const fs::path& top, std::size_t total_mb) {
  Filler fill;
  const std::size_t total = total_mb << 20;
  write(top / "lib/modules", fill.bytes(total * 45 / 100));
  for (int i = 0; i < 40; ++i) write(top / fmt::format("lib/libjava{}.so", i), fill.bytes(total * 40 / 100 / 40));
  const std::size_t small = total * 15 / 100 / 800;
  for (int i = 0; i < 800; ++i) {
    write(top / fmt::format("legal/java.module{}/part{}/NOTICE{}", i % 70, i % 5, i), fill.bytes(small));
  }
  write(top / "bin/java", "#!/bin/sh\n");
  fs::permissions(top / "bin/java", fs::perms(0755));
  for (int i = 0; i < 20; ++i)
    fs::create_symlink(fmt::format("libjava{}.so", i), top / fmt::format("lib/link{}.so", i));
}

// Runs the command and waits for it; its exit status.
int run(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t size_mb = 340;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--size-mb") size_mb = std::stoul(argv[i + 1]);
    if (flag == "--runs") runs = std::max(1, std::stoi(argv[i + 1]));
  }
  char pattern[] = "/tmp/tessary-unpack-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path dir = made;
  make_tree(dir / "src/jdk-21.0.10+7", size_mb);
  const fs::path archive = dir / "jdk21.tar.gz";
  if (run({"tar", "-czf", archive.string(), "-C", (dir / "src").string(), "jdk-21.0.10+7"}) != 0) return 1;
  fs::remove_all(dir / "src");

  std::vector<double> ours;
  std::vector<double> tar;
  for (int i = 0; i < runs; ++i) {
    const fs::path a = dir / fmt::format("ours{}", i);
    const fs::path b = dir / fmt::format("tar{}", i);
    fs::create_directories(a);
    fs::create_directories(b);
    auto start = std::chrono::steady_clock::now();
    if (auto st = tessary::launch::extract_runtime_tar_gz(archive, a); !st) {
      std::fprintf(stderr, "unpack failed: %s\n", st.error().chain().c_str());
      return 1;
    }
    ours.push_back(seconds_since(start));
    start = std::chrono::steady_clock::now();
    if (run({"tar", "-xzf", archive.string(), "-C", b.string()}) != 0) return 1;
    tar.push_back(seconds_since(start));
    if (!fs::exists(a / "lib/modules") ||
        fs::file_size(a / "lib/modules") != fs::file_size(b / "jdk-21.0.10+7/lib/modules")) {
      std::fprintf(stderr, "the unpacked trees differ\n");
      return 1;
    }
    fs::remove_all(a);
    fs::remove_all(b);
  }
  const double archive_mb = static_cast<double>(fs::file_size(archive)) / (1 << 20);
  fs::remove_all(dir);
  const double ratio = median(ours) / median(tar);
  std::printf("unpack %.0f MB tar.gz (%zu MB unpacked): ours %.2f s  tar xzf %.2f s  ratio %.2f (target <= 1.20)\n",
              archive_mb, size_mb, median(ours), median(tar), ratio);
  return 0;
}
