// The update hand-over of an AppImage build: the real headless driver marked
// as an AppImage (build/tessary-harness-appimage) installs a signed artifact
// from a loopback HTTPS update server in place of the file that $APPIMAGE
// names, starts it and exits; an artifact that cannot run never stays there.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"
#include "support/child_process.hpp"
#include "support/harness_session.hpp"
#include "support/test_paths.hpp"
#include "support/update_peer.hpp"

using namespace tessary;
using tessary::testing::HarnessSession;
using tessary::testing::ScriptedReply;
using tessary::testing::TempDir;
using tessary::testing::UpdatePeer;

namespace {

// A JSON text as the harness answers show it (object keys in byte order).
std::string as_answered(std::string_view json_text) { return json::to_compact(*json::parse(json_text)); }

// An ELF file with the AppImage type-2 mark at offset 8 of its header, and
// `change` applied to its bytes.
std::string marked_elf(const std::filesystem::path& elf, const std::function<void(std::string&)>& change = {}) {
  std::string bytes = tessary::testing::read_file(elf);
  bytes[8] = 'A';
  bytes[9] = 'I';
  bytes[10] = 2;
  if (change) change(bytes);
  return bytes;
}

// The new launcher: a program that leaves its marker when started.
std::filesystem::path started_probe() { return tessary::testing::build_dir() / "tessary-started-probe"; }

class UpdateHandover : public ::testing::Test {
 protected:
  UpdateHandover() {
    std::filesystem::create_directories(home_ / "apps");
    std::filesystem::create_directories(home_ / "tmp");
    tessary::testing::write_file(appimage_, "the old launcher");
    chmod(appimage_.c_str(), 0751);
  }

  std::unique_ptr<HarnessSession> harness(const std::filesystem::path& appimage) {
    return std::make_unique<HarnessSession>(
        home_.path(),
        std::map<std::string, std::string>{{"UPDATER_ENDPOINTS", peer_.endpoint_template()},
                                           {"UPDATER_PUBLIC_KEY", peer_.signer().public_key_line()},
                                           {"APPIMAGE", appimage.string()},
                                           {"TMPDIR", (home_ / "tmp").string()},
                                           {"TESSARY_STARTED_PROBE_MARKER", marker_.string()}},
        std::vector<std::string>{"--updater-ca-file", peer_.ca_file().string()}, "tessary-harness-appimage");
  }

  unsigned mode_of(const std::filesystem::path& path) const {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  bool marker_appears() const {
    for (int i = 0; i < 200 && !std::filesystem::exists(marker_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::filesystem::exists(marker_);
  }

  // The old launcher is where it was, as it was, and nothing is beside it.
  void expect_old_launcher_kept() const {
    EXPECT_EQ(tessary::testing::read_file(appimage_), "the old launcher");
    EXPECT_EQ(mode_of(appimage_), 0751u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "apps"), {}), 1);
    EXPECT_FALSE(std::filesystem::exists(marker_));
  }

  TempDir home_;
  UpdatePeer peer_;
  std::filesystem::path appimage_ = home_ / "apps" / "Tessary.AppImage";
  std::filesystem::path marker_ = home_ / "marker.txt";
};

struct HandoverCase {
  std::string name;
  std::function<std::string()> artifact;
  // Empty for an artifact that replaces the launcher and starts.
  std::string answer_prefix;
  // What the failure's log line holds.
  std::string logged_cause;
};

class HandoverCases : public UpdateHandover, public ::testing::WithParamInterface<HandoverCase> {};

TEST_P(HandoverCases, OnlyAnAppImageThatStartsStaysInstalled) {
  const HandoverCase& c = GetParam();
  const std::string artifact = c.artifact();
  peer_.serve_release("0.3.0", artifact, R"(,"notes":"New")");
  auto h = harness(appimage_);
  if (c.answer_prefix.empty()) {
    auto check = h->call("check_launcher_update");
    EXPECT_EQ(tessary::testing::value_text(check),
              as_answered(fmt::format(R"({{"currentVersion":"0.2.0","version":"0.3.0","body":"New","dateUnix":null,)"
                                      R"("target":"linux-x86_64","downloadUrl":"{}","mandatory":false}})",
                                      peer_.artifact_url())));
    h->send("download_and_install_launcher_update");
    // The install never answers: the process ends with exit code 0, its
    // input still open.
    EXPECT_EQ(h->wait_for_exit(std::chrono::seconds(30)), 0) << h->stderr_text();
    EXPECT_EQ(tessary::testing::read_file(appimage_), artifact);
    EXPECT_EQ(mode_of(appimage_), 0751u);
    ASSERT_TRUE(marker_appears()) << h->stderr_text();
    EXPECT_EQ(tessary::testing::read_file(marker_), "new launcher started\n");
    EXPECT_NE(h->stderr_text().find("[updater] started the new launcher; exiting"), std::string::npos);
    // Neither the old launcher's second name nor the download is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "apps"), {}), 1);
    return;
  }
  auto install = h->call("download_and_install_launcher_update", "{}");
  EXPECT_TRUE(tessary::testing::error_text(install).starts_with(c.answer_prefix))
      << tessary::testing::error_text(install);
  EXPECT_EQ(h->finish(), 0);
  const std::string log = h->stderr_text();
  const auto failure_line = log.find("[updater] Updater download_and_install failed: ");
  ASSERT_NE(failure_line, std::string::npos) << log;
  EXPECT_NE(log.substr(failure_line, log.find('\n', failure_line) - failure_line).find(c.logged_cause),
            std::string::npos)
      << log;
  expect_old_launcher_kept();
}

INSTANTIATE_TEST_SUITE_P(
    Artifacts, HandoverCases,
    ::testing::Values(
        HandoverCase{"AnElfOfAnotherArchitecture",
                     [] { return marked_elf("/bin/true", [](std::string& b) { b[18] = char(183), b[19] = 0; }); },
                     "Updater download_and_install failed: unsupported bundle.", "built for ELF machine 183"},
        HandoverCase{"AShellScript", [] { return std::string("#!/bin/sh\necho new launcher started\n"); },
                     "Updater download_and_install failed: unsupported bundle.", "not an ELF file"},
        // An object file (ELF type 1) for this machine: marked and signed, but
        // the system refuses to start it.
        HandoverCase{"AMarkedElfThatCannotStart",
                     [] { return marked_elf(started_probe(), [](std::string& b) { b[16] = 1, b[17] = 0; }); },
                     "Updater download_and_install failed: ",
                     "could not be started, so the old one was put back: Exec format error"},
        HandoverCase{"AMarkedElfThatStarts", [] { return marked_elf(started_probe()); }, "", ""}),
    tessary::testing::CaseName{});

TEST_F(UpdateHandover, AnArtifactSignedAsAnotherVersionIsRefused) {
  peer_.serve_release("9.9.9", marked_elf(started_probe()), "",
                      "timestamp:1 file:tessary-launcher.AppImage tessary 0.1.0");
  auto h = harness(appimage_);
  auto install = h->call("download_and_install_launcher_update");
  EXPECT_TRUE(tessary::testing::error_text(install).starts_with(
      "Updater download_and_install failed: invalid signature. current=0.2.0 target=linux arch=x86_64 "
      "detail=signature does not name version 9.9.9"))
      << tessary::testing::error_text(install);
  EXPECT_EQ(h->finish(), 0);
  expect_old_launcher_kept();
}

TEST_F(UpdateHandover, AnArtifactWithoutAnEndIsStoppedAt512MiB) {
  peer_.serve_release("0.3.0", marked_elf(started_probe()));
  peer_.server().on("GET", std::string(UpdatePeer::kArtifactPath), [](const auto&) {
    return ScriptedReply::bytes(std::string(std::size_t{1} << 20, 'x')).with_repeat_up_to(std::uint64_t{1} << 30);
  });
  auto h = harness(appimage_);
  auto install = h->call("download_and_install_launcher_update", "{}");
  const std::string error = tessary::testing::error_text(install);
  EXPECT_TRUE(error.starts_with("Updater download_and_install failed: ")) << error;
  EXPECT_NE(error.find("detail=update larger than 512 MiB"), std::string::npos) << error;
  EXPECT_EQ(h->finish(), 0);
  expect_old_launcher_kept();
  // The download folder went with the failure.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "tmp"), {}), 0);
}

// An exit during a download leaves its folder; the next start removes this
// user's download folders of processes that have ended, and nothing else.
TEST_F(UpdateHandover, StartUpRemovesLeftoverDownloadFolders) {
  const auto tmp = home_ / "tmp";
  // A process that has ended: a child of this test, reaped.
  tessary::testing::PipedChild ended("/bin/true", {}, {}, home_ / "true-stderr.txt", home_.path());
  const int dead = ended.pid();
  const auto exit = ended.wait(std::chrono::seconds(10));
  ASSERT_TRUE(exit && exit->exited);
  const std::string leftover = fmt::format("tessary-update-{}-a1B2c3", dead);
  const std::string running = fmt::format("tessary-update-{}-d4E5f6", getpid());
  tessary::testing::write_file(tmp / leftover / "update.download", "half an update");
  tessary::testing::write_file(tmp / running / "update.download", "a download going on");
  tessary::testing::write_file(tmp / "tessary-update-notes.txt", "not a download folder");
  auto h = harness(appimage_);
  EXPECT_EQ(h->finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / leftover));
  EXPECT_TRUE(std::filesystem::exists(tmp / running / "update.download"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "tessary-update-notes.txt"));
  EXPECT_NE(h->stderr_text().find("[updater] removed the leftover download folder " + (tmp / leftover).string()),
            std::string::npos)
      << h->stderr_text();
}

TEST_F(UpdateHandover, ABadSignatureLeavesTheAppImageAsItWas) {
  peer_.serve_release("0.3.0", marked_elf(started_probe()));
  const std::string tampered = marked_elf(started_probe()) + "more";
  peer_.server().on("GET", std::string(UpdatePeer::kArtifactPath),
                    [tampered](const auto&) { return ScriptedReply::bytes(tampered); });
  auto h = harness(appimage_);
  auto install = h->call("download_and_install_launcher_update");
  EXPECT_TRUE(tessary::testing::error_text(install).starts_with(
      "Updater download_and_install failed: invalid signature. current=0.2.0 target=linux arch=x86_64 "
      "detail=minisign signature verification failed"))
      << tessary::testing::error_text(install);
  EXPECT_EQ(
      tessary::testing::value_text(h->call("get_launcher_progress")),
      as_answered(R"({"stage":"update","percent":100,"detail":"Устанавливаем обновление лаунчера","speed":null})"));
  EXPECT_EQ(h->finish(), 0);
  EXPECT_EQ(tessary::testing::read_file(appimage_), "the old launcher");
  EXPECT_EQ(mode_of(appimage_), 0751u);
  EXPECT_FALSE(std::filesystem::exists(marker_));
}

TEST_F(UpdateHandover, AnAppImagePathThatIsALinkIsNotReplaced) {
  peer_.serve_release("0.3.0", marked_elf(started_probe()));
  const auto link = home_ / "apps" / "link.AppImage";
  std::filesystem::create_symlink(appimage_, link);
  auto h = harness(link);
  auto install = h->call("download_and_install_launcher_update");
  EXPECT_TRUE(
      tessary::testing::error_text(install).starts_with("Updater download_and_install failed: unsupported bundle."))
      << tessary::testing::error_text(install);
  EXPECT_EQ(h->finish(), 0);
  EXPECT_EQ(tessary::testing::read_file(appimage_), "the old launcher");
}

}  // namespace
