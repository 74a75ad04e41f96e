// The update hand-over of an AppImage build: the real headless driver marked
// as an AppImage (build/tessary-harness-appimage) installs a signed artifact
// from a loopback HTTPS update server in place of the file that $APPIMAGE
// names, starts it and waits for it to confirm its start; an artifact that
// cannot run, or that starts and does not confirm, never stays there. The old
// launcher beside it is a copy of the same driver, so that it can be started
// again and tell of the restore.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

constexpr std::string_view kAppImageName = "Tessary.AppImage";
constexpr std::string_view kRestoredLine = "[updater] the update could not start; the previous version was restored: ";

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

// A new launcher that leaves its marker when started (and, as asked, crashes
// or hangs then); it never confirms its start.
std::filesystem::path started_probe() { return tessary::testing::build_dir() / "tessary-started-probe"; }
// The launcher itself: it confirms its start once it is ready.
std::filesystem::path marked_harness() { return tessary::testing::build_dir() / "tessary-harness-appimage"; }

template <class Ready>
bool eventually(Ready ready, std::chrono::seconds patience = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// A process id that no process has now: a child of this test, reaped.
int ended_process_id(const std::filesystem::path& home) {
  tessary::testing::PipedChild ended("/bin/true", {}, {}, home / "true-stderr.txt", home);
  const int pid = ended.pid();
  const auto exit = ended.wait(std::chrono::seconds(10));
  EXPECT_TRUE(exit && exit->exited);
  return pid;
}

class UpdateHandover : public ::testing::Test {
 public:
  // A file of the hand-over of process `pid` beside the AppImage: ".{name}.{pid}{ending}".
  std::filesystem::path beside(std::string_view ending, long pid) const {
    return home_ / "apps" / fmt::format(".{}.{}{}", kAppImageName, pid, ending);
  }
  const std::filesystem::path& appimage() const { return appimage_; }

 protected:
  UpdateHandover() {
    std::filesystem::create_directories(home_ / "apps");
    std::filesystem::create_directories(home_ / "tmp");
    tessary::testing::write_file(appimage_, old_launcher_);
    chmod(appimage_.c_str(), 0751);
  }

  std::unique_ptr<HarnessSession> harness(const std::filesystem::path& appimage,
                                          const std::map<std::string, std::string>& env = {},
                                          const std::vector<std::string>& args = {}) {
    std::map<std::string, std::string> full{{"UPDATER_ENDPOINTS", peer_.endpoint_template()},
                                            {"UPDATER_PUBLIC_KEY", peer_.signer().public_key_line()},
                                            {"APPIMAGE", appimage.string()},
                                            {"TMPDIR", (home_ / "tmp").string()},
                                            {"TESSARY_STARTED_PROBE_MARKER", marker_.string()}};
    full.insert(env.begin(), env.end());
    std::vector<std::string> all{"--updater-ca-file", peer_.ca_file().string()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<HarnessSession>(home_.path(), full, all, "tessary-harness-appimage");
  }

  static unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  // Whether the file holds these bytes (a launcher is too large to be shown).
  static bool holds(const std::filesystem::path& path, const std::string& bytes) {
    return std::filesystem::exists(path) && tessary::testing::read_file(path) == bytes;
  }

  bool marker_appears() const {
    return eventually([&] { return std::filesystem::exists(marker_); }, std::chrono::seconds(10));
  }

  std::string launcher_log() const {
    const auto log = home_ / ".tessary_launcher" / "launcher.log";
    return std::filesystem::exists(log) ? tessary::testing::read_file(log) : std::string();
  }
  // Whether the launchers of this home log the text (they may still start).
  bool logged(std::string_view text) const {
    return eventually([&] { return launcher_log().find(text) != std::string::npos; });
  }

  // Whether every launcher of this home has ended: none holds its lock.
  bool launchers_ended() const {
    const auto lock = home_ / ".tessary_launcher" / "launcher.lock";
    return eventually([&] {
      const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return errno == ENOENT;
      const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
      close(fd);
      return free;
    });
  }

  // The names beside the AppImage, in order.
  std::vector<std::string> beside_appimage() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_ / "apps")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The old launcher is where it was, as it was, and nothing is beside it.
  void expect_old_launcher_kept() const {
    EXPECT_TRUE(holds(appimage_, old_launcher_));
    EXPECT_EQ(mode_of(appimage_), 0751u);
    EXPECT_EQ(beside_appimage(), std::vector<std::string>{std::string(kAppImageName)});
    EXPECT_FALSE(std::filesystem::exists(marker_));
  }

  TempDir home_;
  UpdatePeer peer_;
  std::filesystem::path appimage_ = home_ / "apps" / std::string(kAppImageName);
  std::filesystem::path marker_ = home_ / "marker.txt";
  const std::string old_launcher_ = tessary::testing::read_file(marked_harness());
};

enum class Outcome { Refused, Installed, RolledBack };

struct HandoverCase {
  std::string name;
  std::function<std::string()> artifact;
  Outcome outcome = Outcome::Refused;
  // Refused: the beginning of the answer. RolledBack: the reason logged and
  // left for the old launcher.
  std::string expected{};
  // Refused: what the failure's log line holds.
  std::string logged_cause{};
  // For the new launcher (the probe's mode).
  std::map<std::string, std::string> env{};
  std::vector<std::string> args{};
};

class HandoverCases : public UpdateHandover, public ::testing::WithParamInterface<HandoverCase> {};

TEST_P(HandoverCases, OnlyAnAppImageThatConfirmsItsStartStaysInstalled) {
  const HandoverCase& c = GetParam();
  const std::string artifact = c.artifact();
  peer_.serve_release("0.3.0", artifact, R"(,"notes":"New")");
  auto h = harness(appimage_, c.env, c.args);
  if (c.outcome == Outcome::Refused) {
    auto install = h->call("download_and_install_launcher_update", "{}");
    EXPECT_TRUE(tessary::testing::error_text(install).starts_with(c.expected)) << tessary::testing::error_text(install);
    EXPECT_EQ(h->finish(), 0);
    const std::string log = h->stderr_text();
    const auto failure_line = log.find("[updater] Updater download_and_install failed: ");
    ASSERT_NE(failure_line, std::string::npos) << log;
    EXPECT_NE(log.substr(failure_line, log.find('\n', failure_line) - failure_line).find(c.logged_cause),
              std::string::npos)
        << log;
    expect_old_launcher_kept();
    return;
  }
  auto check = h->call("check_launcher_update");
  EXPECT_EQ(tessary::testing::value_text(check),
            as_answered(fmt::format(R"({{"currentVersion":"0.2.0","version":"0.3.0","body":"New","dateUnix":null,)"
                                    R"("target":"linux-x86_64","downloadUrl":"{}","mandatory":false}})",
                                    peer_.artifact_url())));
  h->send("download_and_install_launcher_update");
  // The install never answers: the process ends with exit code 0, its input
  // still open.
  EXPECT_EQ(h->wait_for_exit(std::chrono::seconds(90)), 0) << h->stderr_text();
  const std::string handing_over = h->stderr_text();
  EXPECT_NE(handing_over.find("[updater] started the new launcher; waiting up to "), std::string::npos) << handing_over;
  if (c.outcome == Outcome::Installed) {
    EXPECT_NE(handing_over.find("[updater] the new launcher confirmed its start; exiting"), std::string::npos)
        << handing_over;
    // The new launcher's own word, in the log the launchers share.
    EXPECT_TRUE(logged(fmt::format("[updater] confirmed the start to the hand-over of process {}", h->pid())))
        << launcher_log();
    ASSERT_TRUE(launchers_ended());
    EXPECT_TRUE(holds(appimage_, artifact));
    EXPECT_EQ(mode_of(appimage_), 0751u);
    // Neither the old launcher's second name, the confirmation nor the
    // download is left beside it.
    EXPECT_EQ(beside_appimage(), std::vector<std::string>{std::string(kAppImageName)});
    EXPECT_EQ(launcher_log().find(kRestoredLine), std::string::npos) << launcher_log();
    return;
  }
  ASSERT_TRUE(marker_appears()) << handing_over;
  EXPECT_NE(handing_over.find(fmt::format("[updater] {}; putting the old launcher back", c.expected)),
            std::string::npos)
      << handing_over;
  EXPECT_NE(handing_over.find("[updater] started the old launcher again; exiting"), std::string::npos) << handing_over;
  // The old launcher runs again and tells why.
  EXPECT_TRUE(logged(std::string(kRestoredLine) + c.expected + "\n")) << launcher_log();
  ASSERT_TRUE(launchers_ended());
  EXPECT_TRUE(holds(appimage_, old_launcher_));
  EXPECT_EQ(mode_of(appimage_), 0751u);
  EXPECT_EQ(beside_appimage(), std::vector<std::string>{std::string(kAppImageName)});
  // A new launcher that hung was ended.
  if (const auto pid_file = marker_.string() + ".pid"; std::filesystem::exists(pid_file)) {
    const pid_t hung = std::stoi(tessary::testing::read_file(pid_file));
    EXPECT_TRUE(eventually([hung] { return kill(hung, 0) != 0 && errno == ESRCH; }, std::chrono::seconds(10)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Artifacts, HandoverCases,
    ::testing::Values(
        HandoverCase{"AnElfOfAnotherArchitecture",
                     [] { return marked_elf("/bin/true", [](std::string& b) { b[18] = char(183), b[19] = 0; }); },
                     Outcome::Refused, "Updater download_and_install failed: unsupported bundle.",
                     "built for ELF machine 183"},
        HandoverCase{"AShellScript", [] { return std::string("#!/bin/sh\necho new launcher started\n"); },
                     Outcome::Refused, "Updater download_and_install failed: unsupported bundle.", "not an ELF file"},
        // An object file (ELF type 1) for this machine: marked and signed, but
        // the system refuses to start it.
        HandoverCase{"AMarkedElfThatCannotStart",
                     [] { return marked_elf(started_probe(), [](std::string& b) { b[16] = 1, b[17] = 0; }); },
                     Outcome::Refused, "Updater download_and_install failed: ",
                     "could not be started, so the old one was put back: Exec format error"},
        HandoverCase{"AMarkedElfThatCrashesAfterItsStart",
                     [] { return marked_elf(started_probe()); },
                     Outcome::RolledBack,
                     "the new launcher ended before it confirmed its start",
                     "",
                     {{"TESSARY_STARTED_PROBE_MODE", "crash"}}},
        HandoverCase{"AMarkedElfThatHangsWithoutConfirming",
                     [] { return marked_elf(started_probe()); },
                     Outcome::RolledBack,
                     "the new launcher did not confirm its start within 1 s",
                     "",
                     {{"TESSARY_STARTED_PROBE_MODE", "hang"}},
                     {"--update-start-wait-ms", "1000"}},
        HandoverCase{"ALauncherThatConfirmsItsStart", [] { return marked_elf(marked_harness()); }, Outcome::Installed}),
    tessary::testing::CaseName{});

// What a hand-over killed on its way leaves beside the AppImage (its own
// files only, named for its process), and what the next start does with it.
struct LeftoverCase {
  std::string name;
  // Writes the files that the hand-over of the process `dead` left.
  std::function<void(const UpdateHandover&, long dead)> leave;
};

class LeftoverCases : public UpdateHandover, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverCases, TheNextStartRemovesThem) {
  const long dead = ended_process_id(home_.path());
  GetParam().leave(*this, dead);
  // Another launcher's files of the same kinds.
  tessary::testing::write_file(home_ / "apps" / ".Other.AppImage.1-0.new", "another launcher's");
  auto h = harness(appimage_);
  EXPECT_EQ(tessary::testing::value_text(h->call("get_app_version")), "\"0.2.0\"");
  EXPECT_EQ(h->finish(), 0);
  EXPECT_TRUE(holds(appimage_, old_launcher_));
  EXPECT_EQ(mode_of(appimage_), 0751u);
  EXPECT_EQ(beside_appimage(), (std::vector<std::string>{".Other.AppImage.1-0.new", std::string(kAppImageName)}));
  EXPECT_EQ(launcher_log().find(kRestoredLine), std::string::npos) << launcher_log();
}

INSTANTIATE_TEST_SUITE_P(
    Kills, LeftoverCases,
    ::testing::Values(
        // During the copy: the new launcher half written, the old one kept as
        // a second name of the AppImage.
        LeftoverCase{"DuringTheCopy",
                     [](const UpdateHandover& fixture, long dead) {
                       tessary::testing::write_file(fixture.beside("-0.new", dead), "half a launcher");
                       std::filesystem::create_hard_link(fixture.appimage(), fixture.beside(".previous", dead));
                     }},
        // After the new launcher confirmed its start, before the old one was removed.
        LeftoverCase{"AfterTheConfirmation",
                     [](const UpdateHandover& fixture, long dead) {
                       tessary::testing::write_file(fixture.beside(".previous", dead), "the launcher before");
                       tessary::testing::write_file(fixture.beside(".confirmed", dead), "confirmed\n");
                     }},
        // After the old launcher was removed, before the confirmation was.
        LeftoverCase{"AtTheEnd",
                     [](const UpdateHandover& fixture, long dead) {
                       tessary::testing::write_file(fixture.beside(".confirmed", dead), "confirmed\n");
                     }}),
    tessary::testing::CaseName{});

// The old launcher was killed while it waited for a new launcher that did not
// confirm: the next start puts the old one back, starts it again and ends,
// and the old one tells of the restore.
TEST_F(UpdateHandover, AKillDuringTheWaitIsUndoneByTheNextStart) {
  peer_.serve_release("0.3.0", marked_elf(started_probe()));
  auto h = harness(appimage_, {{"TESSARY_STARTED_PROBE_MODE", "hang"}});
  h->send("download_and_install_launcher_update");
  ASSERT_TRUE(logged("[updater] started the new launcher; waiting up to 30 s")) << h->stderr_text();
  const int old_pid = h->pid();
  ASSERT_EQ(kill(old_pid, SIGKILL), 0);
  EXPECT_NE(h->wait_for_exit(std::chrono::seconds(20)), 0);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marker_.string() + ".pid"); }));
  const pid_t hung = std::stoi(tessary::testing::read_file(marker_.string() + ".pid"));
  kill(hung, SIGKILL);
  ASSERT_TRUE(eventually([hung] { return kill(hung, 0) != 0 && errno == ESRCH; }));
  EXPECT_EQ(beside_appimage(), (std::vector<std::string>{fmt::format(".{}.{}.previous", kAppImageName, old_pid),
                                                         std::string(kAppImageName)}));
  EXPECT_FALSE(holds(appimage_, old_launcher_));

  auto next = harness(appimage_);
  // It ends without reading its input.
  EXPECT_EQ(next->wait_for_exit(std::chrono::seconds(30)), 0) << next->stderr_text();
  const std::string reason = fmt::format(
      "the launcher that installed the update (process {}) ended before the new one confirmed its start", old_pid);
  EXPECT_NE(next->stderr_text().find("[updater] started the old launcher again; exiting"), std::string::npos)
      << next->stderr_text();
  EXPECT_TRUE(logged(std::string(kRestoredLine) + reason + "\n")) << launcher_log();
  ASSERT_TRUE(launchers_ended());
  EXPECT_TRUE(holds(appimage_, old_launcher_));
  EXPECT_EQ(mode_of(appimage_), 0751u);
  EXPECT_EQ(beside_appimage(), std::vector<std::string>{std::string(kAppImageName)});
}

// A hand-over still going on (its process runs: this test's) keeps its files.
TEST_F(UpdateHandover, TheFilesOfAHandOverGoingOnAreKept) {
  const long running = getpid();
  tessary::testing::write_file(beside("-0.new", running), "a launcher being written");
  tessary::testing::write_file(beside(".previous", running), "the launcher before");
  auto h = harness(appimage_);
  EXPECT_EQ(h->finish(), 0);
  EXPECT_TRUE(holds(appimage_, old_launcher_));
  EXPECT_EQ(beside_appimage(), (std::vector<std::string>{fmt::format(".{}.{}-0.new", kAppImageName, running),
                                                         fmt::format(".{}.{}.confirmed", kAppImageName, running),
                                                         fmt::format(".{}.{}.previous", kAppImageName, running),
                                                         std::string(kAppImageName)}));
  // The launcher that started meanwhile from the AppImage confirmed its start to that hand-over.
  EXPECT_EQ(tessary::testing::read_file(beside(".confirmed", running)), "confirmed\n");
}

// The old launcher, started again after a restore, tells the page at once: the
// progress report of stage "update-restored", which the page reads at its start.
TEST_F(UpdateHandover, TheStartAfterARestoreTellsThePage) {
  tessary::testing::write_file(home_ / "apps" / fmt::format(".{}.restored", kAppImageName),
                               "the new launcher ended before it confirmed its start");
  auto h = harness(appimage_);
  EXPECT_EQ(tessary::testing::value_text(h->call("get_launcher_progress")),
            as_answered(R"({"stage":"update-restored","percent":100,)"
                        R"("detail":"the update could not start; the previous version was restored","speed":null})"));
  EXPECT_EQ(h->finish(), 0);
  EXPECT_NE(
      h->stderr_text().find(std::string(kRestoredLine) + "the new launcher ended before it confirmed its start\n"),
      std::string::npos)
      << h->stderr_text();
  EXPECT_EQ(beside_appimage(), std::vector<std::string>{std::string(kAppImageName)});
  // Told once.
  auto again = harness(appimage_);
  EXPECT_EQ(tessary::testing::value_text(again->call("get_launcher_progress")), "null");
  EXPECT_EQ(again->finish(), 0);
}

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
  // 512 MiB go through the download and its digest first: a slow build (the
  // sanitizers') takes longer than the usual wait for an answer.
  auto install = h->answer(h->send("download_and_install_launcher_update", "{}"), std::chrono::minutes(5));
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
  const int dead = ended_process_id(home_.path());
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
  expect_old_launcher_kept();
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
  EXPECT_TRUE(holds(appimage_, old_launcher_));
}

}  // namespace
