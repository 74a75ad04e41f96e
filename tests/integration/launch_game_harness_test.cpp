// launch_minecraft end to end through build/tessary-harness: a fake web API
// and GML backend on loopback, an installed assembly whose game is the sample
// network's Java program, a Java runtime folder that hands over to the
// machine's Java, a real agent jar, and a fake Discord client.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.hpp"
#include "core/game_folders.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/fake_discord.hpp"
#include "support/fake_web_api.hpp"
#include "support/harness_session.hpp"
#include "support/installed_assembly.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using tessary::testing::FakeAccount;
using tessary::testing::FakeWebApi;
using tessary::testing::HarnessSession;
using tessary::testing::ScriptedReply;
using tessary::testing::value_text;
namespace fs = std::filesystem;

namespace {

// Starts the harness as a separate process, sends it commands as JSON and checks the launch from
// several sides: the answers and events, the launcher's log, the report files written by the game
// and the agent, the requests at the fake server and the frames at the fake Discord client. The
// fixture sets up these peers and an installed assembly, and env() tells the process where they
// are. Finishing the harness waits for the game to end, so tests read the closing events and the
// files after that. Tests that need a broken launch change the assembly on disk before the harness
// starts.
constexpr std::string_view kGmlToken = "gml-access-3b9f07aa";
// Expected in the -javaagent argument and in the agent's own report, although the sign-in itself
// goes to the fake server.
constexpr std::string_view kAuthlibRoot = "https://gml.tessary.net/api/v1/integrations/authlib/minecraft";

// The lines of a "key=value" report with that key.
std::vector<std::string> report_values(const std::string& report, std::string_view key) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // The "=" belongs to the prefix so that a key matches as a whole: "arg" finds "arg=--username"
  // but not "jvm_arg=-Xms1024M", which begins differently.
  const std::string prefix = std::string(key) + "=";
  while (at < report.size()) {
    const std::size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    // Stops at a last line without a line end; going on would wrap npos + 1 to 0 and read the
    // report again from its start.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The payload of each event as compact JSON, in the order given. A text payload keeps its quotes,
// and an event must have a payload, since the pointer is not checked.
std::vector<std::string> texts(const std::vector<json::Value>& events) {
  std::vector<std::string> out;
  for (const json::Value& event : events) out.push_back(json::to_compact(*event.get("payload")));
  return out;
}

class LaunchThroughHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both the account and the GML sign-in have to be served before a harness starts, as the tests
    // send their commands right away.
    api_.serve_account(FakeAccount{});
    tessary::testing::serve_gml_sign_in(api_, "Steve", kGmlToken);
  }

  std::map<std::string, std::string> env() const {
    auto env = api_.env();
    // The hardware id is the upper-case SHA-256 of this text, so fixing it makes the id the same
    // on every machine.
    env["PROCESSOR_IDENTIFIER"] = "Harness CPU";
    // The folder in which the fake Discord client has its socket, discord-ipc-0, so the launcher
    // finds this one and not a real client.
    env["XDG_RUNTIME_DIR"] = runtime_.path().string();
    env["TESSARY_GAME_REPORT"] = (home_ / "game-report.txt").string();
    env["TESSARY_AGENT_REPORT"] = (home_ / "agent-report.txt").string();
    // Past the launch's watch on the first seconds, so that it counts as started.
    env["TESSARY_GAME_RUN_SECONDS"] = "4";
    // Neither 0 nor the 1 of a failed start, so the logged exit status can be told to be the
    // game's own.
    env["TESSARY_GAME_EXIT_CODE"] = "3";
    env["TESSARY_GAME_ODD_OUTPUT"] = "1";
    return env;
  }

  // The password is left blank, which makes the launch take the stored credentials. Tests without
  // a login beforehand put one in its place.
  std::string request(const std::string& session_json, bool hide) const {
    return assembly_.request_json(session_json, "player", "", hide);
  }

  // A launch with the request's own credentials and no web API session; its
  // answer, the game-state events and the window calls seen.
  struct Outcome {
    json::Value answer;
    std::vector<json::Value> states;
    std::string log;
  };
  // Runs one launch to the end of its game and gathers what is left behind. The log is read after
  // the harness is gone, so it holds the game's last lines too.
  Outcome launch_with(const std::map<std::string, std::string>& environment, bool hide = true) {
    Outcome outcome;
    {
      HarnessSession harness(home_.path(), environment);
      // An empty access token stands for no session; the credentials then have to come from the
      // request.
      const std::string session = R"({"accessToken":"","refreshToken":null,"expiresAtUnix":0,"login":"player"})";
      std::string args = request(session, hide);
      const std::string blank = R"("password":"")";
      // Depends on the request having exactly this text: if find came back with npos, replace
      // would throw std::out_of_range.
      args.replace(args.find(blank), blank.size(),
                   fmt::format(R"("password":"{}")", tessary::testing::kTestPassword));
      outcome.answer = harness.answer(harness.send("launch_minecraft", args), std::chrono::seconds(60));
      // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this
      // function returns an Outcome.
      EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0);
      outcome.states = harness.events("minecraft://state");
    }
    outcome.log = tessary::testing::read_file(home_ / ".tessary_launcher" / "launcher.log");
    return outcome;
  }

  // The order of these members matters: the Discord socket is made inside runtime_ and the
  // assembly inside home_, so the folders come first and are removed last.
  tessary::testing::TempDir home_;
  tessary::testing::TempDir runtime_;
  tessary::testing::FakeDiscord discord_{runtime_ / "discord-ipc-0"};
  FakeWebApi api_;
  tessary::testing::InstalledAssembly assembly_{home_ / "games"};
  // These three are references into assembly_ and so have to be declared after it.
  const fs::path& games_ = assembly_.games;
  const fs::path& data_ = assembly_.data;
  const fs::path& game_dir_ = assembly_.game_dir;
};

// The full path: login, launch with the stored credentials, the game's run and its exit.
// Everything is gathered while the harness lives and compared afterwards.
TEST_F(LaunchThroughHarness, SignInThenTheGameRunsToItsEndAndEverythingIsSeen) {
  // Declared outside the block so that the events outlive the harness.
  std::vector<json::Value> states, progress, logs;
  {
    HarnessSession harness(home_.path(), env());
    // The login stores the pair the launch uses later, even with "remember" false.
    const json::Value signed_in =
        harness.call("login", fmt::format(R"({{"payload":{{"login":"player","password":"{}","remember":false}}}})",
                                          tessary::testing::kTestPassword));
    const std::string login_value = value_text(signed_in);
    auto login = json::parse(login_value);
    ASSERT_TRUE(login && login->get("session") != nullptr) << login_value;
    // The stored credentials serve the launch: the request's password is blank.
    const json::Value launched =
        harness.call("launch_minecraft", request(json::to_compact(*login->get("session")), true));
    // The launch answers once the game counts as started, not when it ends, so the state events
    // are not complete yet.
    EXPECT_EQ(value_text(launched), "null");
    // The harness waits at the end of its input until the game has ended.
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0);
    states = harness.events("minecraft://state");
    progress = harness.events("launcher://progress");
    logs = harness.events("launcher://log");
  }
  // One "true" at the start and one "false" at the end, with no repeats.
  EXPECT_EQ(texts(states), (std::vector<std::string>{"true", "false"}));
  std::vector<std::string> launch_progress;
  for (const std::string& p : texts(progress)) launch_progress.push_back(p);
  // Holds the complete progress of the session, so it also shows that the login command reports
  // none. There is one sign-in attempt, hence no retry entries between 6 and 14.
  EXPECT_EQ(launch_progress,
            (std::vector<std::string>{
                R"({"detail":"Проверка логина и пароля","percent":6,"speed":null,"stage":"auth"})",
                R"({"detail":"gml signin ok","percent":14,"speed":null,"stage":"auth"})",
                R"({"detail":"Подготавливаем параметры игры","percent":22,"speed":null,"stage":"launch"})",
                R"({"detail":"Собираем версию Minecraft","percent":34,"speed":null,"stage":"launch"})",
                R"({"detail":"Проверяем Java и authlib","percent":48,"speed":null,"stage":"launch"})",
                R"({"detail":"Распаковываем native-библиотеки","percent":60,"speed":null,"stage":"launch"})",
                R"({"detail":"Собираем classpath и аргументы","percent":76,"speed":null,"stage":"launch"})",
                R"({"detail":"Запускаем Minecraft","percent":92,"speed":null,"stage":"launch"})",
                R"({"detail":"Minecraft запускается","percent":100,"speed":null,"stage":"launch"})",
            }));

  const std::string log = tessary::testing::read_file(home_ / ".tessary_launcher" / "launcher.log");
  const std::string stderr_text = tessary::testing::read_file(home_ / "harness-stderr.txt");
  // The line end is part of each expected text. For the CR LF line this shows that the CR was
  // removed, and for the last line that output without a line end is still written out.
  for (const std::string_view line :
       {"[minecraft.stdout] Tessary sample game: playing as Steve, version 1.20.1\n",
        "[minecraft.stdout] line ended by CR LF\n", "[minecraft.stdout] last line without a line end\n",
        "[launcher.service] minecraft process finished status=exit code: 3 username=Steve\n",
        "[launcher.command] using stored credentials login=player\n", "[launcher.command] launch_minecraft ok\n",
        "[launcher.service] classpath entries=2\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_NE(log.find("[minecraft.stderr] sample game working folder: " + game_dir_.string() + "\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("[minecraft.stdout] bad"), std::string::npos);
  // The 29 arguments are the 4 for the JVM and the 22 for the game checked below, plus three, as a
  // classpath flag, its value and the main class take.
  EXPECT_NE(log.find("spawning java current_dir=" + game_dir_.string() +
                     " main_class=net.tessary.devnet.SampleGame "
                     "args_count=29\n"),
            std::string::npos)
      << log;
  // The game's end is logged after the launch answered.
  EXPECT_LT(log.find("launch_minecraft ok"), log.find("minecraft process finished"));
  // The page gets the game's output as events as well, here a JSON string without the line end.
  bool log_event_seen = false;
  for (const std::string& line : texts(logs)) {
    log_event_seen = log_event_seen || line == R"("[minecraft.stdout] line ended by CR LF")";
  }
  EXPECT_TRUE(log_event_seen);

  // No secret anywhere: neither the password, the web API's tokens nor the game's token.
  const std::vector<std::string> more{std::string(kGmlToken)};
  // The game's token is this file's own constant, so it is handed over in addition to the secrets
  // the helper knows.
  EXPECT_EQ(tessary::testing::leaked_secrets(log, more), std::vector<std::string>{}) << log;
  EXPECT_EQ(tessary::testing::leaked_secrets(stderr_text, more), std::vector<std::string>{}) << stderr_text;

  // What the game saw.
  const std::string report = tessary::testing::read_file(home_ / "game-report.txt");
  EXPECT_EQ(report_values(report, "cwd"), std::vector<std::string>{game_dir_.string()});
  EXPECT_EQ(report_values(report, "library_path"), std::vector<std::string>{(data_ / "natives").string()});
  EXPECT_EQ(report_values(report, "native"), std::vector<std::string>{"liblwjgl.so"});
  // Two entries joined by ":", matching "classpath entries=2" in the log; the natives jar is on
  // the classpath besides being unpacked.
  EXPECT_EQ(
      report_values(report, "classpath"),
      std::vector<std::string>{(data_ / "libraries/net/tessary/sample-game/1.0/sample-game-1.0.jar").string() + ":" +
                               (data_ / "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar").string()});
  const std::vector<std::string> jvm = report_values(report, "jvm_arg");
  // ASSERT, because the four elements are read by index next.
  ASSERT_EQ(jvm.size(), 4u) << report;
  EXPECT_EQ(jvm[0], fmt::format("-javaagent:{}={}", (games_ / "javaagent/authlib-injector-1.2.5-alpha-1.jar").string(),
                                kAuthlibRoot));
  EXPECT_EQ(jvm[1], "-Xms1024M");
  EXPECT_EQ(jvm[2], "-Xmx1024M");
  EXPECT_EQ(jvm[3], "-Djava.library.path=" + (data_ / "natives").string());
  // Order and values both count. The game reports its token only by length, 19 characters here, so
  // that the report file does not hold it.
  EXPECT_EQ(report_values(report, "arg"),
            (std::vector<std::string>{"--username",    "Steve",
                                      "--version",     "1.20.1",
                                      "--gameDir",     game_dir_.string(),
                                      "--assetsDir",   (data_ / "assets").string(),
                                      "--assetIndex",  "5",
                                      "--uuid",        "0a1b2c3d-0000-4000-8000-000000000042",
                                      "--accessToken", fmt::format("<masked:{}>", kGmlToken.size()),
                                      "--userType",    "Mojang",
                                      "--versionType", "release",
                                      "--clientId",    "clientId",
                                      "--xuid",        "xuid"}));
  // The agent ran, pointed at the GML backend.
  EXPECT_EQ(tessary::testing::read_file(home_ / "agent-report.txt"), std::string(kAuthlibRoot) + "\n");
  // The natives folder was made afresh.
  EXPECT_FALSE(fs::exists(data_ / "natives" / "stale.so"));

  // The requests as the peers saw them.
  const auto hwid = api_.requests_to(core::web_api::kHwidPath);
  ASSERT_EQ(hwid.size(), 2u);  // after the sign-in, and before the game's
  // Index 1 is the launch's request; index 0 came from the login command.
  EXPECT_EQ(hwid[1].header("Authorization"), fmt::format("Bearer {}", tessary::testing::kTestAccessToken));
  EXPECT_EQ(hwid[1].body, fmt::format(R"({{"hwid":"{}"}})", base::sha256_hex_upper("Harness CPU")));
  const auto signin = api_.requests_to(core::web_api::kGmlSignInPath);
  // A single request, made by the launch: the login command does not itself sign in to GML. Its
  // body has the real password although the launch request had a blank one, which shows that the
  // stored pair was used.
  ASSERT_EQ(signin.size(), 1u);
  EXPECT_EQ(signin[0].body, fmt::format(R"({{"login":"player","password":"{}"}})", tessary::testing::kTestPassword));
  EXPECT_EQ(signin[0].header("X-HWID"), base::sha256_hex_upper("Harness CPU"));

  // The presence: the configured defaults, the game, and after it.
  ASSERT_TRUE(discord_.wait_for_frames(4));
  const auto activities = discord_.activities();
  ASSERT_EQ(activities.size(), 3u);
  EXPECT_EQ(json::to_compact(activities[0]), R"({"assets":{"large_image":"icon"}})");
  const std::string playing = json::to_compact(activities[1]);
  // Only the beginning is compared, because the start time that follows differs from run to run.
  EXPECT_TRUE(
      playing.starts_with(R"({"assets":{"large_image":"icon","large_text":"Minecraft","small_text":"Steve"},)"
                          R"("details":"Играет за Steve","state":"На сборке Tessary Survival","timestamps":{"start":)"))
      << playing;
  EXPECT_EQ(json::to_compact(activities[2]),
            R"({"assets":{"large_image":"icon"},"details":"В лаунчере tessary.net","state":"Выбирает сборку"})");
}

TEST_F(LaunchThroughHarness, AJavaThatCannotStartLeavesTheFlagAndThePresenceAlone) {
  // A folder under the name of the Java program exists but cannot be executed. The file has to go
  // first, since create_directories does not replace it.
  fs::remove(assembly_.java);
  fs::create_directories(assembly_.java);
  std::vector<json::Value> states;
  std::string error;
  {
    HarnessSession harness(home_.path(), env());
    const std::string session = R"({"accessToken":"","refreshToken":null,"expiresAtUnix":0,"login":"player"})";
    std::string args = request(session, false);
    const std::string blank = R"("password":"")";
    args.replace(args.find(blank), blank.size(), fmt::format(R"("password":"{}")", tessary::testing::kTestPassword));
    error = tessary::testing::error_text(harness.call("launch_minecraft", args));
    EXPECT_EQ(harness.finish(), 0);
    states = harness.events("minecraft://state");
  }
  // Only the beginning is fixed; what follows is the reason for the failed start and may depend on
  // the system.
  EXPECT_TRUE(error.starts_with("failed to start java process: ")) << error;
  // Not even a "false" is sent, because the flag was not set in the first place.
  EXPECT_TRUE(states.empty());
  ASSERT_TRUE(discord_.wait_for_frames(2));
  // One activity, the default shown at start. The harness has ended by now, so no later one can
  // still arrive.
  EXPECT_EQ(discord_.activities().size(), 1u);
}

TEST_F(LaunchThroughHarness, AGameThatEndsAtOnceFailsTheLaunchWithItsLastErrorLine) {
  // A Java that gives up at once, as one that finds no main class does. A
  // shell stands in for it: a real JVM's start on a loaded machine can take
  // longer than the launch watches the game.
  tessary::testing::write_file(assembly_.java,
                               "#!/bin/sh\n"
                               "if [ \"$1\" = -version ]; then echo 'openjdk version \"21.0.1\"' >&2; exit 0; fi\n"
                               "echo 'starting the game'\n"
                               "echo 'Error: Could not find or load main class net.tessary.Missing' >&2\n"
                               "exit 1\n");
  // The script needs the execute permission to be started as Java.
  fs::permissions(assembly_.java, fs::perms::owner_all);
  const Outcome outcome = launch_with(env());
  // The text joins the exit status and the last line of stderr. The line on stdout goes to the log
  // alone.
  EXPECT_EQ(tessary::testing::error_text(outcome.answer),
            "the game ended at start with exit code: 1: Error: Could not find or load main class net.tessary.Missing");
  // The game state is announced only for a game that outlasts the first watch, so an early end
  // sends no event.
  EXPECT_TRUE(outcome.states.empty());
  for (const std::string_view line :
       {"[minecraft.stdout] starting the game\n",
        "[launcher.service] minecraft process finished status=exit code: 1 username=Steve\n",
        "[launcher.command] launch_minecraft error: the game ended at start with exit code: 1: "}) {
    EXPECT_NE(outcome.log.find(line), std::string::npos) << line << "\n" << outcome.log;
  }
  // Neither the playing nor the after-game presence: the game never ran.
  ASSERT_TRUE(discord_.wait_for_frames(2));
  EXPECT_EQ(discord_.activities().size(), 1u);
}

// The game's last line goes into the text the page shows: its control and
// bidirectional formatting characters come escaped, as in the log.
TEST_F(LaunchThroughHarness, TheLastLineOfAGameThatEndsAtOnceComesEscaped) {
  // The shell's printf turns the octal codes into bytes: \033 is ESC, \007 the bell, \342\200\256
  // is U+202E (right-to-left override) in UTF-8, and \302\233 is U+009B, a control character of
  // two bytes. The backslashes are doubled so that C++ leaves them to the shell.
  tessary::testing::write_file(assembly_.java,
                               "#!/bin/sh\n"
                               "if [ \"$1\" = -version ]; then echo 'openjdk version \"21.0.1\"' >&2; exit 0; fi\n"
                               "printf 'Error: \\033[2J\\033[31mred\\007 exe.\\342\\200\\256txt\\302\\233\\n' >&2\n"
                               "exit 1\n");
  fs::permissions(assembly_.java, fs::perms::owner_all);
  const Outcome outcome = launch_with(env());
  const std::string error = tessary::testing::error_text(outcome.answer);
  EXPECT_EQ(error,
            "the game ended at start with exit code: 1: Error: \\u{1b}[2J\\u{1b}[31mred\\u{7} exe.\\u{202e}txt\\u{9b}");
  // Searches for the raw UTF-8 bytes, in the log as well, where the same line is written.
  for (const std::string_view raw : {"\x1b", "\x07", "\u202E", "\xC2\x9B"}) {
    EXPECT_EQ(error.find(raw), std::string::npos);
    EXPECT_EQ(outcome.log.find(raw), std::string::npos);
  }
}

TEST_F(LaunchThroughHarness, AMissingLibraryIsNamedBeforeJavaStarts) {
  // The jar with the game's main class, the first classpath entry of the full launch above.
  const fs::path jar = data_ / "libraries/net/tessary/sample-game/1.0/sample-game-1.0.jar";
  fs::remove(jar);
  const Outcome outcome = launch_with(env());
  EXPECT_EQ(tessary::testing::error_text(outcome.answer), "missing library " + jar.string());
  EXPECT_TRUE(outcome.states.empty());
  // The libraries are checked before the process is started, so the user gets the file's path and
  // not a Java error.
  EXPECT_EQ(outcome.log.find("spawning java"), std::string::npos) << outcome.log;
}

TEST_F(LaunchThroughHarness, TheGameTokenInTheGamesOwnOutputIsMasked) {
  // The game prints its arguments, the access token among them, as old
  // versions do with "(Session ID is token:…)".
  auto environment = env();
  // Makes the game write its token to stdout, a path by which a secret reaches the log without the
  // launcher's own messages.
  environment["TESSARY_GAME_PRINT_SESSION"] = "1";
  const Outcome outcome = launch_with(environment, false);
  EXPECT_EQ(value_text(outcome.answer), "null");
  // Only the token is replaced; the rest of the line stays readable.
  EXPECT_NE(outcome.log.find("[minecraft.stdout] (Session ID is token:***)\n"), std::string::npos) << outcome.log;
  EXPECT_EQ(outcome.log.find(kGmlToken), std::string::npos) << outcome.log;
}

// Two commands overlap here: the launch is left running while others are sent, so its answer is
// picked up later by its number.
TEST_F(LaunchThroughHarness, AResetWhileTheLaunchPreparesTheAssemblyIsRefused) {
  auto environment = env();
  // Stretches the Java version check, so that the reset arrives while the launch still holds the
  // assembly.
  environment["SLOW_JAVA_PROBE"] = "1";
  HarnessSession harness(home_.path(), environment);
  const std::string session = R"({"accessToken":"","refreshToken":null,"expiresAtUnix":0,"login":"player"})";
  std::string args = request(session, false);
  const std::string blank = R"("password":"")";
  args.replace(args.find(blank), blank.size(), fmt::format(R"("password":"{}")", tessary::testing::kTestPassword));
  // send returns without waiting for the answer; call would block until the launch was over and
  // the reset would come too late.
  const int launch = harness.send("launch_minecraft", args);
  // The launch has found the description and now asks Java for its version.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls until 34 percent is the current report. If the launch moved past it between two polls
  // the text would not be found again, and the deadline ends the loop instead of letting it hang.
  while (value_text(harness.call("get_launcher_progress")).find(R"("percent":34)") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string reset =
      fmt::format(R"({{"profile":{{"name":"Tessary Survival"}},"gameDirectory":"{}"}})", games_.string());
  // The error names the assembly by its folder name, so the expected text goes through the same
  // sanitizing function.
  EXPECT_EQ(tessary::testing::error_text(harness.call("reset_assembly_files", reset)),
            "assembly is busy: " + core::sanitize_profile_dir_name("Tessary Survival"));
  // The refused reset must leave the launch unharmed: it still succeeds.
  EXPECT_EQ(value_text(harness.answer(launch, std::chrono::seconds(30))), "null");
  // Once the game has started the assembly is free again.
  EXPECT_EQ(value_text(harness.call("reset_assembly_files", reset)), "null");
  EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0);
  // The accepted reset removed the data folder, and the game's end did not bring it back.
  EXPECT_FALSE(fs::exists(data_));
}

}  // namespace
