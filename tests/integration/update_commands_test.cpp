// The two update commands through the dispatcher, against an update server on
// loopback HTTPS (its certificate made in the test and trusted through the
// updater service's constructor, never through the environment).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/config.hpp"
#include "model/launch_records.hpp"
#include "net/redirect_policy.hpp"
#include "support/case_name.hpp"
#include "support/state_fixture.hpp"
#include "support/test_paths.hpp"
#include "support/update_peer.hpp"
#include "update/updater_service.hpp"

using namespace tessary;
using tessary::testing::FakeHttpServer;
using tessary::testing::MinisignSigner;
using tessary::testing::ScriptedReply;
using tessary::testing::UpdatePeer;

namespace {

// Runs the launcher's update check and install against a scripted update server and compares
// answers, log lines, progress events and request counts. A command first asks the feed itself
// (the "own request") and, if that shows a newer release, hands over to the updater service, which
// reads the feed again and, for an install, downloads and verifies the artifact. The request
// counts therefore tell how far a command got. The fixture puts a service that trusts the peer's
// key and certificate into the shared state; a test that needs other settings replaces it before
// its first call.
const std::string kFeedPath(UpdatePeer::kFeedPath);
const std::string kArtifactPath(UpdatePeer::kArtifactPath);

class UpdateCommands : public tessary::testing::StateFixture {
 protected:
  // peer_ is a member, so it is constructed before this body runs and its endpoint and key can be
  // used here.
  UpdateCommands() { use_service({peer_.endpoint_template()}); }

  // Registers an updater service as start-up does, with the peer's trust anchor.
  void use_service(std::vector<std::string> endpoints, std::optional<std::string> key = std::nullopt,
                   std::string built_in_key = "", std::string bundle_type = "unknown") {
    // Just an absent key is filled in with the peer's. A blank string is passed on as it is, which
    // lets a test configure a key that is present but empty of content.
    if (!key) key = peer_.signer().public_key_line();
    state_->services.updater_service = std::make_shared<const update::UpdaterService>(
        update::UpdaterServiceSettings{core::UpdaterConfig{std::move(endpoints), key}, std::move(built_in_key),
                                       std::move(bundle_type), peer_.ca_file()});
  }
  // Takes a ready configuration, such as one read from the environment, and leaves its key
  // untouched even when it is absent.
  void use_service(core::UpdaterConfig config, std::string built_in_key) {
    state_->services.updater_service = std::make_shared<const update::UpdaterService>(
        update::UpdaterServiceSettings{std::move(config), std::move(built_in_key), "unknown", peer_.ca_file()});
  }

  // The added newline ties the text to the end of a log line, so a field appended after it makes
  // the match fail. The start is left open: whatever precedes the text on its line is not checked.
  bool logged(std::string_view line) const {
    return launcher_log().find(std::string(line) + "\n") != std::string::npos;
  }

  std::string feed_url() const { return peer_.server().url(kFeedPath); }

  // Payloads in the order in which they were emitted; events of other names are dropped.
  std::vector<std::string> progress_payloads() const {
    std::vector<std::string> out;
    for (const auto& event : app_.events()) {
      if (event.name == "launcher://progress") out.push_back(event.payload);
    }
    return out;
  }

  UpdatePeer peer_;
};

// A 204 from the first endpoint settles the check: one request in all, so neither the remaining
// endpoints nor the service is asked.
TEST_F(UpdateCommands, NoContentAnswersNullWithoutTheService) {
  peer_.server().on("GET", kFeedPath, ScriptedReply::text("", 204));
  auto a = call("check_launcher_update");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(peer_.server().request_count(), 1u);
  EXPECT_TRUE(logged(fmt::format("[updater] no update feed content status=204 No Content url={}", feed_url())))
      << launcher_log();
  // One configured endpoint is expanded to three, the added ones with x64 and amd64 in place of
  // the architecture. The doubled braces stay doubled in the result, because these URLs are
  // arguments of fmt::format and not part of its format string.
  EXPECT_TRUE(logged(
      fmt::format("[updater] action=check current_version=0.2.0 target=linux arch=x86_64 "
                  "bundle_type=unknown endpoints=[\"{0}\", \"{1}\", \"{2}\"]",
                  peer_.endpoint_template(), peer_.server().url("/launcher/updates/{{target}}/x64/{{current_version}}"),
                  peer_.server().url("/launcher/updates/{{target}}/amd64/{{current_version}}"))))
      << launcher_log();
  EXPECT_TRUE(logged("[updater] public key configured source=env_or_embedded target=linux arch=x86_64"));
}

// An equal version is turned down on the own request already, hence a single request.
TEST_F(UpdateCommands, TheSameVersionAnswersNullWithoutTheService) {
  peer_.serve_release("0.2.0", "artifact");
  auto a = call("check_launcher_update");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(peer_.server().request_count(), 1u);
  EXPECT_TRUE(logged(fmt::format(
      "[updater] remote version rejected reason=same_or_downgrade current=0.2.0 remote=0.2.0 url={}", feed_url())));
}

// One faulty feed document and the error that both commands must give for it.
struct FeedFault {
  std::string name;
  std::string document;
  std::string error;  // {url}: the feed URL
};

class UpdateFeedFaults : public UpdateCommands, public ::testing::WithParamInterface<FeedFault> {};

// Both commands share the feed check, so each row is run through both. Neither gets beyond its own
// request.
TEST_P(UpdateFeedFaults, AreTheCommandsErrors) {
  peer_.server().on("GET", kFeedPath, ScriptedReply::json(GetParam().document));
  for (const char* command : {"check_launcher_update", "download_and_install_launcher_update"}) {
    auto a = call(command);
    EXPECT_FALSE(a.ok);
    // The server's URL is known at run time only, so the expected text carries a {url}
    // placeholder. fmt::runtime is needed because the format string comes from the test parameter
    // and cannot be checked at compile time.
    EXPECT_EQ(a.text, fmt::format(fmt::runtime(GetParam().error), fmt::arg("url", feed_url()))) << command;
  }
  EXPECT_EQ(peer_.server().request_count(), 2u);  // the own requests only
}

// The first row lacks both parts and still names the signature, which fixes the order of the two
// checks.
INSTANTIATE_TEST_SUITE_P(Rows, UpdateFeedFaults,
                         ::testing::Values(FeedFault{"NoSignatureNorUrl", R"({"version":"0.3.0"})",
                                                     "Updater feed missing signature for version 0.3.0 at {url}"},
                                           FeedFault{"NoUrl", R"({"version":"0.3.0","signature":"s"})",
                                                     "Updater feed missing artifact url for version 0.3.0 at {url}"}),
                         tessary::testing::CaseName{});

// The offset of the date has to be applied: 12:00 at +02:00 is 10:00 UTC, which is 1714557600.
// Ignoring it would give a value 7200 seconds higher.
TEST_F(UpdateCommands, AnUpdateIsReportedFromTheServicesRelease) {
  peer_.serve_release("0.3.0", "artifact",
                      R"(,"notes":"Fixes","pub_date":"2024-05-01T12:00:00+02:00","mandatory":true)");
  auto a = call("check_launcher_update");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, fmt::format(R"({{"currentVersion":"0.2.0","version":"0.3.0","body":"Fixes","dateUnix":1714557600,)"
                                R"("target":"linux-x86_64","downloadUrl":"{}","mandatory":true}})",
                                peer_.artifact_url()));
  // The own request and the service's.
  EXPECT_EQ(peer_.server().request_count(), 2u);
  EXPECT_TRUE(
      logged(fmt::format("[updater] update available current=0.2.0 remote=0.3.0 target=linux-x86_64 "
                         "download_url={} mandatory=true",
                         peer_.artifact_url())));
}

// The string "true" and the number 1 must not make an update mandatory, and neither must a missing
// field. These releases carry no notes and no date, so body and dateUnix are null rather than
// empty or zero.
TEST_F(UpdateCommands, OnlyJsonTrueIsMandatoryAndAbsentPartsAreNull) {
  for (const char* mandatory : {R"(,"mandatory":"true")", R"(,"mandatory":1)", ""}) {
    peer_.serve_release("0.3.0", "artifact", mandatory);
    auto a = call("check_launcher_update");
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, fmt::format(R"({{"currentVersion":"0.2.0","version":"0.3.0","body":null,"dateUnix":null,)"
                                  R"("target":"linux-x86_64","downloadUrl":"{}","mandatory":false}})",
                                  peer_.artifact_url()));
  }
}

// The feed can change between the two reads, and the later one decides. The two replies are served
// in the order of their registration. The log still names 0.3.0 as the remote version, since that
// is what the own request saw.
TEST_F(UpdateCommands, TheServiceFindingNothingNewerAnswersNull) {
  // The own request sees 0.3.0, the service then 0.2.0.
  peer_.server()
      .on("GET", kFeedPath, ScriptedReply::json(peer_.release_json("0.3.0", "a")))
      .on("GET", kFeedPath, ScriptedReply::json(peer_.release_json("0.2.0", "a")));
  auto a = call("check_launcher_update");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  EXPECT_TRUE(logged("[updater] updater rejected release current=0.2.0 remote=0.3.0 reason=same_version_or_downgrade"));
}

// The own request gets a good release and the service then gets HTML. The error joins both reads:
// the detail is the service's parse failure, while the remote version and artifact at its end can
// come from the first document only.
TEST_F(UpdateCommands, AServiceFailureIsClassifiedAndLoggedWithTheFeedBody) {
  const std::string document = peer_.release_json("0.3.0", "a");
  peer_.server()
      .on("GET", kFeedPath, ScriptedReply::json(document))
      .on("GET", kFeedPath, ScriptedReply::text("<html>maintenance</html>"));
  auto a = call("check_launcher_update");
  ASSERT_FALSE(a.ok);
  const std::string start =
      "Updater check failed: invalid update feed json. current=0.2.0 target=linux arch=x86_64 "
      "detail=could not read release JSON: ";
  // Start and end are compared separately, because the JSON parser's own wording stands between
  // them and is not fixed here.
  EXPECT_EQ(a.text.substr(0, start.size()), start) << a.text;
  const std::string tail =
      fmt::format(" feed_url={} feed_status=200 OK remote=0.3.0 artifact={}", feed_url(), peer_.artifact_url());
  EXPECT_TRUE(a.text.ends_with(tail)) << a.text;
  EXPECT_TRUE(logged("[updater] " + a.text));
  EXPECT_TRUE(logged("[updater] feed body=" + document));
}

// With every endpoint failing, the error of the last one tried is reported, hence urls[2].
TEST_F(UpdateCommands, ThreeRefusedEndpoints) {
  const std::vector<std::string> urls = {tessary::testing::refused_url("/a"), tessary::testing::refused_url("/b"),
                                         tessary::testing::refused_url("/c")};
  use_service(urls);
  auto a = call("check_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with(fmt::format("request failed url={} error=", urls[2]))) << a.text;
}

// Plain http is spoken only with this machine's loopback (the sample
// network); every other http endpoint is refused (see the URL rule's table).
TEST_F(UpdateCommands, APlainHttpEndpointOnLoopbackIsRead) {
  FakeHttpServer plain;
  plain.on("GET", "/feed", ScriptedReply::json(peer_.release_json("0.3.0", "a")));
  use_service({plain.url("/feed")});
  auto a = call("check_launcher_update");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_NE(a.text.find("\"version\":\"0.3.0\""), std::string::npos) << a.text;
  EXPECT_EQ(plain.request_count(), 2u);  // the own request, then the service's
}

// A plain http endpoint elsewhere is refused before the first request, so
// that its 204 cannot hide an update as "nothing newer".
TEST_F(UpdateCommands, APlainHttpEndpointElsewhereIsRefusedBeforeAnyRequest) {
  FakeHttpServer plain;
  plain.on("GET", "/feed", ScriptedReply::text("", 204));
  // The port belongs to a listening server, so a request that got through to it would show in its
  // count. A name below localhost does not pass as loopback here.
  const std::string endpoint = fmt::format("http://foo.localhost:{}/feed", plain.port());
  use_service({endpoint});
  for (const auto* command : {"check_launcher_update", "download_and_install_launcher_update"}) {
    auto a = call(command);
    ASSERT_FALSE(a.ok) << command;
    EXPECT_EQ(a.text,
              fmt::format("Updater feed refused an insecure endpoint: insecure protocol: {} is not https", endpoint));
  }
  EXPECT_EQ(plain.request_count(), 0u);
}

// The artifact is served unchanged at the redirect's target and its signature fits, so the plain
// http address is the one reason left to refuse it.
TEST_F(UpdateCommands, ARedirectOfTheArtifactToPlainHttpIsRefused) {
  FakeHttpServer plain;
  const std::string artifact = "#!/bin/sh\nexit 0\n";
  plain.on("GET", "/a", ScriptedReply::bytes(artifact));
  peer_.serve_release("0.3.0", artifact);
  peer_.server().on("GET", kArtifactPath, [&](const auto&) { return ScriptedReply::redirect(plain.url("/a")); });
  auto a = call("download_and_install_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(
      a.text.starts_with(fmt::format("Updater download_and_install failed: insecure endpoint. current=0.2.0 "
                                     "target=linux arch=x86_64 detail=update download failed: insecure "
                                     "protocol: {} redirected to a URL that is not https",
                                     peer_.artifact_url())))
      << a.text;
  EXPECT_EQ(plain.request_count(), 0u);
}

// Plain http spoken with this machine never goes on to another host: a
// redirect from the loopback feed or artifact to http://0.0.0.0 (this machine
// too, but not a loopback name) is refused before anything is asked there.
TEST_F(UpdateCommands, ARedirectFromPlainHttpOnLoopbackGoesOnlyToLoopback) {
  // The first round redirects the feed and uses the check; the second serves a feed that is in
  // order, redirects the artifact and therefore needs the install.
  for (const bool of_the_artifact : {false, true}) {
    FakeHttpServer plain;
    // This address carries the port of the same server, so a redirect that was followed would
    // appear there as a request for /moved.
    const std::string elsewhere = fmt::format("http://0.0.0.0:{}/moved", plain.port());
    plain.on("GET", "/moved", ScriptedReply::json(peer_.release_json("0.3.0", "a")));
    if (of_the_artifact) {
      const std::string release =
          fmt::format(R"({{"version":"0.3.0","url":"{}","signature":"{}"}})", plain.url("/artifact"),
                      tessary::testing::feed_signature(peer_.signer().sign("a", "tessary 0.3.0")));
      plain.on("GET", "/feed", ScriptedReply::json(release));
      plain.on("GET", "/artifact", ScriptedReply::redirect(elsewhere));
    } else {
      plain.on("GET", "/feed", ScriptedReply::redirect(elsewhere));
    }
    use_service({plain.url("/feed")});
    auto a = call(of_the_artifact ? "download_and_install_launcher_update" : "check_launcher_update");
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.text.find(net::kOffLoopbackRefused), std::string::npos) << a.text;
    for (const auto& request : plain.requests()) EXPECT_NE(request.path, "/moved") << of_the_artifact;
  }
}

// A key of blanks counts as no key. It is passed explicitly, since leaving it out would make
// use_service fill in the peer's key, and the built-in key is empty by default.
TEST_F(UpdateCommands, AMissingKeyStopsBeforeAnyRequest) {
  use_service({peer_.endpoint_template()}, std::string("  "));
  for (const char* command : {"check_launcher_update", "download_and_install_launcher_update"}) {
    auto a = call(command);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Updater public key is not configured. Set TESSARY_UPDATER_PUBKEY for release builds.");
  }
  EXPECT_TRUE(logged("[updater] missing updater public key"));
  EXPECT_EQ(peer_.server().request_count(), 0u);
}

// The first endpoint works and offers a newer release, so the check cannot end early with "no
// update". One relative address in the list is enough to fail it.
TEST_F(UpdateCommands, ARelativeEndpointFailsTheUpdaterConstruction) {
  FakeHttpServer plain;
  plain.on("GET", "/feed", ScriptedReply::json(peer_.release_json("0.3.0", "a")));
  use_service({plain.url("/feed"), "/launcher/updates"});
  auto a = call("check_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Invalid updater endpoint `/launcher/updates`: ")) << a.text;
}

// --- install

TEST_F(UpdateCommands, ARunningGameRefusesTheInstallWithoutARequest) {
  state_->services.game_running->store(true);
  peer_.serve_release("0.3.0", "artifact");
  auto a = call("download_and_install_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Minecraft уже запущен. Закройте игру перед обновлением лаунчера.");
  EXPECT_EQ(peer_.server().request_count(), 0u);
  EXPECT_EQ(launcher_log().find("[updater]"), std::string::npos);
}

// What the check answers with null is an error here, with the fixed text NO_UPDATE. Each of the
// two calls stops at its own request, which makes two requests together.
TEST_F(UpdateCommands, NothingToInstallIsNoUpdate) {
  peer_.server().on("GET", kFeedPath, [](const auto&) { return ScriptedReply::text("", 204); });
  auto a = call("download_and_install_launcher_update");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "NO_UPDATE");
  EXPECT_TRUE(
      logged(fmt::format("[updater] install skipped reason=no_content status=204 No Content url={}", feed_url())));
  peer_.serve_release("0.1.9", "artifact");
  a = call("download_and_install_launcher_update");
  EXPECT_EQ(a.text, "NO_UPDATE");
  EXPECT_TRUE(logged(
      fmt::format("[updater] install skipped reason=same_or_downgrade current=0.2.0 remote=0.1.9 url={}", feed_url())));
  EXPECT_EQ(peer_.server().request_count(), 2u);
}

TEST_F(UpdateCommands, ABadSignatureIsRefusedAfterTheDownloadWithTheLastProgressKept) {
  const std::string artifact(1000, 'a');
  peer_.serve_release("0.3.0", artifact);
  std::string other = artifact;
  // One changed byte keeps the length at 1000, so the size cannot give the change away and the
  // signature has to.
  other[500] = 'b';
  // Registered after serve_release, so that this handler answers for the artifact while the feed
  // keeps the signature of the unchanged bytes.
  peer_.server().on("GET", kArtifactPath, [other](const auto&) { return ScriptedReply::bytes(other); });
  auto a = call("download_and_install_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(
      a.text.starts_with("Updater download_and_install failed: invalid signature. current=0.2.0 target=linux "
                         "arch=x86_64 detail=minisign signature verification failed feed_url="))
      << a.text;
  const auto payloads = progress_payloads();
  // At least a start, one download step and the install step. The assertion also keeps the index
  // size() - 2 further down from wrapping around.
  ASSERT_GE(payloads.size(), 3u);
  EXPECT_EQ(payloads.front(),
            R"({"stage":"update","percent":0,"detail":"Загружаем обновление лаунчера","speed":null})");
  EXPECT_EQ(payloads.back(),
            R"({"stage":"update","percent":100,"detail":"Устанавливаем обновление лаунчера","speed":null})");
  // Leaves out the first and the last payload; with three payloads it looks at index 1 alone.
  for (std::size_t i = 1; i + 1 < payloads.size(); ++i) {
    EXPECT_NE(payloads[i].find(R"("detail":"Скачиваем обновление лаунчера")"), std::string::npos) << payloads[i];
  }
  // The download stops at 99 percent, and 100 is kept for the install step. That step is announced
  // before the signature is verified, so it is still the stored progress after the refusal.
  EXPECT_NE(payloads[payloads.size() - 2].find(R"("percent":99)"), std::string::npos);
  auto stored = call("get_launcher_progress");
  EXPECT_EQ(stored.text, payloads.back());
  EXPECT_TRUE(
      logged(fmt::format("[updater] starting install current=0.2.0 remote=0.3.0 artifact={}", peer_.artifact_url())));
}

// An unreadable signature does not stop the install early: the last event is the install step at
// 100 percent, so the download had finished by then.
TEST_F(UpdateCommands, ASignatureThatCannotBeReadIsRefusedAfterTheDownloadToo) {
  peer_.serve_release("0.3.0", "artifact");
  const auto feed = ScriptedReply::json(
      fmt::format(R"({{"version":"0.3.0","url":"{}","signature":"not a signature"}})", peer_.artifact_url()));
  peer_.server().on("GET", kFeedPath, [feed](const auto&) { return feed; });
  auto a = call("download_and_install_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Updater download_and_install failed: invalid signature. ")) << a.text;
  const auto payloads = progress_payloads();
  ASSERT_FALSE(payloads.empty());
  EXPECT_EQ(payloads.back(),
            R"({"stage":"update","percent":100,"detail":"Устанавливаем обновление лаунчера","speed":null})");
}

// The shell script is signed properly, so verification succeeds and is logged; the bundle format
// is judged after that. Were the order reversed, the log line would be missing.
TEST_F(UpdateCommands, ABuildThatIsNoAppImageRefusesAfterVerifying) {
  peer_.serve_release("0.3.0", "#!/bin/sh\nexit 0\n");
  auto a = call("download_and_install_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(
      a.text.starts_with("Updater download_and_install failed: unsupported bundle. current=0.2.0 target=linux "
                         "arch=x86_64 detail=invalid updater binary format"))
      << a.text;
  EXPECT_NE(launcher_log().find("[updater] minisign signature verified sha256="), std::string::npos);
}

TEST_F(UpdateCommands, AKeyPlantedThroughEnvDoesNotReplaceTheBuiltInKey) {
  MinisignSigner attacker;
  tessary::testing::TempDir cwd;
  tessary::testing::write_file(cwd / ".env", "UPDATER_PUBLIC_KEY=" + attacker.public_key_line() + "\n");
  // Both names of the key are cleared so that the one in the `.env` file is what the configuration
  // picks up. The endpoint is set to the peer, so the planted key is the only thing that differs.
  env_.unset("UPDATER_PUBLIC_KEY").unset("TESSARY_UPDATER_PUBKEY").set("UPDATER_ENDPOINTS", peer_.endpoint_template());
  core::load_env_files(core::EnvFileBases{cwd.path(), std::nullopt, std::nullopt});
  const core::UpdaterConfig planted = core::updater_config_from_env();
  // Makes sure that the planted key did reach the configuration; without this the rest could pass
  // merely because the file was not read.
  ASSERT_EQ(planted.public_key, attacker.public_key_line());
  use_service(planted, peer_.signer().public_key_line());
  ASSERT_EQ(state_->services.updater_service->config().public_key, peer_.signer().public_key_line());

  // A "launcher" signed by the planted key is refused.
  const std::string artifact = "#!/bin/sh\necho planted\n";
  peer_.serve_release("0.3.0", artifact);
  // The signature matches the artifact's bytes but was made with the planted key, so the refusal
  // can rest on nothing but whose key it is.
  const auto feed =
      ScriptedReply::json(fmt::format(R"({{"version":"0.3.0","url":"{}","signature":"{}"}})", peer_.artifact_url(),
                                      tessary::testing::feed_signature(attacker.sign(artifact))));
  peer_.server().on("GET", kFeedPath, [feed](const auto&) { return feed; });
  auto a = call("download_and_install_launcher_update");
  ASSERT_FALSE(a.ok);
  EXPECT_TRUE(
      a.text.starts_with("Updater download_and_install failed: invalid signature. current=0.2.0 target=linux "
                         "arch=x86_64 detail=minisign signature was made with another key"))
      << a.text;
}

// A built-in key wins over the configured one and is trimmed first: "  RWbuiltin " becomes
// "RWbuiltin". An empty one leaves the configured key in force, and with no configured key the
// built-in one fills the gap.
TEST_F(UpdateCommands, WithoutABuiltInKeyTheConfiguredKeyIsUsed) {
  const core::UpdaterConfig config{{"https://h/"}, std::string("RWconfigured")};
  EXPECT_EQ(update::effective_updater_config(config, "").public_key, "RWconfigured");
  EXPECT_EQ(update::effective_updater_config(config, "  RWbuiltin ").public_key, "RWbuiltin");
  EXPECT_EQ(update::effective_updater_config(core::UpdaterConfig{{"https://h/"}, std::nullopt}, "RWbuiltin").public_key,
            "RWbuiltin");
}

}  // namespace
