// The update hand-over of an AppImage build: the real headless driver marked
// as an AppImage (build/tessary-harness-appimage) installs a signed shell
// script from a loopback HTTPS update server in place of the file that
// $APPIMAGE names, starts it and exits.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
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

class UpdateHandover : public ::testing::Test {
 protected:
  UpdateHandover() {
    std::filesystem::create_directories(home_ / "apps");
    tessary::testing::write_file(appimage_, "the old launcher");
    chmod(appimage_.c_str(), 0751);
  }

  std::unique_ptr<HarnessSession> harness(const std::filesystem::path& appimage) {
    return std::make_unique<HarnessSession>(
        home_.path(),
        std::map<std::string, std::string>{{"UPDATER_ENDPOINTS", peer_.endpoint_template()},
                                           {"UPDATER_PUBLIC_KEY", peer_.signer().public_key_line()},
                                           {"APPIMAGE", appimage.string()}},
        std::vector<std::string>{"--updater-ca-file", peer_.ca_file().string()}, "tessary-harness-appimage");
  }

  unsigned mode_of(const std::filesystem::path& path) const {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  // The new launcher: a script that leaves its marker.
  std::string new_launcher() const {
    return fmt::format("#!/bin/sh\necho new launcher started > '{}'\n", marker_.string());
  }

  TempDir home_;
  UpdatePeer peer_;
  std::filesystem::path appimage_ = home_ / "apps" / "Tessary.AppImage";
  std::filesystem::path marker_ = home_ / "marker.txt";
};

TEST_F(UpdateHandover, TheVerifiedScriptReplacesTheAppImageAndRuns) {
  peer_.serve_release("0.3.0", new_launcher(), R"(,"notes":"New")");
  auto h = harness(appimage_);
  auto check = h->call("check_launcher_update");
  EXPECT_EQ(tessary::testing::value_text(check),
            as_answered(fmt::format(R"({{"currentVersion":"0.2.0","version":"0.3.0","body":"New","dateUnix":null,)"
                                    R"("target":"linux-x86_64","downloadUrl":"{}","mandatory":false}})",
                                    peer_.artifact_url())));
  h->send("download_and_install_launcher_update");
  // The install never answers: the process ends with exit code 0.
  EXPECT_EQ(h->finish(std::chrono::seconds(30)), 0) << h->stderr_text();
  EXPECT_EQ(tessary::testing::read_file(appimage_), new_launcher());
  EXPECT_EQ(mode_of(appimage_), 0751u);
  for (int i = 0; i < 200 && !std::filesystem::exists(marker_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(std::filesystem::exists(marker_)) << h->stderr_text();
  EXPECT_EQ(tessary::testing::read_file(marker_), "new launcher started\n");
  EXPECT_NE(h->stderr_text().find("[updater] started the new launcher; exiting"), std::string::npos);
  // Nothing of the download is left behind beside the AppImage.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "apps"), {}), 1);
}

TEST_F(UpdateHandover, ABadSignatureLeavesTheAppImageAsItWas) {
  peer_.serve_release("0.3.0", new_launcher());
  const std::string tampered = new_launcher() + "echo more\n";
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
  peer_.serve_release("0.3.0", new_launcher());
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
