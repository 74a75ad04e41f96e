// install_assembly, get_optional_mods and save_optional_mods through the real
// headless driver, with HOME and the game directory in temporary folders and
// the assembly on a loopback file host.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "base/file_hash.hpp"
#include "base/sha256.hpp"
#include "core/game_folders.hpp"
#include "model/json_writer.hpp"
#include "model/launch_records.hpp"
#include "platform/temporary_files.hpp"
#include "support/child_process.hpp"
#include "support/file_host.hpp"
#include "support/harness_session.hpp"
#include "support/json_text.hpp"
#include "support/sample_bytes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "sync/file_sync.hpp"
#include "sync/hashes_ahead.hpp"

using namespace tessary;
using namespace std::chrono_literals;
using tessary::testing::error_text;
using tessary::testing::FileFaults;
using tessary::testing::FileHost;
using tessary::testing::HarnessSession;
using tessary::testing::parsed_json;
using tessary::testing::read_file;
using tessary::testing::TempDir;
using tessary::testing::value_text;
using tessary::testing::write_file;
namespace fs = std::filesystem;

namespace {

// The hash and size are worked out from the bytes handed in, not from what the URL serves. An
// entry therefore describes its download only when the caller put the same bytes at that URL. The
// size is cast to a fixed 64-bit type before it goes into the JSON value.
json::Value entry_of(const std::string& path, const std::string& url, const std::string& bytes) {
  return json::Object{{"path", path},
                      {"url", url},
                      {"sha256", base::sha256_hex_lower(bytes)},
                      {"size", static_cast<std::uint64_t>(bytes.size())}};
}

// One assembly on the file host: its manifests, the version description,
// the files and the optional mods, published again after every change.
class SampleAssembly {
 public:
  // The sizes differ on purpose for later tests: big.bin has 300,000 bytes, so it can be cut or
  // held after 1,000, while the config files have only a few. The constructor ends with publish(),
  // so a test that changes nothing can install straight away. A test that changes the maps
  // afterwards must publish again itself.
  SampleAssembly() {
    data_["assets/objects/aa/big.bin"] = tessary::testing::sample_bytes("big", 300000);
    data_["assets/old/deep/x.bin"] = tessary::testing::sample_bytes("old", 1000);
    data_["config/seed.txt"] = "seed content";
    data_["config/launcher.cfg"] = "cfg";
    game_["mods/core.jar"] = tessary::testing::sample_bytes("core", 20000);
    game_["options.txt"] = "fov=70";
    mods_["minimap"] = tessary::testing::sample_bytes("minimap", 4000);
    mods_["zoom"] = tessary::testing::sample_bytes("zoom", 3000);
    client_ = tessary::testing::sample_bytes("client", 50000);
    library_ = tessary::testing::sample_bytes("library", 7000);
    publish();
  }

  // Rebuilds every document from the current maps and puts all of it on the host again. Bodies go
  // up first, because put() returns the URL the documents need. Nothing is ever taken off the
  // host: erasing a map entry only removes it from the next manifest, and its old body stays where
  // it was.
  void publish() {
    const std::string client_url = host.put("/blobs/client.jar", client_);
    const std::string library_url = host.put("/blobs/lib.jar", library_);
    // The two libraries differ in what they state: the first has a SHA-1 but no size, the second
    // has neither and its name marks it as Windows natives. The client has both. These entries
    // carry no SHA-256, so the sync has to check the jars by SHA-1.
    const json::Value description = json::Object{
        {"id", "1.20.1"},
        {"downloads", json::Object{{"client", json::Object{{"url", client_url},
                                                           {"sha1", tessary::testing::sha1_hex(client_)},
                                                           {"size", static_cast<std::uint64_t>(client_.size())}}}}},
        {"libraries",
         json::Array{
             json::Object{{"downloads",
                           json::Object{{"artifact", json::Object{{"path", "org/x/lib/1.0/lib-1.0.jar"},
                                                                  {"url", library_url},
                                                                  {"sha1", tessary::testing::sha1_hex(library_)}}}}}},
             json::Object{{"downloads",
                           json::Object{{"artifact", json::Object{{"path", "org/x/lib/1.0/lib-1.0-natives-windows.jar"},
                                                                  {"url", library_url}}}}}}}}};
    // The text is made once and used for the body, the hash and the size. Serialising it
    // separately for each could break the match between the manifest entry and the download.
    const std::string description_text = json::to_pretty(description);
    // This path starts with a slash, unlike the others, yet the state and progress reports are
    // expected to show it as versions/1.20.1/1.20.1.json. The entry thereby also covers the
    // normalising of paths.
    json::Array files{
        entry_of("/versions/1.20.1/1.20.1.json", host.put("/v/1.20.1.json", description_text), description_text)};
    // The maps are sorted, so entries appear in path order. The test with twenty files relies on
    // this when it calls f04 the fifth of them.
    for (const auto& [path, bytes] : data_) files.push_back(entry_of(path, host.put("/data/" + path, bytes), bytes));
    // Extra entries go in exactly as given, with no body put on the host for them. That is how a
    // test gets paths into the manifest that the maps would also turn into host URLs.
    for (const json::Value& extra : extra_entries) files.push_back(extra);
    // Cleanup is on for assets, libraries and versions, but config is not in the managed list. The
    // file config/launcher.cfg is still recorded with mode managed, while config/seed.txt is a
    // seed, so a player's edit to it survives.
    host.put("/assembly.json",
             json::to_compact(json::Object{
                 {"version", "3"},
                 {"payload", json::Object{{"files", std::move(files)},
                                          {"directory_policy",
                                           json::Object{{"cleanup", true},
                                                        {"managed", json::Array{"assets", "libraries", "versions"}},
                                                        {"seed", json::Array{"config/seed.txt"}}}}}}}));
    json::Array game_files;
    for (const auto& [path, bytes] : game_) {
      game_files.push_back(entry_of(path, host.put("/game/" + path, bytes), bytes));
    }
    // This path lies below the profile's buildUrl, which ends in /build/. Moving one without the
    // other would leave the install without its game manifest.
    host.put("/build/game/manifest.tsr",
             json::to_compact(json::Object{
                 {"version", "g1"},
                 {"payload", json::Object{{"files", std::move(game_files)},
                                          {"directory_policy",
                                           game_cleans_mods
                                               ? json::Object{{"cleanup", true},
                                                              {"managed", json::Array{"mods"}},
                                                              {"seed", json::Array{"options.txt"}}}
                                               : json::Object{{"cleanup", false},
                                                              {"seed", json::Array{"options.txt"}}}}}}}));
    // A mod is listed by id with a URL and a SHA-256 but no target path or size. The installed
    // file is expected at mods/<id>.jar in the game folder, for instance mods/minimap.jar.
    json::Array mods;
    for (const auto& [id, bytes] : mods_) {
      mods.push_back(json::Object{{"id", id},
                                  {"title", id},
                                  {"files", json::Array{json::Object{{"url", host.put("/mods/" + id + ".jar", bytes)},
                                                                     {"sha256", base::sha256_hex_lower(bytes)}}}}});
    }
    host.put("/optional-mods", json::to_compact(json::Value(std::move(mods))));
    // The jar is read from the build folder, so it must have been put there before these tests
    // run. env() hashes the same file, which keeps the served bytes and the expected SHA-256 in
    // step.
    host.put("/agent.jar",
             read_file(tessary::testing::build_dir() / "devnet-agent" / "authlib-injector-1.2.5-alpha-1.jar"));
  }

  // Only the name varies between callers, and the name decides the folder an assembly gets. The
  // serverName stays "test" for all of them, which is why the message about another launcher
  // speaks of "installing test" whatever the name.
  std::string profile_json(std::string_view name = "Tessary Test") const {
    return json::to_compact(json::Object{{"name", std::string(name)},
                                         {"serverName", "test"},
                                         {"loader", "vanilla"},
                                         {"minecraftVersion", "1.20.1"},
                                         {"manifestUrl", host_url("/assembly.json")},
                                         {"buildUrl", host_url("/build/")}});
  }
  // The cast lets const methods such as profile_json() and env() ask the host for a URL. It stays
  // well defined as long as no SampleAssembly object is itself declared const.
  std::string host_url(std::string_view path) const { return const_cast<FileHost&>(host).url(path); }

  FileHost host;
  // Keys are paths below the assembly's data folder and values are whole file contents. The tests
  // compare the disk with these maps, so a change made here after an install also changes what the
  // checks expect.
  std::map<std::string, std::string> data_;
  std::map<std::string, std::string> game_;
  // Keyed by mod id, not by path, unlike the two maps above.
  std::map<std::string, std::string> mods_;
  std::vector<json::Value> extra_entries;
  // The game manifest owns the mods folder: `managed: ["mods"], cleanup: true`.
  bool game_cleans_mods = false;
  std::string client_;
  std::string library_;
};

// Each test gets its own home folder and file host, so request counts start at zero and no state
// carries over. The usual course is to change assembly_, publish, run a harness, then compare the
// answers, log lines, requests and files on disk.
class InstallThroughTheHarness : public ::testing::Test {
 protected:
  fs::path games() const { return home_ / "games"; }
  // An assembly is split over two trees: files of scope "assembly" and the state go here, while
  // the game manifest's files and the optional mods go to game_dir(). Both use the same folder
  // name.
  fs::path data_dir() const { return games() / "game_data/assembly" / folder(); }
  fs::path game_dir() const { return games() / "game/assembly" / folder(); }
  // Calls the launcher's own function, so the tests find the folder whatever the naming rule makes
  // of the name.
  static std::string folder() { return core::sanitize_profile_dir_name("Tessary Test"); }
  fs::path state_file() const { return data_dir() / "profile-state.json"; }

  // Points the optional mods list and the agent jar at the loopback host and gives the jar's hash
  // to match. Every harness in this fixture needs these, also those started without run().
  std::map<std::string, std::string> env() const {
    return {
        {"OPTIONAL_MODS_URL", assembly_.host_url("/optional-mods")},
        {"AUTHLIB_INJECTOR_URLS", assembly_.host_url("/agent.jar")},
        {"AUTHLIB_INJECTOR_SHA256", base::sha256_hex_lower(read_file(tessary::testing::build_dir() / "devnet-agent" /
                                                                     "authlib-injector-1.2.5-alpha-1.jar"))}};
  }
  // The profile is already JSON and is pasted in as it is, but the folder is a plain path and has
  // to be quoted and escaped. The closing brace is added last, because the escaping appends to the
  // string.
  std::string install_args(std::string_view name = "Tessary Test") const {
    std::string args = R"({"profile":)" + assembly_.profile_json(name) + R"(,"gameDirectory":)";
    json::write_escaped_string(args, games().string());
    return args + "}";
  }
  // ids_json is pasted in unquoted, so it must be a complete JSON array such as
  // ["minimap","zoom"].
  std::string select_args(std::string_view ids_json) const {
    return R"({"profile":)" + assembly_.profile_json() + R"(,"selected":)" + std::string(ids_json) + "}";
  }
  // One harness that runs the calls and ends.
  struct Run {
    // One answer per call, in the order of the calls, whereas reports and lines cover the whole
    // session without saying which call they belong to.
    std::vector<json::Value> answers;
    std::vector<model::LauncherProgress> reports;
    std::vector<std::string> lines;
  };
  // Starts a fresh harness for each use, so what a later run knows of an earlier one comes from
  // disk. Each call is answered before the next is sent, which lets a save_optional_mods take
  // effect before the install behind it. Tests that need overlapping calls drive a HarnessSession
  // themselves.
  Run run(const std::vector<std::pair<std::string, std::string>>& calls,
          const std::map<std::string, std::string>& more_env = {}) {
    std::map<std::string, std::string> variables = env();
    // Assignment rather than insertion, so a variable of the caller replaces one of the same name
    // from env().
    for (const auto& [name, value] : more_env) variables[name] = value;
    HarnessSession harness(home_.path(), variables);
    Run out;
    for (const auto& [cmd, args] : calls) out.answers.push_back(harness.answer(harness.send(cmd, args), 60s));
    // The harness is ended before its events are read, so nothing is still being written when they
    // are collected. EXPECT is used because a fatal ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(harness.finish(), 0);
    for (const json::Value& event : harness.events("launcher://progress")) {
      // The payload, stage and percent are dereferenced unchecked, so each progress event must
      // have them. Detail and speed must be present too, but may be null, which leaves the
      // optional empty.
      const json::Value& p = *event.get("payload");
      model::LauncherProgress report{std::string(*p.get("stage")->string_if()),
                                     static_cast<std::uint8_t>(*p.get("percent")->as_u64()), std::nullopt,
                                     std::nullopt};
      if (const auto d = p.get("detail")->string_if()) report.detail = *d;
      if (const auto s = p.get("speed")->string_if()) report.speed = *s;
      out.reports.push_back(std::move(report));
    }
    for (const json::Value& event : harness.events("launcher://log"))
      out.lines.emplace_back(*event.get("payload")->string_if());
    return out;
  }
  Run install() { return run({{"install_assembly", install_args()}}); }
  // The number of free bytes is passed as decimal text in an environment variable that stands in
  // for the real disk figure.
  Run install_with_free_space(std::string bytes) {
    return run({{"install_assembly", install_args()}}, {{"TESSARY_TEST_HOOK_FREE_SPACE_BYTES", std::move(bytes)}});
  }
  // Counts lines that contain the text, not occurrences, so a line holding it twice counts once. A
  // short text also matches longer lines: "sync cleanup " catches every kind of cleanup line.
  static std::size_t count_lines(const Run& r, std::string_view part) {
    return static_cast<std::size_t>(std::count_if(
        r.lines.begin(), r.lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  fs::path data_dir_of(std::string_view name) const {
    return games() / "game_data/assembly" / core::sanitize_profile_dir_name(name);
  }
  fs::path game_dir_of(std::string_view name) const {
    return games() / "game/assembly" / core::sanitize_profile_dir_name(name);
  }
  // Every file of the assembly is in place, whole and as the manifests give it.
  void expect_every_file_in_place(std::string_view name) const {
    // The expectation is whatever the maps hold at the time of the call, so call this only after
    // installing what was last published. It covers both manifests and the client jar, but not the
    // library or the optional mods.
    for (const auto& [path, bytes] : assembly_.data_) {
      EXPECT_EQ(read_file(data_dir_of(name) / path), bytes) << name << ": " << path;
    }
    for (const auto& [path, bytes] : assembly_.game_) {
      EXPECT_EQ(read_file(game_dir_of(name) / path), bytes) << name << ": " << path;
    }
    EXPECT_EQ(read_file(data_dir_of(name) / "versions/1.20.1/client.jar"), assembly_.client_) << name;
  }
  static bool succeeded(const json::Value& answer) { return *answer.get("ok")->bool_if(); }
  // Recognises temporary files by the sync's own naming test, so a player's file that merely ends
  // in .download is not counted, nor is the temporary file of the state. The games folder must
  // exist, since the iterator throws otherwise.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    for (const auto& item : fs::recursive_directory_iterator(games())) {
      if (sync::is_download_temp_name(item.path().filename().string())) out.push_back(item.path());
    }
    return out;
  }

  TempDir home_;
  SampleAssembly assembly_;
};

// A FAT file system (which does not tell case apart) made in an image and
// mounted through FUSE (fusefat, mkfs.fat of dosfstools) for one test; why
// not, where this machine cannot (no FUSE device, a mount refused, the
// programs missing). FUSE is asked for the files' own numbers (use_ino, the
// first cluster of a file that has one), so that a name in another case
// gives the identity of the file it names, as FAT drivers do.
class FatMount {
 public:
  // Goes through the requirements one by one and stores the first that fails in why_, without
  // throwing, so that a test can skip with a reason. Both programs and the device are checked
  // before anything is created.
  FatMount(const fs::path& image, const fs::path& at) : at_(at) {
    const fs::path mkfs = program("mkfs.fat");
    const fs::path fusefat = program("fusefat");
    fusermount_ = program("fusermount");
    // Newer FUSE packages name the unmount tool fusermount3, so either name will do.
    if (fusermount_.empty()) fusermount_ = program("fusermount3");
    if (!fs::exists("/dev/fuse")) {
      why_ = "there is no /dev/fuse";
    } else if (mkfs.empty() || fusefat.empty() || fusermount_.empty()) {
      // With -C the program creates the image itself. The size is in blocks of 1,024 bytes, so
      // 32768 makes 32 MiB.
      why_ = "mkfs.fat, fusefat or fusermount is missing (scripts/setup installs dosfstools and fusefat)";
    } else if (run(mkfs, {"-C", image.string(), "32768"}) != 0) {
      why_ = "mkfs.fat could not make the image";
    } else {
      // The mount point has to exist before the mount, and whatever is written below it afterwards
      // lands in the image. The timeouts of zero keep the kernel from remembering names: a cached
      // "no such file" for foo.jar would be wrong once Foo.jar exists.
      fs::create_directories(at);
      if (run(fusefat, {"-o", "rw+,use_ino,entry_timeout=0,attr_timeout=0,negative_timeout=0", image.string(),
                        at.string()}) != 0) {
        why_ = "the FUSE mount was refused";
      } else {
        // Set before the probe, so the destructor unmounts even when the probe finds the mount
        // unfit.
        mounted_ = true;
        write_file(at / "Probe.txt", "probe");
        std::error_code ec;
        // Written as Probe.txt and looked up as probe.txt: only a file system that ignores case
        // finds it. The calls with an error code do not throw, so a failure here ends up as a
        // reason to skip.
        if (!fs::exists(at / "probe.txt", ec)) why_ = "the mounted image tells case apart";
        fs::remove(at / "Probe.txt", ec);
      }
    }
  }
  // The mount must be gone before the folder around it is deleted. A FatMount local to the test
  // body is destroyed before the fixture's home_, which gives that order.
  ~FatMount() {
    if (mounted_) run(fusermount_, {"-u", at_.string()});
  }
  // A copy would unmount the same folder a second time when it was destroyed.
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  // Being mounted is not enough: why_ may have been set by the probe after a successful mount.
  bool usable() const { return mounted_ && why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  // Looks through fixed folders instead of PATH, because the sbin folders, where mkfs.fat usually
  // lives, are often not on an ordinary user's PATH. An empty path means not found.
  static fs::path program(std::string_view name) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
      const fs::path candidate = fs::path(folder) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
  }
  // A child that did not exit by itself, such as one ended by a signal, gives -1, so callers need
  // only compare with zero.
  static int run(const fs::path& what, const std::vector<std::string>& args) {
    const auto exit = tessary::testing::run_child(what, args, {}, tessary::testing::ChildStderr::ToFile,
                                                  fs::temp_directory_path() / "tessary-fat-mount.log");
    return exit.exited ? exit.code : -1;
  }

  fs::path at_;
  fs::path fusermount_;
  bool mounted_ = false;
  std::string why_;
};

// Builds a regular expression for the summary, with the counts fixed and the time and folder left
// open. For example (0, 9, 2) demands 0 downloaded, 9 reused and 2 removed. Used with regex_match,
// it has to cover the whole text, so a notice appended after the jar name makes the match fail.
std::string summary_pattern(int downloaded, int reused, int removed) {
  return fmt::format(
      R"(Скачано {}, переиспользовано {}, удалено {}, за \d+\.\d\ds, javaagent: .*/games/javaagent/authlib-injector-1\.2\.5-alpha-1\.jar)",
      downloaded, reused, removed);
}

}  // namespace

// Follows one complete install through progress, answer, log, files and state, then repeats it to
// show that nothing is fetched needlessly. The choice is sent as "Minimap " with a capital and a
// trailing space, and is expected to be stored as "minimap".
TEST_F(InstallThroughTheHarness, AFreshInstallThenTheSameAgain) {
  const Run first = run({{"save_optional_mods", select_args(R"(["Minimap "])")}, {"install_assembly", install_args()}});
  ASSERT_TRUE(*first.answers[1].get("ok")->bool_if()) << error_text(first.answers[1]);
  // The version description gives the client jar and one library (the Windows natives are left out).
  const int planned = 1 + 4 + 2 + 2 + 1;
  // The step before the game manifest counts 7 files: the version JSON, four data files, the
  // client and the library. Two game files and one chosen mod then bring the plan to 10.
  const std::vector<std::string> fixed_before = {
      "install 3 Готовим файлы профиля",
      "install 12 Читаем метаданные версии Minecraft",
      "install 16 Собираем план синхронизации: 7 файлов",
      "install 24 Загружаем игровой манифест",
      fmt::format("install 32 Применяем план синхронизации: {} файлов", planned),
  };
  // The reports made while downloads run repeat the detail before them; the
  // others are the install's steps and one per file.
  std::vector<model::LauncherProgress> steps;
  for (const auto& r : first.reports) {
    // A report is dropped only if it repeats the detail of the last one kept, so the number kept
    // does not depend on how often speed updates arrive during a download.
    if (!steps.empty() && r.stage == "install" && r.detail == steps.back().detail) continue;
    steps.push_back(r);
  }
  std::vector<std::string> shown;
  for (const auto& r : steps) shown.push_back(fmt::format("{} {} {}", r.stage, r.percent, r.detail.value_or("")));
  // Five opening steps, ten files and three closing ones make 18. This is an ASSERT because the
  // indexing below would run out of bounds with fewer.
  ASSERT_EQ(shown.size(), fixed_before.size() + planned + 3);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), fixed_before);
  std::set<std::string> files_reported;
  for (int i = 0; i < planned; ++i) {
    // Files begin at index 5, right after the opening steps. For the first file, index 4 is the
    // step at 32 percent, so its own percentage may not be lower than that.
    const auto& r = steps[5 + i];
    // The files' weight done, which never goes back, up to 94 with the last.
    EXPECT_GE(r.percent, steps[4 + i].percent);
    EXPECT_LE(r.percent, 94);
    if (i == planned - 1) {
      EXPECT_EQ(r.percent, 94);
    }
    // For i = 0 and ten files the text begins "Обработано 1/10; осталось 9." and for the last one
    // "Обработано 10/10; осталось 0." The file name follows the prefix.
    const std::string prefix =
        fmt::format("Обработано {}/{}; осталось {}. Последний скачанный файл: ", i + 1, planned, planned - i - 1);
    ASSERT_TRUE(r.detail->starts_with(prefix)) << *r.detail;
    // Names are gathered in a set, because files finish in no fixed order and only the counters
    // are predictable.
    files_reported.insert(r.detail->substr(prefix.size()));
    EXPECT_TRUE(r.speed.has_value());
  }
  EXPECT_EQ(files_reported,
            (std::set<std::string>{"assets/objects/aa/big.bin", "assets/old/deep/x.bin", "config/launcher.cfg",
                                   "config/seed.txt", "libraries/org/x/lib/1.0/lib-1.0.jar", "mods/core.jar",
                                   "mods/minimap.jar", "options.txt", "versions/1.20.1/1.20.1.json",
                                   "versions/1.20.1/client.jar"}));
  EXPECT_EQ(shown[shown.size() - 3], "install 95 Обновляем tracked-файлы и cleanup");
  EXPECT_EQ(shown[shown.size() - 2], "install 97 Подготавливаем javaagent");
  const std::string summary = first.reports.back().detail.value_or("");
  EXPECT_TRUE(std::regex_match(summary, std::regex(summary_pattern(planned, 0, 0)))) << summary;
  // The command's answer has to be the final progress report itself: same detail text, 100 percent
  // and a null speed.
  EXPECT_EQ(
      value_text(first.answers[1]),
      json::to_compact(json::Object{{"stage", "ready"}, {"percent", 100}, {"detail", summary}, {"speed", nullptr}}));
  EXPECT_EQ(count_lines(first, "[launcher.command] install_assembly ok stage=ready percent=100 detail=Some(\""), 1u);

  // The files and the state.
  EXPECT_EQ(read_file(data_dir() / "versions/1.20.1/client.jar"), assembly_.client_);
  EXPECT_EQ(read_file(game_dir() / "mods/minimap.jar"), assembly_.mods_["minimap"]);
  EXPECT_FALSE(fs::exists(game_dir() / "mods/zoom.jar"));
  EXPECT_FALSE(fs::exists(data_dir() / "libraries/org/x/lib/1.0/lib-1.0-natives-windows.jar"));
  const json::Value state = parsed_json(read_file(state_file()));
  EXPECT_FALSE(read_file(state_file()).ends_with("\n"));
  EXPECT_EQ(*state.get("schemaVersion")->as_u64(), 2u);
  // The time must be UTC written as +00:00, with either no fraction or exactly three, six or nine
  // digits.
  EXPECT_TRUE(std::regex_match(std::string(*state.get("appliedAt")->string_if()),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
  EXPECT_EQ(*state.get("assemblyManifestVersion")->string_if(), "3");
  EXPECT_EQ(*state.get("gameManifestVersion")->string_if(), "g1");
  EXPECT_EQ(json::to_compact(*state.get("selectedOptionalMods")), R"(["minimap"])");
  std::vector<std::string> tracked;
  for (const json::Value& f : *state.get("files")->array_if()) {
    // Each record is flattened to scope:path:mode:source:hash, so a difference shows up as one
    // readable line. The last part only says whether a SHA-256 is present.
    tracked.push_back(fmt::format("{}:{}:{}:{}:{}", *f.get("scope")->string_if(), *f.get("normalizedPath")->string_if(),
                                  *f.get("mode")->string_if(), *f.get("source")->string_if(),
                                  f.get("sha256")->string_if()->empty() ? "no-sha256" : "sha256"));
  }
  // The comparison includes the order: assembly records before game records, each group sorted by
  // path. The library and the client jar have no SHA-256, since the version description gives only
  // their SHA-1. The mod's source carries its id, which lets the cleanup tell mods from the game's
  // own files.
  EXPECT_EQ(tracked, (std::vector<std::string>{
                         "assembly:assets/objects/aa/big.bin:managed:base-assembly:sha256",
                         "assembly:assets/old/deep/x.bin:managed:base-assembly:sha256",
                         "assembly:config/launcher.cfg:managed:base-assembly:sha256",
                         "assembly:config/seed.txt:seed:base-assembly:sha256",
                         "assembly:libraries/org/x/lib/1.0/lib-1.0.jar:managed:base-assembly:no-sha256",
                         "assembly:versions/1.20.1/1.20.1.json:managed:base-assembly:sha256",
                         "assembly:versions/1.20.1/client.jar:managed:base-assembly:no-sha256",
                         "game:mods/core.jar:managed:base-game:sha256",
                         "game:mods/minimap.jar:managed:optional-mod:minimap:sha256",
                         "game:options.txt:seed:base-game:sha256",
                     }));

  // The same again: nothing but the documents is fetched; the libraries are reused by their SHA-1.
  const std::size_t before = assembly_.host.total_requests();
  const Run again = install();
  ASSERT_TRUE(*again.answers[0].get("ok")->bool_if()) << error_text(again.answers[0]);
  EXPECT_TRUE(std::regex_match(again.reports.back().detail.value_or(""), std::regex(summary_pattern(0, planned, 0))));
  // This counts requests since the host started, so the numbers below cover both installs. Only
  // the difference in total_requests() isolates the second one.
  std::multiset<std::string> fetched;
  for (const auto& request : assembly_.host.server().requests()) fetched.insert(request.path);
  // The four are the assembly manifest, the version description, the game manifest and the
  // optional mods list. The agent jar is not among them, as it is already in place.
  EXPECT_EQ(assembly_.host.total_requests() - before, 4u);
  EXPECT_EQ(fetched.count("/blobs/lib.jar"), 1u);
  EXPECT_EQ(fetched.count("/blobs/client.jar"), 1u);
  EXPECT_EQ(fetched.count("/assembly.json"), 2u);
  // Once as a document in each install, once as a file in the first.
  EXPECT_EQ(fetched.count("/v/1.20.1.json"), 3u);
  EXPECT_EQ(count_lines(again,
                        "sync file skip reason=hash_match mode=managed scope=assembly "
                        "path=libraries/org/x/lib/1.0/lib-1.0.jar source=base-assembly managed=true tracked=true"),
            1u);
  // The files end in any order: the last one is a reused file or a seed.
  EXPECT_EQ(count_lines(again, "reused file 10/10 path=") + count_lines(again, "seed file skipped 10/10 path="), 1u);
  // The two seeds are config/seed.txt of the assembly and options.txt of the game. They are
  // counted as reused in the summary, though the log names them differently.
  EXPECT_EQ(count_lines(again, "seed file skipped"), 2u);
  // Every record is still expected: the cleanup's lines (written beside the
  // state's save) all come before the state's, and the state names the same files.
  const auto state_line = std::find_if(again.lines.begin(), again.lines.end(), [](const std::string& l) {
    return l.find("profile state written path=") != std::string::npos;
  });
  ASSERT_NE(state_line, again.lines.end());
  // The search result was asserted before it is dereferenced here, since dereferencing the end
  // iterator would be undefined.
  EXPECT_NE(state_line->find(fmt::format("files={} removed=0", planned)), std::string::npos) << *state_line;
  // Counts only lines up to the state's. Together with the total checked next, which must be the
  // same number, this shows that no cleanup line comes later and that none of them is a deletion.
  EXPECT_EQ(std::count_if(again.lines.begin(), state_line,
                          [](const std::string& l) {
                            return l.find("sync cleanup skip_delete reason=still_expected") != std::string::npos;
                          }),
            planned);
  EXPECT_EQ(count_lines(again, "sync cleanup "), static_cast<std::size_t>(planned));
  std::vector<std::string> tracked_again;
  const json::Value state_again = parsed_json(read_file(state_file()));
  for (const json::Value& f : *state_again.get("files")->array_if()) {
    tracked_again.push_back(fmt::format("{}:{}:{}:{}:{}", *f.get("scope")->string_if(),
                                        *f.get("normalizedPath")->string_if(), *f.get("mode")->string_if(),
                                        *f.get("source")->string_if(),
                                        f.get("sha256")->string_if()->empty() ? "no-sha256" : "sha256"));
  }
  EXPECT_EQ(tracked_again, tracked);
}

// The larger tracked files are hashed ahead of the plan: a file that stayed
// as it was is reused with its hash, one written over since the last sync is
// fetched again, whether it was hashed ahead or not.
TEST_F(InstallThroughTheHarness, LargerFilesHashedAheadAreReusedOrFetchedAgainAsTheyStand) {
  ASSERT_TRUE(*install().answers[0].get("ok")->bool_if());
  const std::string big = "assets/objects/aa/big.bin";
  // Past the time a change must lie before a hash for the hash to stand.
  std::this_thread::sleep_for(sync::kHashAheadSettled + 100ms);

  // The file was left alone, so the hash made ahead must be accepted: one file hashed ahead, a
  // hash_match in the log and still a single request for it since the host started.
  const Run kept = install();
  ASSERT_TRUE(*kept.answers[0].get("ok")->bool_if()) << error_text(kept.answers[0]);
  EXPECT_EQ(count_lines(kept, "hashing ahead files=1 threads=1"), 1u);
  EXPECT_EQ(count_lines(kept, "hashing ahead stopped files=1 hashed="), 1u);
  EXPECT_EQ(count_lines(kept, "sync file skip reason=hash_match mode=managed scope=assembly path=" + big +
                                  " source=base-assembly managed=true tracked=true"),
            1u);
  EXPECT_EQ(assembly_.host.requests_for("/data/" + big), 1u);

  // The new content has the same length as the old, so the size gives nothing away and only a hash
  // can show the change. No pause follows, so the write may be too recent for a hash made ahead to
  // be accepted.
  write_file(data_dir() / big, tessary::testing::sample_bytes("written over", assembly_.data_[big].size()));
  const Run fetched = install();
  ASSERT_TRUE(*fetched.answers[0].get("ok")->bool_if()) << error_text(fetched.answers[0]);
  EXPECT_EQ(count_lines(fetched, "sync file overwrite reason=hash_mismatch mode=managed scope=assembly path=" + big),
            1u);
  EXPECT_EQ(assembly_.host.requests_for("/data/" + big), 2u);
  EXPECT_EQ(read_file(data_dir() / big), assembly_.data_[big]);
}

// Three installs over the same folder. The second follows a changed manifest and a changed choice
// and may delete only what the launcher recorded; the third meets a missing mods list and may
// delete nothing.
TEST_F(InstallThroughTheHarness, ChangesOfTheManifestsAndTheChoice) {
  const Run first =
      run({{"save_optional_mods", select_args(R"(["minimap","zoom"])")}, {"install_assembly", install_args()}});
  ASSERT_TRUE(*first.answers[1].get("ok")->bool_if()) << error_text(first.answers[1]);
  ASSERT_TRUE(fs::exists(game_dir() / "mods/zoom.jar"));
  // The player edits a seed file; the manifest drops a file; the player drops a mod.
  write_file(data_dir() / "config/seed.txt", "my own settings");
  // An untracked file inside a managed folder. It must survive and thereby keeps assets/old alive,
  // while the folder deep beside it is empty after the cleanup and goes.
  write_file(data_dir() / "assets/old/mine.txt", "not ours");
  assembly_.data_.erase("assets/old/deep/x.bin");
  assembly_.publish();
  const Run second = run({{"save_optional_mods", select_args(R"(["minimap"])")},
                          {"get_optional_mods", R"({"profile":)" + assembly_.profile_json() + "}"},
                          {"install_assembly", install_args()}});
  // Asked after the save and before the install, so this shows that the choice is stored at once
  // and does not wait for a sync.
  EXPECT_EQ(json::to_compact(*parsed_json(value_text(second.answers[1])).get("selected")), R"(["minimap"])");
  ASSERT_TRUE(*second.answers[2].get("ok")->bool_if()) << error_text(second.answers[2]);
  EXPECT_FALSE(fs::exists(data_dir() / "assets/old/deep"));
  EXPECT_TRUE(fs::exists(data_dir() / "assets/old/mine.txt"));
  EXPECT_FALSE(fs::exists(game_dir() / "mods/zoom.jar"));
  EXPECT_TRUE(fs::exists(game_dir() / "mods/minimap.jar"));
  EXPECT_EQ(read_file(data_dir() / "config/seed.txt"), "my own settings");
  EXPECT_EQ(count_lines(second,
                        "sync cleanup delete reason=tracked_missing_from_manifest scope=assembly "
                        "path=assets/old/deep/x.bin source=base-assembly mode=managed cleanup=managed_policy"),
            1u);
  // The mod is deleted although the game manifest has cleanup off in this test. Removing an
  // unchosen mod thus does not depend on the game manifest's own policy.
  EXPECT_EQ(count_lines(second,
                        "sync cleanup delete reason=tracked_missing_from_manifest scope=game "
                        "path=mods/zoom.jar source=optional-mod:zoom mode=managed cleanup=managed_policy"),
            1u);
  // Eleven files were planned before. Without x.bin and zoom.jar nine remain, all reused, and the
  // two dropped ones are counted as removed.
  EXPECT_TRUE(std::regex_match(second.reports.back().detail.value_or(""), std::regex(summary_pattern(0, 9, 2))));

  // The optional-mods list cannot be had: the mod files stay, and so does their record.
  assembly_.host.set_faults("/optional-mods", {.status = 503});
  const Run third = install();
  ASSERT_TRUE(*third.answers[0].get("ok")->bool_if()) << error_text(third.answers[0]);
  EXPECT_EQ(count_lines(third,
                        "optional mods sync skipped reason=optional mods request failed with status 503 "
                        "Service Unavailable profile=Tessary Test"),
            1u);
  // The mod is in no plan now, just as if it had been switched off. The reason cleanup_disallowed
  // shows that a list that failed to load is kept apart from a list without the mod.
  EXPECT_EQ(count_lines(third,
                        "sync cleanup skip_delete reason=cleanup_disallowed scope=game path=mods/minimap.jar "
                        "source=optional-mod:minimap mode=managed"),
            1u);
  EXPECT_TRUE(fs::exists(game_dir() / "mods/minimap.jar"));
  EXPECT_EQ(json::to_compact(*parsed_json(read_file(state_file())).get("selectedOptionalMods")), R"(["minimap"])");
}

TEST_F(InstallThroughTheHarness, HostilePathsWriteAndDeleteNothingOutside) {
  write_file(home_ / "outside.txt", "outside");
  // Each row pairs a path with the exact error it must give: a climb out at the start, one hidden
  // behind a folder, and a Windows drive path, which counts as absolute here on Linux too.
  const std::pair<const char*, const char*> rows[] = {
      {"../../../outside.txt", "manifest path contains '..': ../../../outside.txt"},
      {"mods/../../x", "manifest path contains '..': mods/../../x"},
      {"C:/mods/evil.jar", "manifest path is not relative: C:/mods/evil.jar"},
  };
  for (const auto& [path, error] : rows) {
    SCOPED_TRACE(path);
    // The entry points at a body that exists and matches its hash and size, so the path is the
    // only thing that can make the install fail. Assigning the list replaces the entry of the row
    // before.
    assembly_.extra_entries = {entry_of(path, assembly_.host_url("/data/config/launcher.cfg"), "cfg")};
    assembly_.publish();
    const Run r = install();
    EXPECT_EQ(error_text(r.answers[0]), error);
  }
  // Put together in pieces, because a string built from a literal would end at the zero byte. The
  // path has to reach the manifest with the byte inside it.
  std::string nul_path = "mods/a";
  nul_path += '\0';
  nul_path += "b.jar";
  assembly_.extra_entries = {json::Object{{"path", nul_path}, {"url", assembly_.host_url("/x")}}};
  assembly_.publish();
  EXPECT_TRUE(error_text(install().answers[0]).starts_with("manifest path is not relative: mods/a"));
  EXPECT_EQ(read_file(home_ / "outside.txt"), "outside");

  // Hand-edited tracked records that point outside delete nothing there.
  assembly_.extra_entries.clear();
  assembly_.publish();
  // A good install is needed first, to write the state file that is then edited.
  ASSERT_TRUE(*install().answers[0].get("ok")->bool_if());
  json::Value state = parsed_json(read_file(state_file()));
  // A reference into state, so the records pushed below end up in the document that is written
  // back.
  json::Array& files = *state.object_if()->find("files")->array_if();
  // Climbing four levels from the data folder passes assembly, game_data and games and arrives in
  // the home folder, exactly at outside.txt. If the record were followed, the file whose content
  // is checked below would be the one deleted.
  for (const char* path : {"../../../../outside.txt", "C:/outside.txt", "/etc/hostname"}) {
    files.push_back(json::Object{
        {"scope", "assembly"}, {"normalizedPath", path}, {"sha256", ""}, {"size", 1}, {"source", "base-assembly"}});
  }
  write_file(state_file(), json::to_pretty(state));
  const Run r = install();
  ASSERT_TRUE(*r.answers[0].get("ok")->bool_if()) << error_text(r.answers[0]);
  EXPECT_EQ(read_file(home_ / "outside.txt"), "outside");
  EXPECT_TRUE(fs::exists("/etc/hostname"));
  // The records must also be dropped from the new state, or each later cleanup would meet them
  // again.
  EXPECT_EQ(read_file(state_file()).find("outside.txt"), std::string::npos);
}

TEST_F(InstallThroughTheHarness, TheFifthOfTwentyFilesFailingCancelsTheRest) {
  for (int i = 0; i < 20; ++i)
    assembly_.data_[fmt::format("assets/many/f{:02}", i)] = tessary::testing::sample_bytes(fmt::format("m{}", i), 100);
  assembly_.publish();
  ASSERT_TRUE(*install().answers[0].get("ok")->bool_if());
  // The exact text is kept, because the failed install must leave the state untouched down to its
  // timestamp.
  const std::string state_before = read_file(state_file());
  // New content for the twenty, the fifth of which (in plan order) cannot be had.
  for (int i = 0; i < 20; ++i) {
    assembly_.data_[fmt::format("assets/many/f{:02}", i)] = tessary::testing::sample_bytes(fmt::format("n{}", i), 100);
  }
  assembly_.publish();
  for (int i = 0; i < 20; ++i) {
    FileFaults faults;
    // The one failing file answers at once with 404, while the other nineteen would take 20
    // seconds each. Ending within 15 seconds is therefore only possible if the rest are cancelled
    // and not waited for.
    if (i == 4) {
      faults.status = 404;
    } else {
      faults.delay = 20s;
    }
    assembly_.host.set_faults(fmt::format("/data/assets/many/f{:02}", i), faults);
  }
  const auto started = std::chrono::steady_clock::now();
  const Run r = install();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_TRUE(error_text(r.answers[0]).starts_with("download failed path=assets/many/f04 url="));
  EXPECT_EQ(count_lines(r, "[launcher.command] install_assembly error: download failed path=assets/many/f04"), 1u);
  // None of the new files was put in place before the failure, so there is nothing to record. A
  // failure after some files were placed does change the state, as a later test shows.
  EXPECT_EQ(read_file(state_file()), state_before);
  EXPECT_TRUE(leftovers().empty());
  // The old files are still there, none half written.
  EXPECT_EQ(read_file(data_dir() / "assets/many/f07"), tessary::testing::sample_bytes("m7", 100));
}

TEST_F(InstallThroughTheHarness, AKilledSyncIsRepairedByTheNextInstall) {
  for (const char* path : {"assets/objects/aa/big.bin", "config/launcher.cfg"}) {
    assembly_.host.set_faults(std::string("/data/") + path, {.stall_after = 1000});
  }
  {
    HarnessSession harness(home_.path(), env());
    harness.send("install_assembly", install_args());
    // Both stalled downloads are running when the launcher dies.
    ASSERT_TRUE(assembly_.host.server().wait_for_requests(8, 10s));
    // The host sees a request before the launcher has received or written anything. The pause
    // gives the downloads time to get under way on disk.
    std::this_thread::sleep_for(300ms);
    // SIGKILL cannot be caught, so no destructor or handler tidies up. The exit code of finish()
    // is left unchecked, since the process did not end by itself.
    ASSERT_EQ(::kill(harness.pid(), SIGKILL), 0);
    harness.finish();
  }
  // The kill came before any state was written, so the next install has no records to go by and
  // must judge the files it finds by their content.
  EXPECT_FALSE(fs::exists(state_file()));
  assembly_.host.set_faults("/data/assets/objects/aa/big.bin", {});
  assembly_.host.set_faults("/data/config/launcher.cfg", {});
  const Run r = install();
  ASSERT_TRUE(*r.answers[0].get("ok")->bool_if()) << error_text(r.answers[0]);
  EXPECT_EQ(read_file(data_dir() / "assets/objects/aa/big.bin"), assembly_.data_["assets/objects/aa/big.bin"]);
  EXPECT_TRUE(leftovers().empty());
  // What the killed run had put in place is found intact and recorded, like
  // the files the repair downloaded.
  const std::string state = read_file(state_file());
  EXPECT_NE(state.find("assets/objects/aa/big.bin"), std::string::npos);
  EXPECT_NE(state.find("config/launcher.cfg"), std::string::npos);
  for (const auto& [path, bytes] : assembly_.data_) EXPECT_EQ(read_file(data_dir() / path), bytes) << path;
}

TEST_F(InstallThroughTheHarness, ASecondOperationOnABusyAssemblyIsRefused) {
  // Three seconds keep the first install running while the other two commands are tried.
  assembly_.host.set_faults("/data/config/launcher.cfg", {.delay = 3s});
  HarnessSession harness(home_.path(), env());
  const int first = harness.send("install_assembly", install_args());
  ASSERT_TRUE(assembly_.host.server().wait_for_requests(3, 10s));
  // Sent to the same harness, so this is about two operations within one process. The wait for
  // three requests just before ensures that the first install is already at work.
  const int second = harness.send("install_assembly", install_args());
  // The refusal is awaited before the first answer, so it has to come at once and not be queued
  // behind the running install.
  const json::Value refused = harness.answer(second, 10s);
  EXPECT_EQ(error_text(refused), "assembly is busy: " + folder());
  std::string reset = R"({"profile":)" + assembly_.profile_json() + R"(,"gameDirectory":)";
  json::write_escaped_string(reset, games().string());
  // Resetting deletes files an install may be writing, so it is refused on the same grounds. The
  // same arguments succeed further down, once the first install has ended.
  EXPECT_EQ(error_text(harness.call("reset_assembly_files", reset + "}")), "assembly is busy: " + folder());
  EXPECT_TRUE(*harness.answer(first, 30s).get("ok")->bool_if());
  EXPECT_EQ(value_text(harness.call("reset_assembly_files", reset + "}")), "null");
  EXPECT_EQ(harness.finish(), 0);
}

// The faults of a file host that fails on purpose, with the state file read
// after every step: nothing the player has is lost or stranded, and no
// failure is reported as a success.
TEST_F(InstallThroughTheHarness, AFailedInstallKeepsTrackOfWhatItPlaced) {
  // The first install fails late on one half-sent file, after the mods were put in place.
  assembly_.host.set_faults("/data/assets/objects/aa/big.bin", {.truncate_after = 1000, .delay = 1500ms});
  // The delay of 1.5 seconds lets the small files land before big.bin breaks off after 1,000 of
  // its 300,000 bytes. The failure thus comes when there is something to keep track of.
  const Run failed =
      run({{"save_optional_mods", select_args(R"(["minimap","zoom"])")}, {"install_assembly", install_args()}});
  EXPECT_TRUE(error_text(failed.answers[1]).starts_with("download failed path=assets/objects/aa/big.bin"))
      << error_text(failed.answers[1]);
  ASSERT_TRUE(fs::exists(game_dir() / "mods/zoom.jar"));
  const std::string after_failure = read_file(state_file());
  // The placed mod must be in the state although the install failed. Without the record, the next
  // cleanup would take zoom.jar for the player's file and leave it there for good. The file that
  // never arrived must not be recorded.
  EXPECT_NE(after_failure.find("mods/zoom.jar"), std::string::npos);
  EXPECT_EQ(after_failure.find("assets/objects/aa/big.bin"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());
  // Two good ones: the mod the player switched off goes, then all stays.
  assembly_.host.set_faults("/data/assets/objects/aa/big.bin", {});
  const Run second = run({{"save_optional_mods", select_args(R"(["minimap"])")}, {"install_assembly", install_args()}});
  ASSERT_TRUE(*second.answers[1].get("ok")->bool_if()) << error_text(second.answers[1]);
  EXPECT_FALSE(fs::exists(game_dir() / "mods/zoom.jar"));
  EXPECT_EQ(read_file(state_file()).find("mods/zoom.jar"), std::string::npos);
  const Run third = install();
  ASSERT_TRUE(*third.answers[0].get("ok")->bool_if()) << error_text(third.answers[0]);
  // Ten again: with only minimap chosen, the plan has the version JSON, four data files, two jars,
  // two game files and one mod.
  EXPECT_TRUE(std::regex_match(third.reports.back().detail.value_or(""), std::regex(summary_pattern(0, 10, 0))))
      << third.reports.back().detail.value_or("");
}

TEST_F(InstallThroughTheHarness, AnOutageOfASourceKeepsItsFilesAndSaysSo) {
  // Now the game manifest manages mods with cleanup on, so a plan without minimap.jar would allow
  // its deletion. Only the knowledge that a source failed protects it.
  assembly_.game_cleans_mods = true;
  assembly_.publish();
  const Run first = run({{"save_optional_mods", select_args(R"(["minimap"])")}, {"install_assembly", install_args()}});
  ASSERT_TRUE(*first.answers[1].get("ok")->bool_if()) << error_text(first.answers[1]);
  const std::string state_before = read_file(state_file());
  const struct {
    const char* what;
    std::string path;
    FileFaults faults;
    const char* said;
  } rows[] = {
      {"optional mods 503", "/optional-mods", {.status = 503}, "список дополнительных модов"},
      {"optional mods silent", "/optional-mods", {.delay = 30s}, "список дополнительных модов"},
      {"game manifest 404", "/build/game/manifest.tsr", {.status = 404}, "игровой манифест"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    assembly_.host.set_faults(row.path, row.faults);
    const auto started = std::chrono::steady_clock::now();
    const Run r = install();
    // The silent source would answer after 30 seconds, so staying below 25 shows that the launcher
    // gives up on it and goes on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 25s);
    // Lifted before the checks, so that each row runs with a single source failing.
    assembly_.host.set_faults(row.path, {});
    ASSERT_TRUE(*r.answers[0].get("ok")->bool_if()) << error_text(r.answers[0]);
    const std::string detail = r.reports.back().detail.value_or("");
    // The install succeeds, but its summary has to name the source that could not be loaded, so
    // the player is not told that all is up to date.
    EXPECT_NE(detail.find(std::string("Не удалось загрузить: ") + row.said), std::string::npos) << detail;
    // Both the file and its record are checked. A file without a record would remain, but no later
    // cleanup would ever remove it.
    for (const char* file : {"mods/minimap.jar", "mods/core.jar", "options.txt"}) {
      EXPECT_TRUE(fs::exists(game_dir() / file)) << file;
      EXPECT_NE(read_file(state_file()).find(file), std::string::npos) << file;
    }
  }
}

// Both names consist only of letters outside ASCII. A naming rule that merely replaced such
// letters could give both three-letter names the same folder, and two assemblies would overwrite
// each other.
TEST_F(InstallThroughTheHarness, TwoCyrillicNamesGetTwoFolders) {
  const std::string world = "\xD0\x9C\xD0\xB8\xD1\x80";   // "Мир"
  const std::string forest = "\xD0\x9B\xD0\xB5\xD1\x81";  // "Лес"
  const Run r = run({{"install_assembly", install_args(world)}, {"install_assembly", install_args(forest)}});
  ASSERT_TRUE(*r.answers[0].get("ok")->bool_if()) << error_text(r.answers[0]);
  ASSERT_TRUE(*r.answers[1].get("ok")->bool_if()) << error_text(r.answers[1]);
  const std::string a = core::sanitize_profile_dir_name(world);
  const std::string b = core::sanitize_profile_dir_name(forest);
  EXPECT_NE(a, b);
  for (const std::string& folder : {a, b}) {
    EXPECT_TRUE(fs::exists(games() / "game/assembly" / folder / "mods/core.jar")) << folder;
    EXPECT_TRUE(fs::exists(games() / "game_data/assembly" / folder / "profile-state.json")) << folder;
  }
}

// The lock belongs to the home folder: both harnesses get the same one. Tests that want two
// launchers running at once give the second a home of its own.
TEST_F(InstallThroughTheHarness, ASecondLauncherOfTheSameUserIsRefused) {
  HarnessSession first(home_.path(), env());
  // The answered call shows that the first launcher is fully up and holds its lock. Without it,
  // the second might start first and win.
  EXPECT_EQ(value_text(first.call("get_app_version")).empty(), false);
  HarnessSession second(home_.path(), env());
  EXPECT_EQ(second.finish(20s), 1);
  EXPECT_NE(second.stderr_text().find("another launcher is already running"), std::string::npos)
      << second.stderr_text();
  EXPECT_EQ(first.finish(), 0);
  // Once the first has ended, the next one starts.
  HarnessSession third(home_.path(), env());
  EXPECT_EQ(third.finish(), 0);
}

// A lock that cannot be taken refuses the start, with what stands in its
// place: a second launcher never runs beside the first for want of a lock.
TEST_F(InstallThroughTheHarness, ALockThatCannotBeTakenRefusesTheStart) {
  const fs::path lock = home_ / ".tessary_launcher" / "launcher.lock";
  // The obstacle is a function and not a value, because it has to be put in place after the folder
  // has been emptied for its case.
  struct Case {
    const char* what;
    std::function<void()> put;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directories(lock); }, "Is a directory (os error 21)"},
      {"a link",
       [&] {
         // The target exists and is an ordinary file, so opening the lock would work if links were
         // followed. The refusal can only come from the link itself.
         write_file(home_ / "elsewhere.lock", "");
         fs::create_symlink(home_ / "elsewhere.lock", lock);
       },
       "Too many levels of symbolic links (os error 40)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the obstacle of the case before. The folder is then made again, since the link needs
    // a parent to stand in.
    fs::remove_all(home_ / ".tessary_launcher");
    fs::create_directories(home_ / ".tessary_launcher");
    c.put();
    HarnessSession first(home_.path(), env());
    EXPECT_EQ(first.finish(20s), 1);
    // The line breaks at both ends make this match a complete line, with nothing added before or
    // after. The numbers 21 and 40 are Linux error codes.
    const std::string refusal = fmt::format("\nthe launcher lock {} cannot be taken: {}\n", lock.string(), c.reason);
    EXPECT_NE(first.stderr_text().find(refusal), std::string::npos) << first.stderr_text();
    // Nor does a second one start beside it.
    HarnessSession second(home_.path(), env());
    EXPECT_EQ(second.finish(20s), 1);
  }
  // The file behind the link is still empty, so nothing was written through it before the refusal.
  EXPECT_EQ(read_file(home_ / "elsewhere.lock"), "");
}

// The manifest gives the file three bytes and the host never stops sending. The download must end
// at the stated size, without waiting for a timeout or filling the disk.
TEST_F(InstallThroughTheHarness, AnEndlessBodyIsStoppedAtItsManifestSize) {
  assembly_.host.set_faults("/data/config/launcher.cfg", {.endless = true});
  const auto started = std::chrono::steady_clock::now();
  const Run r = install();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_TRUE(error_text(r.answers[0]).starts_with("download failed path=config/launcher.cfg url="))
      << error_text(r.answers[0]);
  EXPECT_NE(error_text(r.answers[0]).find("reason=download larger than its manifest size"), std::string::npos);
  // One request only: a body that is too large is not tried again.
  EXPECT_EQ(assembly_.host.requests_for("/data/config/launcher.cfg"), 1u);
  EXPECT_TRUE(leftovers().empty());
}

// The sizes in the manifests and the version description come to about 0.4 MB, shown rounded up as
// 1 MB, while 1,000 bytes free show as 0 MB. The documents have to be fetched to know the need, so
// only requests for files are ruled out below.
TEST_F(InstallThroughTheHarness, ADiskWithoutRoomFailsBeforeAnyDownload) {
  const Run r = install_with_free_space("1000");
  EXPECT_EQ(error_text(r.answers[0]),
            fmt::format("not enough free space: 1 MB needed, 0 MB free in {}", game_dir().string()));
  for (const auto& request : assembly_.host.server().requests()) {
    EXPECT_FALSE(request.path.starts_with("/data/") || request.path.starts_with("/game/") ||
                 request.path.starts_with("/blobs/"))
        << request.path;
  }
}

// The files in place need no room: a second install fits where the first did not.
TEST_F(InstallThroughTheHarness, FilesInPlaceNeedNoRoom) {
  ASSERT_TRUE(*install().answers[0].get("ok")->bool_if());
  // The same 1,000 bytes as in the test before, so the need must be counted from the files still
  // to be fetched and not from the whole plan.
  const Run again = install_with_free_space("1000");
  EXPECT_TRUE(*again.answers[0].get("ok")->bool_if()) << error_text(again.answers[0]);
}

TEST_F(InstallThroughTheHarness, APlantedLinkIsNotFollowed) {
  ASSERT_TRUE(*install().answers[0].get("ok")->bool_if());
  // The file behind the link has the name of a manifest file but other content, so an install that
  // followed the link would overwrite it.
  write_file(home_ / "elsewhere/launcher.cfg", "the player's own");
  fs::remove_all(data_dir() / "config");
  fs::create_directory_symlink(home_ / "elsewhere", data_dir() / "config");
  const Run r = install();
  // The install fails as a whole and does not replace the link or skip the file, and the message
  // names the link so that the player can find it.
  EXPECT_NE(error_text(r.answers[0]).find((data_dir() / "config").string() +
                                          " is a symbolic link, which is not followed"),
            std::string::npos)
      << error_text(r.answers[0]);
  EXPECT_EQ(read_file(home_ / "elsewhere/launcher.cfg"), "the player's own");
  // The manifest drops the file: the cleanup deletes nothing through the link.
  assembly_.data_.erase("config/launcher.cfg");
  // Both files under config leave the manifest, so no planned file lies behind the link and the
  // install can succeed. What is left is the cleanup of their old records, which must also stop at
  // the link.
  assembly_.data_.erase("config/seed.txt");
  assembly_.publish();
  const Run cleaned = install();
  ASSERT_TRUE(*cleaned.answers[0].get("ok")->bool_if()) << error_text(cleaned.answers[0]);
  EXPECT_EQ(read_file(home_ / "elsewhere/launcher.cfg"), "the player's own");
  EXPECT_EQ(count_lines(cleaned, "sync cleanup skip_delete reason=symlink_on_path scope=assembly "
                                 "path=config/launcher.cfg"),
            1u);
}

// Two launchers (the harnesses of two users) on one game folder, the first
// one's largest file held mid-download: every file ends as its manifest gives
// it, whole, or the second gives up with a clear text; different assemblies
// of the folder install side by side.
TEST_F(InstallThroughTheHarness, TwoLaunchersOnOneGameFolder) {
  // Names the moment at which the held download is released, always after something observable has
  // happened. No row depends on guessed pauses.
  enum class LetGo { WhileTheSecondWaits, AfterTheSecondGaveUp, WhenBothDownload };
  const struct {
    const char* what;
    const char* second;
    LetGo let_go;
    const char* second_error;  // empty: the second installs too
  } rows[] = {
      {"one assembly, the first done while the second waits", "Tessary Test", LetGo::WhileTheSecondWaits, ""},
      {"one assembly, the first held past the second's wait", "Tessary Test", LetGo::AfterTheSecondGaveUp,
       "another launcher is installing test"},
      {"two assemblies side by side", "Tessary Other", LetGo::WhenBothDownload, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from an empty game folder. With the files still there, big.bin would be
    // reused and the gate would never be reached.
    fs::remove_all(games());
    const auto gates = assembly_.host.hold("/data/assets/objects/aa/big.bin", 1000);
    // A separate home gives the second launcher its own lock, so it starts at all. Its
    // install_args still name the first one's games folder, which is where the two meet.
    TempDir second_home;
    HarnessSession first(home_.path(), env());
    HarnessSession second(second_home.path(), env());
    const int first_call = first.send("install_assembly", install_args());
    // The first is now in the middle of its download and holds the assembly. Sending the second
    // any earlier would leave open which of them came first.
    ASSERT_TRUE(gates->wait_held(1, 20s));
    const int second_call = second.send("install_assembly", install_args(row.second));
    switch (row.let_go) {
      case LetGo::WhileTheSecondWaits:
        ASSERT_TRUE(second.wait_for_log_line("assembly folder held by another launcher path=", 20s));
        break;
      case LetGo::AfterTheSecondGaveUp:
        // The answer is awaited while the first is still held, so the second must give up by
        // itself. The same answer is read once more below.
        EXPECT_EQ(error_text(second.answer(second_call, 30s)), row.second_error);
        break;
      case LetGo::WhenBothDownload:
        // Both downloads are under way at the same time, which would be impossible if one assembly
        // waited for the other.
        ASSERT_TRUE(gates->wait_held(2, 20s));
        break;
    }
    gates->open_all();
    const json::Value first_answer = first.answer(first_call, 60s);
    const json::Value second_answer = second.answer(second_call, 60s);
    EXPECT_TRUE(succeeded(first_answer)) << error_text(first_answer);
    if (*row.second_error != '\0') {
      EXPECT_EQ(error_text(second_answer), row.second_error);
    } else {
      // The second install is judged by its own name, so in the row with two assemblies both
      // folders are checked.
      EXPECT_TRUE(succeeded(second_answer)) << error_text(second_answer);
      expect_every_file_in_place(row.second);
    }
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
    expect_every_file_in_place("Tessary Test");
    EXPECT_TRUE(leftovers().empty());
    // Takes the hold off the file before the next row sets its own.
    assembly_.host.set_faults("/data/assets/objects/aa/big.bin", {});
  }
}

// Two installs of two assemblies of one game folder at once in one process
// both finish, and the agent jar they share is fetched once.
TEST_F(InstallThroughTheHarness, TwoAssembliesAtOnceInOneProcess) {
  const auto gates = assembly_.host.hold("/data/assets/objects/aa/big.bin", 1000);
  // The half second keeps the jar's first download open long enough for the other install to want
  // it too. With an instant answer, a single request would prove little.
  assembly_.host.set_faults("/agent.jar", {.delay = 500ms});
  HarnessSession harness(home_.path(), env());
  const int first = harness.send("install_assembly", install_args());
  const int second = harness.send("install_assembly", install_args("Tessary Other"));
  // Both installs are in their downloads before either may finish, so they do overlap.
  ASSERT_TRUE(gates->wait_held(2, 20s));
  gates->open_all();
  for (const int call : {first, second}) {
    const json::Value answer = harness.answer(call, 60s);
    EXPECT_TRUE(succeeded(answer)) << error_text(answer);
  }
  EXPECT_EQ(harness.finish(), 0);
  EXPECT_EQ(assembly_.host.requests_for("/agent.jar"), 1u);
  EXPECT_EQ(read_file(games() / "javaagent/authlib-injector-1.2.5-alpha-1.jar"),
            read_file(tessary::testing::build_dir() / "devnet-agent" / "authlib-injector-1.2.5-alpha-1.jar"));
  expect_every_file_in_place("Tessary Test");
  expect_every_file_in_place("Tessary Other");
  EXPECT_TRUE(leftovers().empty());
}

// A manifest that turns a file into a folder, or a folder into a file: what
// the launcher placed there makes way; what the player put there stays, and
// the install says what is in the way.
TEST_F(InstallThroughTheHarness, AFileThatBecomesAFolderOrTheReverse) {
  const struct {
    const char* what;
    std::string before;   // a file of the first manifest
    std::string after;    // the file of the second manifest in its place
    std::string players;  // written by the player between the two
    std::string in_the_way;
  } rows[] = {
      {"a file becomes a folder", "config/extra", "config/extra/inner.txt", "", ""},
      {"a folder becomes a file", "config/box/inner.txt", "config/box", "", ""},
      {"the player's file where a folder must be", "", "config/mine/inner.txt", "config/mine",
       "{data}/config/mine stands where a folder of config/mine/inner.txt must be, and the launcher did not place it"},
      {"the player's file in a folder that becomes a file", "config/box/inner.txt", "config/box", "config/box/mine.txt",
       "{data}/config/box is a folder holding {data}/config/box/mine.txt, which the launcher "
       "did not place"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row uses a profile of its own and so an empty folder. The files and records of one row
    // cannot stand in the way of the next.
    const std::string name = fmt::format("shape-{}", n++);
    const std::string data = data_dir_of(name).string();
    if (!row.before.empty()) assembly_.data_[row.before] = "placed as " + row.before;
    assembly_.publish();
    const Run first = run({{"install_assembly", install_args(name)}});
    ASSERT_TRUE(succeeded(first.answers[0])) << error_text(first.answers[0]);
    if (!row.players.empty()) write_file(data_dir_of(name) / row.players, "the player's own");
    // Erasing an empty key, as in the row without a first file, does nothing.
    assembly_.data_.erase(row.before);
    assembly_.data_[row.after] = "placed as " + row.after;
    assembly_.publish();
    const Run second = run({{"install_assembly", install_args(name)}});
    if (row.in_the_way.empty()) {
      ASSERT_TRUE(succeeded(second.answers[0])) << error_text(second.answers[0]);
      EXPECT_EQ(read_file(data_dir_of(name) / row.after), "placed as " + row.after);
      const std::string state = read_file(data_dir_of(name) / "profile-state.json");
      // The quotes are part of the search. Without them "config/extra" would also be found inside
      // "config/extra/inner.txt", which has to be there.
      EXPECT_EQ(state.find('"' + row.before + '"'), std::string::npos);
      EXPECT_NE(state.find('"' + row.after + '"'), std::string::npos);
      EXPECT_EQ(count_lines(second, "sync file cleared reason=tracked_"), 1u);
      // And every install after it.
      const Run third = run({{"install_assembly", install_args(name)}});
      EXPECT_TRUE(succeeded(third.answers[0])) << error_text(third.answers[0]);
    } else {
      std::string expected = row.in_the_way;
      // The folder is known only at run time, so each {data} of six characters is replaced here.
      // One row has it twice, hence the loop, which ends because the path put in does not contain
      // the mark.
      for (std::size_t at; (at = expected.find("{data}")) != std::string::npos;) expected.replace(at, 6, data);
      EXPECT_NE(error_text(second.answers[0]).find(expected), std::string::npos) << error_text(second.answers[0]);
      // The install fails, but the player's file must be unharmed: neither overwritten nor moved
      // aside.
      EXPECT_EQ(read_file(data_dir_of(name) / row.players), "the player's own");
    }
    // Takes the row's file out again, so that the next manifest starts from the basic set.
    assembly_.data_.erase(row.after);
  }
}

// What a launcher killed mid-install leaves (the temporary file of a
// download it was in, whose file the next manifest drops; the sync state's
// temporary file, as a kill between its write and its rename leaves it) is
// removed by the next install, and nothing else.
TEST_F(InstallThroughTheHarness, WhatAKilledLauncherLeftIsRemovedByTheNextInstall) {
  const std::string dropped = "assets/extra/dropped.bin";
  assembly_.data_[dropped] = tessary::testing::sample_bytes("dropped", 200000);
  assembly_.publish();
  // The hold stops the body after 1,000 of 200,000 bytes, so the kill surely falls within this
  // download.
  const auto gates = assembly_.host.hold("/data/" + dropped, 1000);
  fs::path state_temp;
  {
    HarnessSession harness(home_.path(), env());
    harness.send("install_assembly", install_args());
    ASSERT_TRUE(gates->wait_held(1, 20s));
    // Looks on disk, since the host only knows that it sent the bytes, not that the launcher has
    // created its temporary file.
    const auto held_one_written = [&] {
      const std::vector<fs::path> now = leftovers();
      return std::any_of(now.begin(), now.end(),
                         [&](const fs::path& p) { return p.parent_path() == data_dir() / "assets/extra"; });
    };
    // Looks every 10 ms, up to 2,000 times, so for about 20 seconds at most. The ASSERT after it
    // tells a timeout from success.
    for (int i = 0; i < 2000 && !held_one_written(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(held_one_written());
    ASSERT_EQ(::kill(harness.pid(), SIGKILL), 0);
    harness.finish();
    // The name is built by the launcher's own function from the dead process's id, so the cleanup
    // meets exactly the form it has to recognise. The file itself is written further down.
    state_temp = data_dir() / platform::temporary_file_name("profile-state.json", harness.pid(), 0);
  }
  gates->open_all();
  // The held download's, and those of any other file that was on its way.
  const std::vector<fs::path> left = leftovers();
  EXPECT_EQ(std::count_if(left.begin(), left.end(),
                          [&](const fs::path& p) { return p.parent_path() == data_dir() / "assets/extra"; }),
            1);
  write_file(state_temp, R"({"schemaVersion": 2, "fi)");
  // Ends in .download but does not have the form of a temporary name. A cleanup that went by the
  // ending alone would delete it.
  write_file(data_dir() / "assets/extra/mine.download", "the player's own");
  assembly_.data_.erase(dropped);
  assembly_.publish();
  const Run r = install();
  ASSERT_TRUE(succeeded(r.answers[0])) << error_text(r.answers[0]);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(fs::exists(state_temp));
  // One more than the list, because leftovers() knows only download names and the state's
  // temporary file was written after it was taken.
  EXPECT_EQ(count_lines(r, "sync leftover removed path="), left.size() + 1);
  EXPECT_EQ(read_file(data_dir() / "assets/extra/mine.download"), "the player's own");
  expect_every_file_in_place("Tessary Test");
}

// Names up to the longest a file system takes (255 bytes, in letters of one
// byte or of two) install: the temporary name is cut to fit.
TEST_F(InstallThroughTheHarness, NamesUpToTheLongestInstall) {
  std::string cyrillic;
  for (int i = 0; i < 127; ++i) cyrillic += "\xD0\xB6";  // "ж", 254 bytes
  // The names come to 247, 250 and 255 bytes, and the Cyrillic one to 254 in only 127 letters. Any
  // suffix for a temporary file would push the longest past 255, and a limit counted in letters
  // would miss the last one.
  const std::string names[] = {std::string(243, 'a') + ".jar", std::string(246, 'b') + ".jar",
                               std::string(251, 'c') + ".jar", cyrillic};
  // Takes the first byte of the name, which for the Cyrillic one is half a letter. The contents
  // are compared as bytes, so this does no harm.
  for (const std::string& name : names) assembly_.data_["assets/long/" + name] = "long " + name.substr(0, 1);
  assembly_.publish();
  const Run r = install();
  ASSERT_TRUE(succeeded(r.answers[0])) << error_text(r.answers[0]);
  expect_every_file_in_place("Tessary Test");
  EXPECT_TRUE(leftovers().empty());
}

// The game folder on FAT, which does not tell case apart (as Windows does
// not): a manifest that renames mods/Foo.jar to mods/foo.jar keeps the one
// file it reuses or replaces, and one that names mods/A.jar and mods/a.jar is
// refused as a conflict, naming both.
TEST_F(InstallThroughTheHarness, AGameFolderThatDoesNotTellCaseApart) {
  // Mounted before any install, so everything the launcher writes below games() lands on FAT,
  // while the image file itself lies beside it in the home folder.
  FatMount fat(home_ / "fat.img", games());
  if (!fat.usable()) GTEST_SKIP() << "FUSE cannot mount a FAT image here: " << fat.why();
  const std::string foo = tessary::testing::sample_bytes("foo", 5000);
  const std::string other = tessary::testing::sample_bytes("other foo", 6000);
  const struct {
    const char* what;
    std::map<std::string, std::string> first;
    std::map<std::string, std::string> second;
    std::string error;    // empty: the second install succeeds
    std::string in_mods;  // what mods/ then holds, besides core.jar
  } rows[] = {
      {"the same file renamed", {{"mods/Foo.jar", foo}}, {{"mods/foo.jar", foo}}, "", foo},
      {"renamed with new content", {{"mods/Foo.jar", foo}}, {{"mods/foo.jar", other}}, "", other},
      {"two names of one file",
       {},
       {{"mods/A.jar", foo}, {"mods/a.jar", other}},
       "sync conflict for game:mods/A.jar and game:mods/a.jar: ",
       ""},
  };
  // The basic game files are kept so that each step can start from them. Inserting the second set
  // over the first would leave both spellings in the manifest.
  const std::map<std::string, std::string> base_game = assembly_.game_;
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = fmt::format("fat-{}", n++);
    assembly_.game_ = base_game;
    assembly_.game_.insert(row.first.begin(), row.first.end());
    // With cleanup on for mods, the old record mods/Foo.jar may be deleted. On this file system
    // that would delete the freshly planned mods/foo.jar, which is the mistake this test guards
    // against.
    assembly_.game_cleans_mods = true;
    assembly_.publish();
    const Run first = run({{"install_assembly", install_args(name)}});
    ASSERT_TRUE(succeeded(first.answers[0])) << error_text(first.answers[0]);
    assembly_.game_ = base_game;
    assembly_.game_.insert(row.second.begin(), row.second.end());
    assembly_.publish();
    const Run second = run({{"install_assembly", install_args(name)}});
    // The conflict must be found before the two files overwrite each other. Nothing new is
    // installed in this row, so the checks of the folder below do not apply.
    if (!row.error.empty()) {
      EXPECT_TRUE(error_text(second.answers[0]).starts_with(row.error)) << error_text(second.answers[0]);
      EXPECT_NE(error_text(second.answers[0]).find("does not tell names apart that differ only in case"),
                std::string::npos);
      continue;
    }
    ASSERT_TRUE(succeeded(second.answers[0])) << error_text(second.answers[0]);
    std::vector<std::string> mods;
    for (const auto& item : fs::directory_iterator(game_dir_of(name) / "mods")) {
      mods.push_back(item.path().filename().string());
    }
    std::sort(mods.begin(), mods.end());
    // Just core.jar and the one renamed file. The spelling on disk is left open, because a reused
    // file may keep its old name.
    ASSERT_EQ(mods.size(), 2u) << fmt::format("{}", fmt::join(mods, ", "));
    EXPECT_EQ(read_file(game_dir_of(name) / "mods/foo.jar"), row.in_mods);
    // The old record is dropped without touching the disk, since it names the same file as the new
    // one.
    EXPECT_EQ(count_lines(second, "sync cleanup drop-state reason=same_file_as_planned scope=game path=mods/Foo.jar"),
              1u);
    // Searched with quotes and exact case: the state must use the manifest's new spelling, or the
    // next install would again see a record that fits no planned file.
    const std::string state = read_file(data_dir_of(name) / "profile-state.json");
    EXPECT_NE(state.find("\"mods/foo.jar\""), std::string::npos);
    EXPECT_EQ(state.find("\"mods/Foo.jar\""), std::string::npos);
    // The next install finds the file in place.
    const Run third = run({{"install_assembly", install_args(name)}});
    ASSERT_TRUE(succeeded(third.answers[0])) << error_text(third.answers[0]);
    EXPECT_EQ(read_file(game_dir_of(name) / "mods/foo.jar"), row.in_mods);
  }
  assembly_.game_ = base_game;
}
