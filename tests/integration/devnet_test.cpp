// The sample network (build/tessary-devnet) as a child process, with a
// session of the headless driver pointed at it by the environment it prints.

#include <gtest/gtest.h>
#include <signal.h>

#include "core/game_folders.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "net/http_client.hpp"
#include "platform/read_only_file.hpp"
#include "support/child_process.hpp"
#include "support/devnet_process.hpp"
#include "support/harness_session.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "update/minisign.hpp"
#include "update/update_context.hpp"

using namespace tessary;
using tessary::testing::DevnetProcess;
using tessary::testing::error_text;
using tessary::testing::HarnessSession;
using tessary::testing::PipedChild;
using tessary::testing::value_text;

namespace {

// Checks that the driver's answer carries no error and hands back its "value" member, or a default
// Value when there is none. The result is a copy, so callers can pass the temporary returned by
// harness.call() and keep what they get. The check is an EXPECT because gtest's ASSERT macros work
// only in functions returning void: after a failure the test is marked failed but goes on.
json::Value value_of(const json::Value& answer) {
  EXPECT_EQ(error_text(answer), "<no error>");
  const json::Value* value = answer.get("value");
  return value != nullptr ? *value : json::Value();
}

TEST(Devnet, TheLauncherSignsInAndListsNewsAndAssemblies) {
  tessary::testing::TempDir home;
  DevnetProcess devnet(home / "devnet-stderr.txt");
  const auto& env = devnet.env();
  // The ASSERT on the key comes before at(), which throws for a missing key. Only the loopback
  // host is fixed here; the port after the colon is left open.
  for (const char* key : {"LAUNCHER_LOGIN_URL", "LAUNCHER_REGISTER_URL", "LAUNCHER_ME_URL", "LAUNCHER_HWID_URL",
                          "NEWS_LIST_URL", "ASSEMBLIES_MANIFEST_URL", "LAUNCHER_STATUS_URL"}) {
    ASSERT_TRUE(env.contains(key)) << key;
    EXPECT_TRUE(env.at(key).starts_with("http://127.0.0.1:")) << env.at(key);
  }

  HarnessSession harness(home.path(), env);
  const json::Value signed_in =
      value_of(harness.call("login", R"({"payload":{"login":"demo","password":"demo-password","remember":true}})"));
  EXPECT_EQ(*signed_in.get("profile")->get("nickname")->string_if(), "demo");
  // Three calls walk the second factor for demo2fa: no code gives TOTP_REQUIRED, a wrong code
  // gives a different message, and the right one signs in. The request is written as two adjacent
  // raw strings, which the language joins into one JSON text.
  EXPECT_EQ(error_text(harness.call("login", R"({"payload":{"login":"demo2fa","password":"demo-password",)"
                                             R"("remember":false}})")),
            "TOTP_REQUIRED");
  EXPECT_EQ(error_text(harness.call("login", R"({"payload":{"login":"demo2fa","password":"demo-password",)"
                                             R"("remember":false,"totpCode":"000000"}})")),
            "Invalid one-time code");
  const json::Value second = value_of(harness.call(
      "login", R"({"payload":{"login":"demo2fa","password":"demo-password","remember":false,"totpCode":"123456"}})"));
  EXPECT_EQ(*second.get("profile")->get("nickname")->string_if(), "demo2fa");
  // A registration that succeeds has nothing to return, so its value is JSON null. The next call
  // repeats it with the login of the demo account, which must already be taken.
  EXPECT_EQ(value_text(harness.call("register", R"({"payload":{"login":"newcomer","email":"new@devnet.test",)"
                                                R"("password":"long-enough","confirmPassword":"long-enough"}})")),
            "null");
  EXPECT_EQ(error_text(harness.call("register", R"({"payload":{"login":"demo","email":"x@devnet.test",)"
                                                R"("password":"long-enough","confirmPassword":"long-enough"}})")),
            "This nickname is taken");

  const json::Value news = value_of(harness.call("fetch_news"));
  ASSERT_TRUE(news.is_array());
  EXPECT_EQ(news.array_if()->size(), 3u);

  const json::Value assemblies = value_of(harness.call("fetch_assemblies"));
  ASSERT_TRUE(assemblies.is_array());
  // The size check is fatal because the lines below index elements 0 to 3 directly. They also rely
  // on the order of the list, with survival first and creative second; the install-and-play test
  // looks assemblies up by serverName instead.
  ASSERT_EQ(assemblies.array_if()->size(), 4u);
  const json::Value& survival = (*assemblies.array_if())[0];
  EXPECT_EQ(*survival.get("online")->bool_if(), true);
  EXPECT_EQ(*survival.get("playersOnline")->uint_if(), 27u);
  const json::Value& creative = (*assemblies.array_if())[1];
  EXPECT_EQ(*creative.get("onlineHost")->string_if(), "creative.devnet.test");
  // The port is a JSON string, while the player counts are numbers, so the two need different
  // accessors.
  EXPECT_EQ(*creative.get("onlinePort")->string_if(), "25566");
  EXPECT_EQ(*creative.get("playersMax")->uint_if(), 50u);
  // For the last two assemblies "online" is present but null, which is neither true nor false: the
  // pointer from get() is dereferenced, so the key has to be there.
  EXPECT_TRUE((*assemblies.array_if())[2].get("online")->is_null());
  EXPECT_TRUE((*assemblies.array_if())[3].get("online")->is_null());
  // The driver is ended first, while the network it talks to is still up; only then is the network
  // stopped.
  EXPECT_EQ(harness.finish(), 0);

  // SIGTERM by default kills a process, which would leave it ended by a signal and not by an exit.
  // Expecting both exited and code 0 therefore means the sample network has to catch the signal
  // and shut down in order, within the 10 seconds of the wait.
  ASSERT_EQ(::kill(devnet.child().pid(), SIGTERM), 0);
  const auto exit = devnet.child().wait(std::chrono::seconds(10));
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->exited);
  EXPECT_EQ(exit->code, 0);
}

TEST(Devnet, ANewUserInstallsEachAssemblyWithItsOptionalMods) {
  tessary::testing::TempDir home;
  DevnetProcess devnet(home / "devnet-stderr.txt");
  const auto& env = devnet.env();
  for (const char* key : {"OPTIONAL_MODS_URL", "AUTHLIB_INJECTOR_URLS", "AUTHLIB_INJECTOR_SHA256"}) {
    ASSERT_TRUE(env.contains(key)) << key;
  }
  HarnessSession harness(home.path(), env);
  const json::Value assemblies = value_of(harness.call("fetch_assemblies"));
  ASSERT_EQ(assemblies.array_if()->size(), 4u);
  const std::string games = (home / "games").string();
  for (const json::Value& assembly : *assemblies.array_if()) {
    // The assembly is turned back into JSON text and spliced whole into the commands as their
    // "profile", so they receive all the fields that fetch_assemblies gave.
    const std::string profile = json::to_compact(assembly);
    // Adds the profile to the message of a failure inside this round of the loop, which tells the
    // four assemblies apart.
    SCOPED_TRACE(profile);
    const json::Value mods = value_of(harness.call("get_optional_mods", R"({"profile":)" + profile + "}"));
    // Survival is the one assembly with optional mods, three of them; the other three must answer
    // with an empty list, not with an error.
    const bool survival = *assembly.get("serverName")->string_if() == "survival";
    EXPECT_EQ(mods.get("mods")->array_if()->size(), survival ? 3u : 0u);
    if (survival) {
      // The choice has to be saved before the install, since the install's arguments hold only the
      // profile and the directory and say nothing of mods. The check for zoom.jar below depends on
      // it.
      EXPECT_EQ(value_text(harness.call("save_optional_mods", R"({"profile":)" + profile + R"(,"selected":["zoom"]})")),
                "null");
    }
    std::string args = R"({"profile":)" + profile + R"(,"gameDirectory":)";
    // Appends the path to args as a quoted and escaped JSON string, so a quote or backslash in it
    // cannot break the request. The object is still open at this point; the call below adds the
    // closing brace.
    json::write_escaped_string(args, games);
    const json::Value report = value_of(harness.call("install_assembly", args + "}"));
    EXPECT_EQ(*report.get("stage")->string_if(), "ready");
    // The detail begins with the Russian for "Downloaded"; the rest of the text is left open. The
    // streamed message is evaluated only when the check fails.
    EXPECT_TRUE(report.get("detail")->string_if()->starts_with("Скачано ")) << *report.get("detail")->string_if();
  }
  // Survival's mods are looked for under games/game, while the other assemblies' versions and
  // libraries are under games/game_data. The folder names go through the launcher's own sanitizing
  // function, so the test follows its rules for display names with spaces.
  const auto survival = home / "games/game/assembly" / core::sanitize_profile_dir_name("Tessary Survival");
  const auto creative = home / "games/game_data/assembly" / core::sanitize_profile_dir_name("Tessary Creative");
  const auto classic = home / "games/game_data/assembly" / core::sanitize_profile_dir_name("Tessary Classic");
  EXPECT_TRUE(std::filesystem::exists(survival / "mods/zoom.jar"));
  // This mod was not in the saved selection and is expected all the same, so a selection adds
  // optional mods without replacing the others.
  EXPECT_TRUE(std::filesystem::exists(survival / "mods/tessary-core.jar"));
  // Creative is a loader child without a client jar of its own: the parent's
  // comes as a file of the manifest, the child's library from its description.
  EXPECT_TRUE(std::filesystem::exists(creative / "versions/1.12.2/1.12.2.jar"));
  // The path follows the Maven layout: the group net.tessary.devnet becomes folders, followed by
  // the artifact sample-lib, the version 2.0 and a file named from the last two.
  EXPECT_TRUE(std::filesystem::exists(creative / "libraries/net/tessary/devnet/sample-lib/2.0/sample-lib-2.0.jar"));
  // Here the client jar is called client.jar, not 1.8.9.jar after its version as in Creative. The
  // same name has to turn up on the classpath when the game is played.
  EXPECT_TRUE(std::filesystem::exists(classic / "versions/1.8.9/client.jar"));
  // Classic's natives come only as its library's classifiers: this system's jar.
  EXPECT_TRUE(std::filesystem::exists(
      classic / "libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-linux.jar"));
  EXPECT_FALSE(std::filesystem::exists(
      classic / "libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-windows.jar"));
  // Frontier's manifest lists only its two descriptions: the parent's client
  // jar and natives come from the chain, the jar where the child names it.
  const auto frontier = home / "games/game_data/assembly" / core::sanitize_profile_dir_name("Tessary Frontier");
  EXPECT_TRUE(std::filesystem::exists(frontier / "versions/neoforge-21.1.77/neoforge-21.1.77.jar"));
  EXPECT_TRUE(std::filesystem::exists(
      frontier / "libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-linux.jar"));
  // The agent is a jar with a Premain-Class.
  const std::string jar = tessary::testing::read_file(home / "games/javaagent/authlib-injector-1.2.5-alpha-1.jar");
  // A jar is a zip archive: it begins with "PK" and stores its entry names uncompressed, so a
  // plain search of the bytes finds the manifest's path without unpacking anything.
  EXPECT_TRUE(jar.starts_with("PK"));
  EXPECT_NE(jar.find("META-INF/MANIFEST.MF"), std::string::npos);
  EXPECT_EQ(harness.finish(), 0);
}

// What scripts/run shows a new user: sign-in, the install of each assembly
// and its sample game running to its end, through the launcher's commands.
// Survival has a current version description, creative is a loader child of
// a vanilla-style parent whose library it upgrades, classic an old
// description with only "minecraftArguments" and natives as classifiers,
// frontier a loader installer's child whose id holds no game version.
TEST(Devnet, ANewUserSignsInInstallsAndPlaysEachSampleAssembly) {
  tessary::testing::TempDir home;
  DevnetProcess devnet(home / "devnet-stderr.txt");
  // A copy, unlike in the other tests, because two variables are added to it before the driver
  // starts. The run time of 1 second is what gives the line "1 of 1 seconds" in the log, and the
  // report path is read back at the end.
  auto env = devnet.env();
  env["TESSARY_GAME_RUN_SECONDS"] = "1";
  env["TESSARY_AGENT_REPORT"] = (home / "agent-report.txt").string();
  // Both lists are declared outside the block so that they outlive the driver. The log and the
  // agent's report are read only after the block has ended it.
  std::vector<json::Value> states;
  std::vector<std::string> answers;
  {
    HarnessSession harness(home.path(), env);
    const json::Value signed_in =
        value_of(harness.call("login", R"({"payload":{"login":"demo","password":"demo-password","remember":true}})"));
    const json::Value assemblies = value_of(harness.call("fetch_assemblies"));
    for (const std::string_view server : {"survival", "creative", "classic", "frontier"}) {
      // Points into the array held by assemblies, which stays unchanged for the whole loop. It
      // remains null when no serverName matches, and the ASSERT below stops the test before it is
      // used.
      const json::Value* assembly = nullptr;
      for (const json::Value& candidate : *assemblies.array_if()) {
        if (*candidate.get("serverName")->string_if() == server) assembly = &candidate;
      }
      ASSERT_NE(assembly, nullptr) << server;
      const std::string profile = json::to_compact(*assembly);
      std::string games;
      // The escaped path goes into a string of its own because it is needed twice: as the
      // install's directory and inside the launch settings, which have to name the same place.
      json::write_escaped_string(games, (home / "games").string());
      EXPECT_EQ(*value_of(harness.call("install_assembly",
                                       R"({"profile":)" + profile + R"(,"gameDirectory":)" + games + "}"))
                     .get("stage")
                     ->string_if(),
                "ready")
          << server;
      // The session comes from the login above and the password is left empty, yet the log must
      // show the game sign-in answered with 200. The Java path is empty too, so the launcher has
      // to supply a runtime itself; the checks at the end look for it under games/runtime. The
      // three closing braces end settings, request and the outer object.
      const std::string request = R"({"request":{"profile":)" + profile + R"(,"session":)" +
                                  json::to_compact(*signed_in.get("session")) +
                                  R"(,"login":"demo","password":"","settings":{"gameDirectory":)" + games +
                                  R"(,"javaPath":"","ramMb":2048,"hideLauncherOnGameStart":true}}})";
      // Sending and waiting are separate steps here so that the answer gets its own limit of 90
      // seconds.
      const int launch = harness.send("launch_minecraft", request);
      answers.push_back(value_text(harness.answer(launch, std::chrono::seconds(90))));
    }
    EXPECT_EQ(harness.finish(std::chrono::seconds(60)), 0);
    // Taken after finish(), so events that arrive while the driver is ending are counted too.
    states = harness.events("minecraft://state");
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"null", "null", "null", "null"}));
  // Eight events for four launches comes to two for each game.
  EXPECT_EQ(states.size(), 8u);
  const std::string log = tessary::testing::read_file(home / ".tessary_launcher" / "launcher.log");
  // Builds the absolute folder of an assembly under game_data, since the sample game prints
  // absolute paths. Survival's logging configuration is expected there as well, although its mods
  // are under games/game.
  const auto data = [&](std::string_view name) {
    return (home / "games/game_data/assembly" / core::sanitize_profile_dir_name(name)).string();
  };
  const std::string log4j = "log4j.configurationFile: ";
  // Each text may be anywhere in the log; their order is not checked. A trailing newline pins the
  // end of a line, so "version 1.8.9" cannot match a longer version, while java_binary= has none
  // because its path is left open. Classpath lines are compared from label to newline, so an extra
  // jar or another order fails: Creative must give natives, library 2.0, then the client jar. The
  // std::string(...) wrappers give the braced list a single element type, which the loop needs.
  for (const std::string& line : {
           std::string("[launcher.api] gml signin response status=200 OK"),
           std::string("[launcher.service] java_binary="),
           std::string("[minecraft.stdout] Tessary sample game: playing as demo, version fabric-loader-0.15.11-1.20.1\n"),
           std::string("[minecraft.stdout] sample game running: 1 of 1 seconds\n"),
           std::string("[launcher.service] minecraft process finished status=exit code: 0 username=demo\n"),
           "[minecraft.stdout] sample game " + log4j + data("Tessary Survival") + "/assets/log_configs/client-1.12.xml\n",
           // The loader child: its parent's client jar, and only its own newer library.
           std::string("[minecraft.stdout] Tessary sample game: playing as demo, version forge-1.12.2-14.23.5.2860\n"),
           "[minecraft.stdout] sample game classpath: " + data("Tessary Creative") +
               "/libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-linux.jar:" +
               data("Tessary Creative") + "/libraries/net/tessary/devnet/sample-lib/2.0/sample-lib-2.0.jar:" +
               data("Tessary Creative") + "/versions/1.12.2/1.12.2.jar\n",
           "[minecraft.stdout] sample game " + log4j + data("Tessary Creative") + "/assets/log_configs/client-1.12.xml\n",
           // The old description: the launcher's own classpath and natives options.
           std::string("[minecraft.stdout] Tessary sample game: playing as demo, version 1.8.9\n"),
           // Its natives only as classifiers: unpacked, and not on the classpath.
           "[minecraft.stdout] sample game classpath: " + data("Tessary Classic") + "/versions/1.8.9/client.jar\n",
           "[minecraft.stdout] sample game " + log4j + data("Tessary Classic") + "/assets/log_configs/client-1.12.xml\n",
           std::string("[minecraft.stdout] sample game natives: libtessary-sample.so\n"),
           // The installer's child: its description chosen though its id holds
           // no game version, the parent's client jar named as the child's.
           std::string("[minecraft.stdout] Tessary sample game: playing as demo, version neoforge-21.1.77\n"),
           "[minecraft.stdout] sample game classpath: " + data("Tessary Frontier") +
               "/libraries/net/tessary/devnet/sample-natives/1.0/sample-natives-1.0-natives-linux.jar:" +
               data("Tessary Frontier") + "/libraries/net/tessary/devnet/sample-lib/2.0/sample-lib-2.0.jar:" +
               data("Tessary Frontier") + "/versions/neoforge-21.1.77/neoforge-21.1.77.jar\n",
           std::string("[minecraft.stdout] sample game ignoreList: sample-lib-,neoforge-21.1.77.jar\n"),
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The colon is the classpath separator. Libraries stand before the client jar, so an old library
  // on a classpath would be followed by one, while a mention of the file elsewhere in the log does
  // not count.
  EXPECT_EQ(log.find("sample-lib-1.0.jar:"), std::string::npos) << log;
  // The runtimes came from the sample network's archive (Java 21 for the
  // current description, Java 8 for the two others), the agent from its jar.
  EXPECT_TRUE(std::filesystem::exists(home / "games/runtime/jdk21/bin/java"));
  EXPECT_TRUE(std::filesystem::exists(home / "games/runtime/jdk8/bin/java"));
  // The whole file is compared, so after four launches it must hold exactly this one line.
  EXPECT_EQ(tessary::testing::read_file(home / "agent-report.txt"),
            "https://gml.tessary.net/api/v1/integrations/authlib/minecraft\n");
}

TEST(Devnet, HelpNamesTheDemoAccounts) {
  tessary::testing::TempDir dir;
  PipedChild devnet(tessary::testing::build_dir() / "tessary-devnet", {"--help"}, {}, dir / "stderr.txt");
  // read_line() gives lines without their newline, so it is put back for the searches below. The
  // output is drained before waiting for the exit, because a child blocked on a full pipe would
  // not end.
  std::string text;
  while (auto line = devnet.read_line(std::chrono::seconds(10))) text += *line + "\n";
  // The padding between the columns is part of the text searched for, so realigning the help
  // output means changing these lines too.
  EXPECT_NE(text.find("demo     password demo-password"), std::string::npos) << text;
  EXPECT_NE(text.find("demo2fa  password demo-password  one-time code 123456"), std::string::npos) << text;
  const auto exit = devnet.wait(std::chrono::seconds(10));
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
}

}  // namespace

namespace {

// The sample network's update feed: signed with the key it was built with, so
// the launcher's own minisign check accepts its artifact; the feed is plain
// http, which the updater service refuses.
TEST(Devnet, ServesAnUpdateSignedWithItsOwnKey) {
  tessary::testing::TempDir home;
  DevnetProcess devnet(home / "devnet-stderr.txt");
  const auto& env = devnet.env();
  ASSERT_TRUE(env.contains("UPDATER_ENDPOINTS") && env.contains("UPDATER_PUBLIC_KEY"));

  auto client = net::HttpClient::create("devnet test");
  ASSERT_TRUE(client);
  // The variable holds a template, not a finished address: the running version and the platform
  // are filled in first. This request claims version 0.2.0 and must be offered an update; the
  // later one claims the offered version itself.
  const std::string feed_url =
      update::expand_endpoint_template(env.at("UPDATER_ENDPOINTS"), "0.2.0", "linux", "x86_64", "unknown");
  auto feed = client->send(net::HttpRequest{.url = feed_url, .timeout = std::chrono::seconds(10)});
  ASSERT_TRUE(feed && feed->status == 200);
  auto document = json::parse(feed->body);
  ASSERT_TRUE(document);
  // The sink writes the body to a file instead of memory, because the signature check below reads
  // the artifact from an open file.
  auto artifact = client->send(net::HttpRequest{.url = std::string(*document->get("url")->string_if()),
                                                .timeout = std::chrono::seconds(10),
                                                .sink = net::FileSink{home / "artifact"}});
  ASSERT_TRUE(artifact && artifact->status == 200);
  // The key comes from the environment and the signature from the feed, so the check shows that
  // the two belong together. All three results are tested in one ASSERT before they are
  // dereferenced.
  auto key = update::parse_minisign_public_key(env.at("UPDATER_PUBLIC_KEY"));
  auto signature = update::parse_minisign_signature(*document->get("signature")->string_if());
  auto file = platform::ReadOnlyFile::open(home / "artifact");
  ASSERT_TRUE(key && signature && file);
  auto verified = update::verify_minisign(*key, *signature, *file);
  // gtest evaluates the streamed message only on failure, so error() is not touched when the
  // verification succeeded.
  EXPECT_TRUE(verified) << verified.error().message();

  // The running version gets nothing.
  auto none = client->send(net::HttpRequest{
      .url = update::expand_endpoint_template(env.at("UPDATER_ENDPOINTS"), *document->get("version")->string_if(),
                                              "linux", "x86_64", "unknown"),
      .timeout = std::chrono::seconds(10)});
  // A 204 is still a completed exchange: the send succeeds and the status says that there is no
  // update.
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 204);

  // Through the launcher's commands: the sample network on loopback offers the next version.
  HarnessSession harness(home.path(), env);
  const json::Value checked = value_of(harness.call("check_launcher_update"));
  ASSERT_NE(checked.get("version"), nullptr);
  // The driver must report the same version that the feed offered to 0.2.0 above.
  EXPECT_EQ(*checked.get("version")->string_if(), *document->get("version")->string_if());
  EXPECT_EQ(harness.finish(), 0);
}

}  // namespace

namespace {

// The GML backend signs the demo accounts in for the game, and the Java
// runtime archive it offers is the one its digest names.
TEST(Devnet, SignsInForTheGameAndServesItsJavaRuntime) {
  tessary::testing::TempDir home;
  DevnetProcess devnet(home / "devnet-stderr.txt");
  const auto& env = devnet.env();
  ASSERT_TRUE(env.contains("GML_SIGNIN_URL") && env.contains("JDK21_URL_LINUX") && env.contains("JDK21_SHA256_LINUX"));
  // One archive stands in for both Java versions, which is why the digest is compared only for the
  // Java 21 variables below.
  EXPECT_EQ(env.at("JDK8_URL_LINUX"), env.at("JDK21_URL_LINUX"));

  auto client = net::HttpClient::create("devnet test");
  ASSERT_TRUE(client);
  // Builds a fresh POST for each password, always for the demo login, and returns the raw result
  // so that the accepted and refused cases can be checked differently.
  auto sign_in = [&](std::string_view password) {
    net::HttpRequest request{
        .method = net::HttpMethod::Post, .url = env.at("GML_SIGNIN_URL"), .timeout = std::chrono::seconds(10)};
    request.set_json_body(json::Object{{"login", "demo"}, {"password", std::string(password)}});
    return client->send(request);
  };
  auto accepted = sign_in("demo-password");
  ASSERT_TRUE(accepted && accepted->status == 200);
  auto reply = json::parse(accepted->body);
  ASSERT_TRUE(reply);
  const json::Value* data = reply->get("data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*data->get("name")->string_if(), "demo");
  // The id is compared in full, so it has to stay the same from run to run, whereas only the
  // prefix of the access token is fixed.
  EXPECT_EQ(*data->get("uuid")->string_if(), "00000000-0000-4000-8000-000000000001");
  EXPECT_TRUE(data->get("accessToken")->string_if()->starts_with("devnet-game-"));
  auto refused = sign_in("wrong");
  // A refusal arrives as a response with status 401, not as a failed send, so the result has to be
  // true before its status is read.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // The body is compared byte for byte, so spacing counts as well as the message, which is Russian
  // for "Wrong login or password".
  EXPECT_EQ(refused->body, R"({"message":"Неверный логин или пароль"})");

  auto runtime = client->send(net::HttpRequest{
      .url = env.at("JDK21_URL_LINUX"), .timeout = std::chrono::seconds(10), .sink = net::FileSink{home / "jdk"}});
  // The file member has to be present before its digest is read in the next line; it describes
  // what the sink has written.
  ASSERT_TRUE(runtime && runtime->status == 200 && runtime->file);
  // Both digests are compared as text, so they must agree in letter case as well as in value.
  EXPECT_EQ(runtime->file->sha256_hex, env.at("JDK21_SHA256_LINUX"));
}

}  // namespace
