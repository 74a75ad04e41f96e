/*
 * Runs the Java runtime selection and download against a local HTTP server, with HOME, the data
 * folder and the JDK keys redirected for each test by one fixture. A test registers a scripted
 * reply, sets an address key, then calls either select(), which goes through select_java_command,
 * or download_java_runtime directly when it needs its own limits or a progress callback. Results
 * are judged by the returned command or error text, the launcher log, the server's request count
 * and what remains under games/runtime. The names there matter: jdk21.download is the saved
 * archive, jdk21.unpacking the staging folder and jdk21 the finished runtime. Cases that expect
 * Some("17") need a Java 17 on the machine's PATH.
 */
#include "launch/java_runtime.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <future>
#include <string>
#include <vector>

#include "base/sha256.hpp"
#include "support/archive_builder.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;
using tessary::testing::FakeHttpServer;
using tessary::testing::ScriptedReply;

namespace {

// A runtime whose bin/java hands over to the machine's own Java.
constexpr std::string_view kJavaScript = "#!/bin/sh\nexec java \"$@\"\n";

// The entries sit under a versioned top folder with a leading "./". Tests look for
// runtime/jdk21/bin/java, so unpacking has to drop that folder: "./jdk-21.0.10+7/bin/java" becomes
// "bin/java". The 0755 mode counts too, since the script is executed by the version probe.
std::string fake_runtime_tar_gz() {
  return tessary::testing::TarBuilder()
      .dir("./jdk-21.0.10+7/")
      .dir("./jdk-21.0.10+7/bin/")
      .file("./jdk-21.0.10+7/bin/java", std::string(kJavaScript), 0755)
      .file("./jdk-21.0.10+7/release", "JAVA_VERSION=\"21.0.10\"\n", 0644)
      .tar_gz();
}

// Zip modes are given with their Unix file type bits: 040755 is a directory and 0100755 a regular
// file, both rwxr-xr-x. The top folder is dropped here as well, though these names carry no "./".
std::string fake_runtime_zip() {
  return tessary::testing::ZipBuilder()
      .dir("jdk-21.0.10+7/", 040755)
      .file("jdk-21.0.10+7/bin/java", std::string(kJavaScript), 0100755)
      .file("jdk-21.0.10+7/release", "JAVA_VERSION=\"21.0.10\"\n")
      .bytes();
}

class JavaRuntimeDownload : public ::testing::Test {
 protected:
  // The JDK keys are cleared so that values from the developer's own shell can't change which
  // address, digest or external Java a test sees. HOME points into the temporary folder, which is
  // also where log() looks for the launcher log.
  JavaRuntimeDownload() {
    env_.set("HOME", home_.path().string())
        .set("XDG_DATA_HOME", (home_ / "data").string())
        .unset("ALLOW_EXTERNAL_JAVA")
        .unset("JDK21_URL_LINUX")
        .unset("JDK21_SHA256_LINUX")
        .unset("JDK8_URL_LINUX")
        .unset("JDK8_SHA256_LINUX")
        .unset("JDK21_URL_WINDOWS")
        .unset("JDK21_SHA256_WINDOWS")
        .unset("JDK8_URL_WINDOWS")
        .unset("JDK8_SHA256_WINDOWS");
  }

  fs::path game_dir() const { return home_ / "games"; }
  fs::path runtime(std::string_view name) const { return game_dir() / "runtime" / name; }
  // Gives an empty string when nothing has been logged yet, so a find() on it returns npos instead
  // of the read failing.
  std::string log() const {
    const fs::path path = home_ / ".tessary_launcher/launcher.log";
    return fs::exists(path) ? tessary::testing::read_file(path) : std::string();
  }
  // Serves the archive at `path` and points JDK21_URL_LINUX at it.
  std::string serve(const std::string& path, std::string archive) {
    // The route is registered without the query while the returned address keeps it:
    // "/jdk.zip?sig=1" answers on "/jdk.zip". Without a '?', find() gives npos and substr() takes
    // the whole path.
    server_.on("GET", path.substr(0, path.find('?')), ScriptedReply::bytes(std::move(archive)));
    const std::string url = server_.url(path);
    env_.set("JDK21_URL_LINUX", url);
    return url;
  }
  // The defaults lead to the launcher's own Java 21: "1.20.1" selects jdk21, and the "javaw.exe"
  // path is ignored while ALLOW_EXTERNAL_JAVA is unset. The false means no console.
  Result<std::string> select(std::string_view version = "1.20.1", std::string_view java_path = "javaw.exe") {
    return launch::select_java_command(game_dir(), version, java_path, false, http_);
  }

  // Members are destroyed in reverse order, so the folder outlives the environment, the server and
  // the client that are declared after it.
  tessary::testing::TempDir home_;
  tessary::testing::ScopedEnv env_;
  FakeHttpServer server_;
  net::HttpClient http_ = net::HttpClient::create("Tessary Launcher Next/0.2.0").value();
};

TEST_F(JavaRuntimeDownload, DownloadsChecksAndUnpacksOnceThenProbesTheRealJava) {
  const std::string archive = fake_runtime_tar_gz();
  const std::string url = serve("/jdk/microsoft-jdk-21.0.10-linux-x64.tar.gz", archive);
  // The digest is set in upper case hex, which the check has to accept.
  env_.set("JDK21_SHA256_LINUX", base::sha256_hex_upper(archive));

  auto command = select();
  ASSERT_TRUE(command) << command.error().chain();
  const fs::path java = runtime("jdk21") / "bin" / "java";
  EXPECT_EQ(*command, java.string());
  // The owner's execute bit has to survive unpacking, or the probe below could not start the
  // script.
  EXPECT_EQ(fs::status(java).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(tessary::testing::read_file(runtime("jdk21") / "release"), "JAVA_VERSION=\"21.0.10\"\n");
  EXPECT_FALSE(fs::exists(game_dir() / "runtime/jdk21.download"));
  EXPECT_FALSE(fs::exists(game_dir() / "runtime/jdk21.unpacking"));

  const std::string lines = log();
  EXPECT_NE(lines.find(fmt::format("[launcher.service] java runtime missing, downloading: jdk21 -> {}\n",
                                   runtime("jdk21").string())),
            std::string::npos)
      << lines;
  // The logged version is 17 although the release file says 21.0.10: it comes from running
  // bin/java, which hands over to the Java on PATH, and not from reading that file.
  EXPECT_NE(lines.find(fmt::format("[launcher.service] java_binary={} java_version=Some(\"17\")\n", java.string())),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("no known sha256"), std::string::npos);

  // Present now: nothing is downloaded again.
  ASSERT_TRUE(select());
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(JavaRuntimeDownload, TwoLaunchesAtOnceDownloadOnce) {
  serve("/jdk.tar.gz", fake_runtime_tar_gz());
  // Both threads call select() on the same fixture, and the environment is set before they start.
  // If the first assertion returns early, the second future's destructor still waits for its
  // thread, so the captured fixture stays valid.
  auto first = std::async(std::launch::async, [&] { return select(); });
  auto second = std::async(std::launch::async, [&] { return select(); });
  ASSERT_TRUE(first.get());
  ASSERT_TRUE(second.get());
  // Both calls succeed with a single request, so the later one has to wait for the runtime of the
  // earlier one instead of starting its own download into the same folders.
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(JavaRuntimeDownload, AZipRuntimeKeepsItsModesSoJavaRuns) {
  serve("/jdk.zip", fake_runtime_zip());
  auto command = select();
  ASSERT_TRUE(command) << command.error().chain();
  EXPECT_NE(log().find("java_version=Some(\"17\")"), std::string::npos) << log();
  // Without a known digest the archive is unpacked with one warning line.
  EXPECT_NE(log().find("java runtime archive has no known sha256, unpacked unchecked: " + server_.url("/jdk.zip")),
            std::string::npos);
}

TEST_F(JavaRuntimeDownload, ADigestMismatchFailsBeforeUnpacking) {
  const std::string url = serve("/jdk.tar.gz", fake_runtime_tar_gz());
  env_.set("JDK21_SHA256_LINUX", std::string(64, '0'));
  auto command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), "java runtime sha256 mismatch for " + url);
  EXPECT_FALSE(fs::exists(runtime("jdk21")));
  // is_empty() throws for a missing path, so this also requires the staging folder to exist: it is
  // created before the digest is checked and stays behind empty, while the saved archive is
  // removed.
  EXPECT_TRUE(fs::is_empty(game_dir() / "runtime/jdk21.unpacking"));
  EXPECT_FALSE(fs::exists(game_dir() / "runtime/jdk21.download"));
}

TEST_F(JavaRuntimeDownload, UnknownArchiveTypesAreRefusedAfterSaving) {
  // The type is read from the end of the whole address and with its case, so ".ZIP" and
  // ".zip?sig=1" are refused even though the bytes are a good zip. Unlike a digest mismatch, this
  // leaves the saved download in place.
  for (const std::string path : {"/jdk.ZIP", "/jdk.zip?sig=1", "/jdk.7z"}) {
    const std::string url = serve(path, fake_runtime_zip());
    auto command = select();
    ASSERT_FALSE(command) << path;
    EXPECT_EQ(command.error().message(), "unsupported java archive type: " + url);
    EXPECT_TRUE(fs::exists(game_dir() / "runtime/jdk21.download")) << path;
    EXPECT_FALSE(fs::exists(runtime("jdk21") / "bin/java")) << path;
  }
}

TEST_F(JavaRuntimeDownload, AFailedUnpackLeavesNoRuntimeBehind) {
  std::string noise;
  // A small generator fills the file with bytes that gzip can hardly shrink. The unsigned product
  // wraps at 32 bits, which is well defined, and the cast keeps bits 23 to 30 of x. With zeros
  // instead, the entry would compress to almost nothing and the cut below could fall elsewhere
  // than inside it.
  for (std::uint32_t x = 1; noise.size() < 200000;) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 23);
  }
  const std::string whole = tessary::testing::TarBuilder()
                                .file("jdk/bin/java", std::string(kJavaScript), 0755)
                                .file("jdk/lib/modules", noise)
                                .tar_gz();
  // The small bin/java entry comes first and lib/modules takes up nearly all the compressed bytes,
  // so a cut at three quarters falls inside lib/modules, after bin/java is complete.
  serve("/jdk.tar.gz", whole.substr(0, whole.size() * 3 / 4));
  auto command = select();
  ASSERT_FALSE(command);
  // bin/java was unpacked before the archive broke off, but only into the
  // staging folder: the next launch does not take a half runtime for whole.
  EXPECT_FALSE(fs::exists(runtime("jdk21")));
  EXPECT_FALSE(fs::exists(game_dir() / "runtime/jdk21.unpacking"));
  EXPECT_TRUE(fs::exists(game_dir() / "runtime/jdk21.download"));

  // The retry starts with the broken jdk21.download still on disk and has to replace it. The size
  // check then shows that lib/modules is complete and not the shortened copy.
  serve("/whole/jdk.tar.gz", whole);
  command = select();
  ASSERT_TRUE(command) << command.error().chain();
  EXPECT_EQ(fs::file_size(runtime("jdk21") / "lib/modules"), noise.size());
  EXPECT_FALSE(fs::exists(game_dir() / "runtime/jdk21.unpacking"));
}

// A downloaded archive of a few hundred bytes that would unpack to a 1 TiB
// file of holes stops at the unpacking's ceiling, and nothing it wrote stays.
TEST_F(JavaRuntimeDownload, AnArchivePastTheUnpackingCeilingLeavesNothing) {
  const std::string hostile = tessary::testing::TarBuilder()
                                  .file("jdk/bin/java", std::string(kJavaScript), 0755)
                                  .sparse_file("jdk/lib/modules", std::uint64_t{1} << 40, 0, "x")
                                  .tar_gz();
  // A tiny archive is far below the download's own ceiling, so the failure can come from the
  // unpacked size alone. The 1073741824 in the message is 1 GiB, against the 1 TiB that the sparse
  // entry declares.
  ASSERT_LT(hostile.size(), 1024u);
  serve("/jdk.tar.gz", hostile);
  auto command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(),
            (game_dir() / "runtime/jdk21.download").string() + " unpacks to more than 1073741824 bytes");
  EXPECT_FALSE(fs::exists(runtime("jdk21")));
  EXPECT_FALSE(fs::exists(game_dir() / "runtime/jdk21.unpacking"));
}

// A server whose reply never ends: 64 KiB pieces, as long as the client
// reads and at most `bound` bytes.
class EndlessServer {
 public:
  explicit EndlessServer(std::uint64_t bound) {
    server_.Get("/endless.tar.gz", [this, bound](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/gzip", [this, bound](std::size_t, httplib::DataSink& sink) {
        const std::string piece(64 << 10, 'x');
        // Returning false ends the reply, either at the bound or once the client has closed the
        // connection. The count grows after a successful write, so it holds what was handed to the
        // socket, which can be more than the client has read.
        if (sent_ >= bound || !sink.write(piece.data(), piece.size())) return false;
        sent_ += piece.size();
        return true;
      });
    });
    // The port is bound before the thread starts, so url() is valid as soon as the constructor
    // returns. The loop then waits up to about two seconds for the server to run, so that the
    // destructor's stop() meets a running server.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() has to come first, because join() waits for listen_after_bind() to return. Joining
  // here, before the members are destroyed, also keeps the server and the counter alive for as
  // long as the thread uses them.
  ~EndlessServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}/endless.tar.gz", port_); }
  std::uint64_t sent() const { return sent_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Atomic because the server's threads add to it while the test thread reads it.
  std::atomic<std::uint64_t> sent_{0};
};

TEST_F(JavaRuntimeDownload, AnEndlessArchiveStopsAtTheSizeCeiling) {
  // The three sizes are kept far apart: the client gives up at 4 MiB, the server may have sent
  // somewhat more through socket buffers but has to stay under 64 MiB, and it would end by itself
  // at 256 MiB. A client that read to the end would thus fail the check on sent().
  EndlessServer endless(std::uint64_t{256} << 20);
  env_.set("JDK21_URL_LINUX", endless.url());
  launch::RuntimeDownload download;
  download.max_bytes = std::uint64_t{4} << 20;
  std::uint64_t reported = 0;
  download.on_progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) {
    EXPECT_GE(done, reported);
    // A chunked reply carries no Content-Length, so the total is unknown and the ceiling can be
    // applied only to the bytes as they arrive.
    EXPECT_EQ(total, std::nullopt);
    reported = done;
  };
  auto status = launch::download_java_runtime(runtime("jdk21"), launch::JavaKind::Java21, http_, download);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            fmt::format("java runtime archive {} is larger than {} bytes", endless.url(), 4 << 20));
  // Progress has to stay within the ceiling as well: the piece that would pass 4194304 bytes is
  // not reported.
  EXPECT_LE(reported, std::uint64_t{4} << 20);
  EXPECT_GT(reported, 0u);
  // Nothing of it is kept, and the server stopped well before its bound.
  EXPECT_FALSE(fs::exists(game_dir() / "runtime" / "jdk21.download"));
  EXPECT_LT(endless.sent(), std::uint64_t{64} << 20);

  // The launch's own ceiling and deadline.
  EXPECT_EQ(launch::RuntimeDownload{}.max_bytes, std::uint64_t{1} << 30);
  EXPECT_EQ(launch::RuntimeDownload{}.deadline, std::chrono::minutes(30));
}

TEST_F(JavaRuntimeDownload, AnArchiveAnnouncedLargerThanTheCeilingIsRefused) {
  // The body is 64 KiB and the ceiling 1 MiB, so the bytes sent could not pass it. Only the
  // announced length of 8 MiB can cause the refusal.
  server_.on("GET", "/huge.tar.gz", ScriptedReply::bytes(std::string(64 << 10, 'x')).with_claimed_length(8 << 20));
  const std::string url = server_.url("/huge.tar.gz");
  env_.set("JDK21_URL_LINUX", url);
  launch::RuntimeDownload download;
  download.max_bytes = std::uint64_t{1} << 20;
  auto status = launch::download_java_runtime(runtime("jdk21"), launch::JavaKind::Java21, http_, download);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), fmt::format("java runtime archive {} is larger than {} bytes", url, 1 << 20));
}

TEST_F(JavaRuntimeDownload, ADripThatNeverStallsEndsAtTheDeadline) {
  // One byte every 50 ms: never silent for the stall limit.
  server_.on("GET", "/drip.tar.gz", ScriptedReply::bytes(std::string(4096, 'x')).with_trickle(std::chrono::milliseconds(50)));
  const std::string url = server_.url("/drip.tar.gz");
  env_.set("JDK21_URL_LINUX", url);
  launch::RuntimeDownload download;
  download.deadline = std::chrono::seconds(1);
  download.stall_limit = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  auto status = launch::download_java_runtime(runtime("jdk21"), launch::JavaKind::Java21, http_, download);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), fmt::format("java runtime download {} did not finish within 1 s", url));
  // The allowance of five seconds leaves room for a slow machine yet is far below the full length
  // of the drip.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(JavaRuntimeDownload, ProgressIsReportedWhileTheArchiveArrives) {
  // Zeros after the gzip stream bring the body above 3 MiB without changing the runtime inside,
  // and the download has to succeed despite them.
  const std::string archive = fake_runtime_tar_gz() + std::string(3 << 20, '\0');
  server_.on("GET", "/jdk.tar.gz", ScriptedReply::bytes(archive));
  env_.set("JDK21_URL_LINUX", server_.url("/jdk.tar.gz"));
  launch::RuntimeDownload download;
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
  download.on_progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) { seen.emplace_back(done, total); };
  auto status = launch::download_java_runtime(runtime("jdk21"), launch::JavaKind::Java21, http_, download);
  ASSERT_TRUE(status) << status.error().chain();
  ASSERT_FALSE(seen.empty());
  // The last report has to be the complete one, with the bytes done equal to the announced total.
  // How many reports come before it is left open.
  EXPECT_EQ(seen.back(), (std::pair<std::uint64_t, std::optional<std::uint64_t>>{archive.size(), archive.size()}));
}

TEST_F(JavaRuntimeDownload, HttpFailuresNameTheAddress) {
  server_.on("GET", "/missing.tar.gz", ScriptedReply::text("no", 404));
  const std::string url = server_.url("/missing.tar.gz");
  env_.set("JDK21_URL_LINUX", url);
  auto command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), fmt::format("failed to download {} status=404 Not Found", url));

  // Nothing answers at this address, so there is no status to add and the message ends with the
  // address.
  const std::string refused = tessary::testing::refused_url("/jdk.tar.gz");
  env_.set("JDK21_URL_LINUX", refused);
  command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), "failed to download " + refused);

  // An empty address is an address, and fails as one.
  env_.set("JDK21_URL_LINUX", "");
  command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), "failed to download ");

  // The reply starts well and breaks off after 100 bytes, which gives "failed to read" and not
  // "failed to download": the wording tells a broken body from a request that got no good reply.
  server_.on("GET", "/cut.tar.gz", ScriptedReply::bytes(fake_runtime_tar_gz()).with_cut(100));
  env_.set("JDK21_URL_LINUX", server_.url("/cut.tar.gz"));
  command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), "failed to read " + server_.url("/cut.tar.gz"));

  // An error reply whose body breaks off is still the error reply.
  server_.on("GET", "/gone.tar.gz", ScriptedReply::bytes(std::string(4096, 'x'), 404).with_cut(100));
  env_.set("JDK21_URL_LINUX", server_.url("/gone.tar.gz"));
  command = select();
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(),
            fmt::format("failed to download {} status=404 Not Found", server_.url("/gone.tar.gz")));
}

TEST_F(JavaRuntimeDownload, Java8NeedsItsAddressBeforeAnythingIsTouched) {
  // The folder exists but has no bin/java, so it counts as missing and would be replaced by a
  // download. The entry inside shows that the check for the address comes before any clearing of
  // the old folder.
  fs::create_directories(runtime("jdk8") / "keep");
  auto command = select("1.12.2");
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error().message(), "JDK8_URL_LINUX is not set");
  EXPECT_TRUE(fs::exists(runtime("jdk8") / "keep"));
}

TEST_F(JavaRuntimeDownload, AnExternalJavaIsUsedOnlyWhenAllowed) {
  env_.set("ALLOW_EXTERNAL_JAVA", "1");
  // The spaces around the path are trimmed, and the bare name is returned as it is, to be found
  // through PATH.
  auto command = select("1.20.1", "  java ");
  ASSERT_TRUE(command);
  EXPECT_EQ(*command, "java");
  EXPECT_NE(log().find("[launcher.service] java_binary=java java_version=Some(\"17\")"), std::string::npos);
  EXPECT_EQ(server_.request_count(), 0u);

  // A blank path uses the launcher's own runtime; "true" does not allow.
  serve("/jdk.tar.gz", fake_runtime_tar_gz());
  command = select("1.20.1", "   ");
  ASSERT_TRUE(command);
  EXPECT_EQ(*command, (runtime("jdk21") / "bin/java").string());
  env_.set("ALLOW_EXTERNAL_JAVA", "true");
  // This call finds the runtime unpacked by the previous one, so it returns that path and needs no
  // download.
  EXPECT_EQ(select("1.20.1", "java").value(), (runtime("jdk21") / "bin/java").string());
}

TEST_F(JavaRuntimeDownload, ABrokenJavaIsLoggedAsNone) {
  // No archive is served here: a file at bin/java is enough for the runtime to count as present.
  // It is probed for the log only, so a failed probe gives None and the command is still returned.
  fs::create_directories(runtime("jdk21") / "bin");
  tessary::testing::write_file(runtime("jdk21") / "bin/java", "not a program");
  auto command = select();
  ASSERT_TRUE(command);
  EXPECT_NE(log().find("java_version=None"), std::string::npos) << log();
}

// The Windows forms, chosen by the platform argument: the zip runtimes of the
// _WINDOWS keys, java.exe, and javaw.exe for Java 8 without the console. The
// programs are not Linux programs, so their probe gives None.
TEST_F(JavaRuntimeDownload, TheWindowsFormsTakeTheirKeysAndProgramNames) {
  const auto windows_runtime = [](std::string_view program) {
    return tessary::testing::ZipBuilder()
        .dir("jdk-21.0.10+7/")
        .dir("jdk-21.0.10+7/bin/")
        .file(fmt::format("jdk-21.0.10+7/bin/{}", program), "MZ")
        .bytes();
  };
  server_.on("GET", "/microsoft-jdk-21.0.10-windows-x64.zip", ScriptedReply::bytes(windows_runtime("java.exe")));
  server_.on("GET", "/jdk8-javaw.zip", ScriptedReply::bytes(windows_runtime("javaw.exe")));
  server_.on("GET", "/jdk8-java.zip", ScriptedReply::bytes(windows_runtime("java.exe")));
  // The Linux keys point at nothing that answers: they are not read.
  env_.set("JDK21_URL_LINUX", "http://127.0.0.1:9/jdk.tar.gz").set("JDK8_URL_LINUX", "http://127.0.0.1:9/jdk8.tar.gz");
  // Uses the overload that takes the Java kind directly instead of a game version, with an empty
  // configured path so that the launcher's own runtime is chosen.
  const auto select_windows = [&](launch::JavaKind kind, bool console) {
    return launch::select_java_command(game_dir(), kind, "", console, http_, {}, core::kWindowsX64);
  };

  auto java8 = select_windows(launch::JavaKind::Java8, false);
  ASSERT_FALSE(java8);
  EXPECT_EQ(java8.error().message(), "JDK8_URL_WINDOWS is not set");
  // The missing address is noticed before even the parent runtime folder is created.
  EXPECT_FALSE(fs::exists(game_dir() / "runtime"));

  env_.set("JDK21_URL_WINDOWS", server_.url("/microsoft-jdk-21.0.10-windows-x64.zip"));
  auto java21 = select_windows(launch::JavaKind::Java21, false);
  ASSERT_TRUE(java21) << java21.error().chain();
  EXPECT_EQ(*java21, (runtime("jdk21") / "bin/java.exe").string());
  EXPECT_EQ(tessary::testing::read_file(runtime("jdk21") / "bin/java.exe"), "MZ");
  EXPECT_NE(log().find(fmt::format("java_binary={} java_version=None", java21->c_str())), std::string::npos) << log();
  // Java 21 uses java.exe with and without the console, so this call finds the same file in place
  // and adds no request.
  EXPECT_EQ(select_windows(launch::JavaKind::Java21, true).value(), *java21);

  env_.set("JDK8_URL_WINDOWS", server_.url("/jdk8-javaw.zip"));
  EXPECT_EQ(select_windows(launch::JavaKind::Java8, false).value(), (runtime("jdk8") / "bin/javaw.exe").string());
  // One request for Java 21 and one for Java 8.
  EXPECT_EQ(server_.request_count(), 2u);
  // With the console Java 8 runs java.exe, which that folder lacks: it is
  // downloaded again, and then javaw.exe is the one missing.
  env_.set("JDK8_URL_WINDOWS", server_.url("/jdk8-java.zip"));
  EXPECT_EQ(select_windows(launch::JavaKind::Java8, true).value(), (runtime("jdk8") / "bin/java.exe").string());
  EXPECT_EQ(server_.request_count(), 3u);
  // The new archive replaces the whole folder and is not merged into it, so the javaw.exe of the
  // earlier download is gone.
  EXPECT_FALSE(fs::exists(runtime("jdk8") / "bin/javaw.exe"));

  // A configured java.exe becomes javaw.exe without the console.
  env_.set("ALLOW_EXTERNAL_JAVA", "1");
  // The path is trimmed and only its last part changes. It has to be split at backslashes even
  // when the test runs on Linux, where they are ordinary characters in a file name. The swap
  // applies to a configured Java 21 too, unlike the launcher's own runtime, which keeps java.exe.
  EXPECT_EQ(launch::select_java_command(game_dir(), launch::JavaKind::Java21, " C:\\Java\\bin\\java.exe ", false, http_,
                                        {}, core::kWindowsX64)
                .value(),
            "C:\\Java\\bin\\javaw.exe");
}

}  // namespace
