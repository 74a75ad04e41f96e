// The screens in the real window against the sample network: sign-in and
// registration with the code dialog, home with the sample assemblies and
// their online counts, profile, optional mods, settings with the update
// panel, and the road from play to a started game. Each leaves its
// screenshots in build/e2e/ at the main window's 1080 × 680.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "launcher_fixture.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "process_tree.hpp"
#include "support/child_process.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using namespace tessary::testing;

namespace {

// WebDriver's Backspace key (U+E003).
constexpr std::string_view kBackspace = "\xEE\x80\x83";

// The store's state member, as JSON.
constexpr char kStoreField[] = "return window.__TESSARY_AUTOMATION__.store.getState()[arguments[0]] ?? null";

class ScreensE2E : public LauncherE2E {
 protected:
  json::Value store_field(std::string_view name) {
    return driver_->execute(kStoreField, json::Array{std::string(name)});
  }

  // The texts of every element the selector finds, in document order.
  json::Value texts_of(std::string_view selector) {
    return driver_->execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)",
                            json::Array{std::string(selector)});
  }

  bool has_class(std::string_view selector, std::string_view name) {
    return driver_->execute("return document.querySelector(arguments[0])?.classList.contains(arguments[1]) ?? false",
                            json::Array{std::string(selector), std::string(name)}) == json::Value(true);
  }

  // Waits until no notice shows (each goes by its own timer).
  void wait_for_no_notice() { EXPECT_TRUE(shows("return document.querySelector('.global-notice') === null", true)); }

  // Shows the store's notice again, once its timer has ended it, with no
  // timer left: a screenshot waits for the page's animations, which under
  // Xvfb can take longer than a notice lives.
  void hold_notice() {
    const json::Value notice = store_field("notice");
    ASSERT_FALSE(notice.is_null());
    wait_for_no_notice();
    on_store("store.setState({ notice: arguments[0] })", json::Array{notice});
  }

  // The sign-in screen, filled in and sent as the player does it.
  void sign_in_by_form(std::string_view login, std::string_view password) {
    type_into(".auth-dialog-form input[type=text]", login);
    type_into(".auth-dialog-form input[type=password]", password);
    click(".auth-dialog-submit");
  }

  void sign_in_to_home(std::map<std::string, std::string> env = {}) {
    ASSERT_NO_FATAL_FAILURE(start_session(std::move(env)));
    element(".auth-dialog-card");
    sign_in_by_form("demo", "demo-password");
    element(".home-reference-shell .reference-main-layout");
  }

  // Scrolls the scroll box back to its top (a click scrolls what it presses into view).
  void scroll_to_top(std::string_view selector) {
    driver_->execute("document.querySelector(arguments[0]).scrollTop = 0", json::Array{std::string(selector)});
  }

  // Presses a key with nothing focused, as on the page's background.
  void press_key(std::string_view key) {
    driver_->execute("document.activeElement?.blur()");
    driver_->post(
        "/actions",
        json::Object{
            {"actions", json::Array{json::Object{
                            {"type", "key"},
                            {"id", "keyboard"},
                            {"actions", json::Array{json::Object{{"type", "keyDown"}, {"value", std::string(key)}},
                                                    json::Object{{"type", "keyUp"}, {"value", std::string(key)}}}},
                        }}}});
  }
};

TEST_F(ScreensE2E, SignsInWithTheDemoAccountAndShowsTheSampleAssemblies) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  element(".auth-dialog-card");
  // The compact rules hold at the window's 1080 × 680.
  EXPECT_EQ(driver_->execute("return getComputedStyle(document.querySelector('.reference-topbar')).height"),
            json::Value("58px"));
  EXPECT_EQ(texts_of(".auth-dialog-mode-button"), (json::Value(json::Array{"Вход", "Регистрация"})));
  save_screenshot("sign-in", 1080, 680);

  sign_in_by_form("demo", "demo-password");
  element(".home-reference-shell .reference-main-layout");
  EXPECT_EQ(texts_of(".reference-server-title"), (json::Value(json::Array{"SURVIVAL", "CREATIVE", "CLASSIC", "FRONTIER"})));
  // The online counts come from the sample network's game servers; the
  // classic and frontier assemblies have no server to ask.
  EXPECT_EQ(driver_->execute("return [...document.querySelectorAll('.reference-server-card')].map("
                             "(card) => card.querySelector('.plain-server-online')?.textContent ?? null)"),
            (json::Value(json::Array{"27/200 игроков в сети", "4/50 игроков в сети", nullptr, nullptr})));
  EXPECT_TRUE(has_class(".reference-server-card", "selected"));
  EXPECT_EQ(text_of(".focus-server-logo"), "SURVIVAL");
  EXPECT_EQ(text_of(".reference-focus-online"), "27/200 игроков в сети");
  EXPECT_EQ(texts_of(".focus-feature-item"), (json::Value(json::Array{"Survival with quests and a player economy"})));
  EXPECT_EQ(text_of(".main-side-news-card strong"), "Welcome to the sample network");
  // The avatar cannot load here (the proxy answers every outside request with
  // an error), so the name's initial stands in its place.
  EXPECT_TRUE(shows("return document.querySelector('.reference-profile-button-avatar img') === null", true));
  EXPECT_EQ(text_of(".reference-profile-button"), "dЛичный кабинет");

  // A click on another card selects it; nothing else happens.
  click(".reference-server-card:nth-child(3)");
  EXPECT_TRUE(shows("return document.querySelector('.focus-server-logo').textContent", "CLASSIC"));
  EXPECT_EQ(text_of(".reference-focus-online"), "");
  click(".reference-server-card:nth-child(1)");
  EXPECT_TRUE(shows("return document.querySelector('.focus-server-logo').textContent", "SURVIVAL"));
  wait_for_no_notice();
  save_screenshot("home", 1080, 680);

  click(".top-cabinet-button");
  element(".premium-profile-layout");
  EXPECT_EQ(text_of(".premium-profile-copy h2"), "demo");
  EXPECT_EQ(text_of(".premium-profile-copy p"), "demo@devnet.test");
  EXPECT_EQ(texts_of(".premium-profile-pill"), (json::Value(json::Array{"Player", "survival"})));
  EXPECT_EQ(texts_of(".premium-stat-card strong"),
            (json::Value(json::Array{"Player", "0", "00000000-0000-4000-8000-000000000001"})));
  EXPECT_EQ(texts_of(".profile-donate-item small"), (json::Value(json::Array{"Активных привилегий нет"})));
  save_screenshot("profile", 1080, 680);
  click(".overlay-back-button");
  element(".reference-main-layout");
}

TEST_F(ScreensE2E, PassesTheCodeDialogWithTheSecondFactorAccount) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  element(".auth-dialog-card");
  sign_in_by_form("demo2fa", "demo-password");
  element(".totp-modal-backdrop .totp-reference-card");
  // The code is asked for without a notice; Confirm waits for six digits.
  EXPECT_EQ(store_field("notice"), json::Value(nullptr));
  EXPECT_EQ(store_field("error"), json::Value("TOTP_REQUIRED"));
  EXPECT_EQ(driver_->execute("return document.querySelector('.totp-action-button:last-child').disabled"),
            json::Value(true));
  // Only digits stay, whatever is typed.
  type_into(".totp-reference-input", "65a4 32");
  EXPECT_TRUE(shows("return document.querySelector('.totp-reference-input').value", "65432"));
  save_screenshot("sign-in-code", 1080, 680);

  // A wrong code: the dialog stays, with the network's message as a notice
  // and under the code.
  type_into(".totp-reference-input", "1");
  click(".totp-action-button:last-child");
  EXPECT_TRUE(shows("return document.querySelector('.global-notice.error .global-notice-text')?.textContent ?? ''",
                    "Invalid one-time code"));
  EXPECT_TRUE(shows("return document.querySelector('.totp-reference-input')?.value", "654321"));
  EXPECT_TRUE(shows("return document.querySelector('.totp-refusal')?.textContent ?? ''",
                    "Код не принят: Invalid one-time code"));
  wait_for_no_notice();
  save_screenshot("sign-in-code-refused", 1080, 680);
  std::string backspaces;
  for (int i = 0; i < 6; ++i) backspaces += kBackspace;
  type_into(".totp-reference-input", backspaces);
  EXPECT_TRUE(shows("return document.querySelector('.totp-reference-input').value", ""));
  type_into(".totp-reference-input", "123456");
  click(".totp-action-button:last-child");
  element(".home-reference-shell .reference-main-layout");
  EXPECT_EQ(driver_->execute("return document.querySelector('.totp-modal-backdrop') !== null"), json::Value(false));
  // (The wrong code's notice timer may already have ended the success notice.)
  // (The launcher's own log lines come among the page's.)
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().debugLines.some("
                    "(l) => l.slice(9) === '[auth] login ok demo2fa')",
                    true));
}

TEST_F(ScreensE2E, RegistersWithTheFieldsThatTheNetworkNamesMarked) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  click(".auth-dialog-mode-button:nth-child(2)");
  element(".auth-dialog-card.register-mode");
  type_into(".register-form input:nth-of-type(1)", "newplayer");
  type_into(".register-form input[type=email]", "not-an-address");
  type_into(".register-form input:nth-of-type(3)", "password-one");
  type_into(".register-form input:nth-of-type(4)", "password-two");
  // The web view's own check keeps a text that is no e-mail address from being sent.
  click(".register-form .auth-dialog-submit");
  EXPECT_EQ(driver_->execute("return document.querySelector('.register-form input[type=email]').validity.valid"),
            json::Value(false));
  EXPECT_EQ(store_field("notice"), json::Value(nullptr));
  EXPECT_EQ(driver_->execute("return window.__TESSARY_AUTOMATION__.store.getState().debugLines.filter("
                             "(l) => l.includes('[auth] register')).length"),
            json::Value(0));

  driver_->post("/element/" + element(".register-form input[type=email]") + "/clear");
  type_into(".register-form input[type=email]", "new@devnet.test");
  click(".register-form .auth-dialog-submit");
  EXPECT_TRUE(shows("return document.querySelector('.global-notice.error .global-notice-text')?.textContent ?? ''",
                    "The passwords differ"));
  EXPECT_EQ(driver_->execute("return [...document.querySelectorAll('.register-form input')].map("
                             "(input) => input.classList.contains('invalid-input'))"),
            (json::Value(json::Array{false, false, true, true})));
  ASSERT_NO_FATAL_FAILURE(hold_notice());
  save_screenshot("register-marked", 1080, 680);
  EXPECT_TRUE(
      shows("return getComputedStyle(document.querySelector('.invalid-input')).borderTopColor", "rgb(255, 90, 111)"));
}

TEST_F(ScreensE2E, ShowsTheHomeScreenWithoutAssemblies) {
  FakeHttpServer empty;
  empty.on("GET", "/launcher/assemblies-manifest", ScriptedReply::json("[]"));
  ASSERT_NO_FATAL_FAILURE(start_session({{"ASSEMBLIES_MANIFEST_URL", empty.url("/launcher/assemblies-manifest")}}));
  element(".auth-dialog-card");
  sign_in_by_form("demo", "demo-password");
  element(".home-reference-shell .reference-side-placeholder");
  EXPECT_EQ(text_of(".reference-side-placeholder"), "Выбери сервер для начала игры");
  EXPECT_EQ(driver_->execute("return document.querySelectorAll('.reference-server-card').length"), json::Value(0));
  EXPECT_EQ(
      driver_->execute("const play = document.querySelector('.reference-play-button');"
                       "return [play.disabled, play.classList.contains('disabled'), getComputedStyle(play).opacity,"
                       "getComputedStyle(play).cursor]"),
      (json::Value(json::Array{true, true, "1", "not-allowed"})));
  EXPECT_EQ(driver_->execute("return document.querySelector('.top-cabinet-button') !== null"), json::Value(false));
  wait_for_no_notice();
  save_screenshot("home-empty", 1080, 680);
}

// Started again with the session kept, the launcher opens on home and comes
// to rest there with one web process for both windows: the hidden debug
// console's page is drawn by the main window's. With TESSARY_E2E_REST_REPORT
// set, the PSS of the launcher and of every process below it, in KiB, is
// written there (scripts/bench-start compares it with a plain WebKitGTK
// window's), and then the processor time they take in the next
// TESSARY_E2E_REST_SECONDS (10 by default), in ms, on a second line; this
// test itself asserts no size and no time. Where the page is painted by the
// processor, one painting thread paints it.
TEST_F(ScreensE2E, AtRestOnHomeOneWebProcessDrawsBothWindows) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  ASSERT_NO_FATAL_FAILURE(close_launcher());
  // A start as the player's, with no automation session.
  ASSERT_NO_FATAL_FAILURE(start_launcher({}));
  ASSERT_TRUE(eventually([&] { return logged("first screen painted label=main"); }, kStartPatience)) << log_text();
  // At rest: home's requests answered, its pictures drawn.
  std::this_thread::sleep_for(std::chrono::seconds(5));

  const int launcher = launcher_->pid();
  std::vector<int> web;
  std::uint64_t pss = pss_kib(launcher);
  for (const ProcessBelow& process : processes_below(launcher)) {
    if (process.program.ends_with("WebKitWebProcess")) web.push_back(process.pid);
    pss += pss_kib(process.pid);
  }
  ASSERT_EQ(web.size(), 1u);
  if (started_with_env(web.front(), "WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1") {
    EXPECT_EQ(started_with_env(web.front(), "WEBKIT_SKIA_CPU_PAINTING_THREADS"), "1");
    EXPECT_EQ(threads_named(web.front(), "SkiaCPUWorker"), 1);
  }
  if (const char* report = std::getenv("TESSARY_E2E_REST_REPORT")) {
    const char* seconds = std::getenv("TESSARY_E2E_REST_SECONDS");
    const auto ticks = [&] {
      std::uint64_t sum = processor_ticks(launcher);
      for (const ProcessBelow& process : processes_below(launcher)) sum += processor_ticks(process.pid);
      return sum;
    };
    const std::uint64_t before = ticks();
    std::this_thread::sleep_for(std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 10));
    const std::uint64_t used = ticks() - before;
    std::ofstream(report) << pss << "\n" << used * 1000 / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK)) << "\n";
  }
  std::cout << "at rest on home: PSS " << pss / 1024 << " MiB in " << web.size() << " web process(es) and the rest\n";
}

// The language follows the settings draft at once, is saved, and is kept
// across a restart; the system and the hidden debug tab.
TEST_F(ScreensE2E, ChangesTheLanguageSavesItAndKeepsItAcrossARestart) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  click(".settings-under-play:nth-child(1)");
  element(".settings-reference-layout");
  // The machine's memory sets the slider's end; the scale has eight labels.
  EXPECT_EQ(driver_->execute("return document.querySelectorAll('.memory-scale-row span').length"), json::Value(8));
  EXPECT_EQ(text_of(".settings-memory-head h2 span"), "4096 МБ");
  EXPECT_EQ(text_of(".settings-memory-badge"), "4 ГБ");

  click(".settings-language-button:nth-child(3)");
  EXPECT_TRUE(shows("return document.querySelector('.settings-unified-head h2').textContent", "Launcher settings"));
  EXPECT_EQ(text_of(".top-help-button"), "Help");
  EXPECT_EQ(text_of(".settings-option-card.static-card strong"), "EN");
  wait_for_no_notice();
  scroll_to_top(".settings-page-scroll");
  save_screenshot("settings-system", 1080, 680);

  // The hidden debug tab opens with its key.
  press_key("d");
  EXPECT_TRUE(shows("return [...document.querySelectorAll('.settings-tab-button')].map((b) => b.className)",
                    json::Array{"settings-tab-button", "settings-tab-button", "settings-tab-button active"}));
  EXPECT_EQ(texts_of(".settings-debug-grid .settings-meta-label"),
            (json::Value(json::Array{"Build", "Memory", "Path", "Flags"})));
  EXPECT_EQ(text_of(".settings-debug-grid .settings-option-card:last-child p"),
            "The debug tab was opened with the D key.");
  scroll_to_top(".settings-page-scroll");
  save_screenshot("settings-debug", 1080, 680);

  click(".settings-save-action");
  element(".reference-main-layout");
  EXPECT_EQ(text_of(".reference-play-button"), "Start game ");
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().settings.language", "en"));
  EXPECT_TRUE(eventually([&] {
    const auto stored = json::parse(read_file(home_ / ".tessary_launcher" / "settings.json"));
    return stored && stored->get("language") != nullptr && *stored->get("language") == json::Value("en");
  }));

  ASSERT_NO_FATAL_FAILURE(close_launcher());
  ASSERT_NO_FATAL_FAILURE(start_session());
  // The session was kept: the launcher opens on home, in English.
  element(".home-reference-shell .reference-main-layout");
  EXPECT_EQ(text_of(".reference-play-button"), "Start game ");
  EXPECT_EQ(text_of(".top-help-button"), "Help");
}

TEST_F(ScreensE2E, ChecksTheSampleNetworksUpdateFeed) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  click(".settings-under-play:nth-child(1)");
  click(".settings-tab-button:nth-child(2)");
  element(".settings-update-panel");
  EXPECT_EQ(text_of(".settings-update-current strong"), "0.2.0");
  click(".settings-update-check");
  EXPECT_TRUE(shows("return document.querySelector('.settings-update-panel p strong')?.textContent ?? ''",
                    "Доступно обновление:"));
  EXPECT_EQ(driver_->execute("return document.querySelector('.settings-update-panel .settings-save-action') !== null"),
            json::Value(true));
  wait_for_no_notice();
  // The panel's end, with its two buttons, in view.
  driver_->execute("const card = document.querySelector('.settings-page-scroll'); card.scrollTop = card.scrollHeight");
  save_screenshot("settings-info-update", 1080, 680);
}

// An AppImage build put back in place of an update that could not start
// (the notice beside its AppImage, as the hand-over leaves it) tells the
// player at once, on the sign-in screen, in the stored language. Once its
// window has painted its first page it confirms its start to a hand-over
// going on (one of this test's process).
TEST_F(ScreensE2E, TellsThatTheUpdateCouldNotStartAndThePreviousVersionWasRestored) {
  const auto apps = home_ / "apps";
  write_file(apps / "Tessary.AppImage", "the launcher put back");
  write_file(apps / ".Tessary.AppImage.restored", "the new launcher ended before it confirmed its start");
  const auto handing_over = apps / (".Tessary.AppImage." + std::to_string(getpid()) + ".previous");
  write_file(handing_over, "a launcher handing over");
  launcher_program_ = "tessary-launcher-appimage";
  ASSERT_NO_FATAL_FAILURE(start_session({{"APPIMAGE", (apps / "Tessary.AppImage").string()}}));
  element(".auth-dialog-card");
  EXPECT_TRUE(logged("[updater] confirmed the start to the hand-over of process " + std::to_string(getpid())));
  EXPECT_EQ(read_file(apps / (".Tessary.AppImage." + std::to_string(getpid()) + ".confirmed")), "confirmed\n");
  EXPECT_TRUE(std::filesystem::exists(handing_over));
  EXPECT_TRUE(shows("return document.querySelector('.global-notice.error .global-notice-text')?.textContent ?? ''",
                    "Обновление не запустилось; восстановлена предыдущая версия"));
  EXPECT_TRUE(
      logged("[updater] the update could not start; the previous version was restored: the new launcher "
             "ended before it confirmed its start"));
  EXPECT_FALSE(std::filesystem::exists(apps / ".Tessary.AppImage.restored"));
  ASSERT_NO_FATAL_FAILURE(hold_notice());
  save_screenshot("update-restored", 1080, 680);
}

TEST_F(ScreensE2E, KeepsTheOptionalModsThatWereSaved) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  ASSERT_TRUE(devnet_->env().contains("OPTIONAL_MODS_URL"));
  click(".settings-under-play:nth-child(2)");
  element(".premium-mod-card");
  const json::Value before = driver_->execute(
      "return [...document.querySelectorAll('.premium-mod-card')].map((c) => c.classList.contains('selected'))");
  click(".premium-mod-card:first-child .premium-mod-card-head");
  EXPECT_NE(
      driver_->execute(
          "return [...document.querySelectorAll('.premium-mod-card')].map((c) => c.classList.contains('selected'))"),
      before);
  const json::Value toggled = driver_->execute(
      "return [...document.querySelectorAll('.premium-mod-card')].map((c) => c.classList.contains('selected'))");
  click(".premium-mods-footer .reference-secondary-button");
  EXPECT_TRUE(
      shows("return document.querySelector('.premium-mods-saved')?.textContent ?? ''", "Выбор модов сохранён."));
  save_screenshot("mods", 1080, 680);
  // Entering the page again loads the stored choice.
  click(".overlay-back-button");
  click(".settings-under-play:nth-child(2)");
  element(".premium-mod-card");
  EXPECT_TRUE(
      shows("return [...document.querySelectorAll('.premium-mod-card')].map((c) => c.classList.contains('selected'))",
            toggled));
}

// Play: the progress card moves through the polled stages of the install
// and the launch, then the notice says that the game starts. The card as it
// stood during the install is shown again for its screenshot, since an
// install from loopback can end before a picture is taken; when it ended
// between two polls, the card shows the install's last report in the log.
TEST_F(ScreensE2E, PlayShowsTheProgressCardUntilTheGameStarts) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  wait_for_no_notice();
  click(".bottom-play-button");
  constexpr std::string_view kState =
      "const s = window.__TESSARY_AUTOMATION__.store.getState();"
      "return { progress: s.progress, launching: s.isLaunching, notice: s.notice,"
      "  installed: s.debugLines.some((l) => l.includes('[launch] install complete 100%')) }";
  json::Value installing;
  json::Value ended;
  bool install_line_seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (ended.is_null() && std::chrono::steady_clock::now() < deadline) {
    const json::Value state = driver_->execute(kState);
    const json::Value* progress = state.get("progress");
    if (progress != nullptr && progress->get("stage") != nullptr && *progress->get("stage") == json::Value("install")) {
      installing = *progress;
    }
    if (*state.get("installed") == json::Value(true)) install_line_seen = true;
    if (*state.get("launching") == json::Value(false) && !state.get("notice")->is_null()) ended = *state.get("notice");
  }
  ASSERT_FALSE(ended.is_null()) << "the play did not end";
  const std::string lines = json::to_compact(
      driver_->execute("return window.__TESSARY_AUTOMATION__.store.getState().debugLines.map((l) => l.slice(9))"));
  if (installing.is_null()) {
    std::smatch found;
    const std::string log = log_text();
    const std::regex report(R"re(emit progress stage=install percent=(\d+) detail=Some\("([^"]*)"\))re");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), report); it != std::sregex_iterator(); ++it) {
      found = *it;
    }
    if (!found.empty()) {
      installing = json::Value(json::Object{{"stage", "install"},
                                            {"percent", std::stoi(found[1].str())},
                                            {"detail", found[2].str()},
                                            {"speed", nullptr}});
    }
  }
  if (!installing.is_null()) {
    // The page clears the card a moment after the launch answers; the saved
    // record goes in after that, or the clearing takes it away again.
    EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().progress", json::Value()));
    on_store("store.setState({ progress: arguments[0], notice: null })", json::Array{installing});
    EXPECT_TRUE(
        shows("return document.querySelector('.launcher-progress-stage')?.textContent ?? ''", "Подготовка файлов"));
    save_screenshot("progress-install", 1080, 680);
  }
  const std::string notice(*ended.get("message")->string_if());
  if (*ended.get("type") == json::Value("error")) FAIL() << "the play ended with " << notice << "; " << lines;
  EXPECT_EQ(notice, "Minecraft запускается");
  // An install from loopback may end between two polls, so the install is
  // seen by its line, looked for at every poll: the debug lines keep only the
  // newest 80, and the launch's own lines push it out.
  EXPECT_TRUE(install_line_seen) << lines;
  // The page polls, so it may see none of the launch's own reports; the
  // launcher's log holds every one.
  EXPECT_NE(log_text().find("emit progress stage=launch percent=100"), std::string::npos) << log_text();
  EXPECT_NE(lines.find("[launch] minecraft process started"), std::string::npos) << lines;
}

// The sheet's compact rules hold up to a viewport 680 px high: a title bar
// drawn in the resizable debug window (the sheet is the same in both) is 58
// px high at 1080 × 680 and 90 px at 1080 × 681.
TEST_F(ScreensE2E, TheCompactRulesHoldUpToAViewport680PixelsHigh) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_NO_FATAL_FAILURE(switch_to_label("debug-console"));
  driver_->execute(
      "const bar = document.createElement('header'); bar.className = 'reference-topbar';"
      "bar.id = 'probe'; document.body.append(bar)");
  const std::string height =
      "return [innerWidth, innerHeight, getComputedStyle(document.getElementById('probe')).height]";
  driver_->post("/window/rect", json::Object{{"width", 1080}, {"height", 680}});
  EXPECT_TRUE(shows(height, json::Array{1080, 680, "58px"}));
  driver_->post("/window/rect", json::Object{{"width", 1080}, {"height", 681}});
  EXPECT_TRUE(shows(height, json::Array{1080, 681, "90px"}));
}

// The page's typeface is the theme's, drawn from the style sheet itself: each
// weight the theme declares loads from it. A weight the screen shown does not
// use is loaded only when asked for, so each is asked for.
constexpr char kFontsReady[] =
    "const weights = ['400', '600', '700', '800'];"
    "weights.forEach((w) => document.fonts.load(w + ' 16px Manrope', 'Tessary Лаунчер'));"
    "return document.fonts.status === 'loaded' && weights.every("
    "(w) => document.fonts.check(w + ' 16px Manrope', 'Tessary Лаунчер'))";

// The community buttons and the news card hand their address to the system's
// opener; a stand-in on PATH records what it was given.
TEST_F(ScreensE2E, OpensTheCommunityLinksAndTheNewsInTheSystemBrowser) {
  const std::filesystem::path bin = home_ / "bin";
  const std::filesystem::path opened = home_ / "opened.txt";
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + opened.string() + "'\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = bin.string() + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home({{"PATH", path}}));
  EXPECT_TRUE(shows(kFontsReady, true));
  EXPECT_EQ(driver_->execute("return getComputedStyle(document.body).fontFamily"),
            json::Value("Manrope, \"Segoe UI\", sans-serif"));
  const auto lines = [&] { return std::filesystem::exists(opened) ? read_file(opened) : std::string(); };
  click(".top-social-button:nth-child(1)");
  EXPECT_TRUE(eventually([&] { return lines() == "https://t.me/tessary\n"; })) << lines();
  click(".top-social-button:nth-child(2)");
  click(".top-help-button");
  click(".main-side-news-card");
  EXPECT_TRUE(eventually([&] {
    return lines() == "https://t.me/tessary\nhttps://discord.gg/tessary\nhttps://tessary.net/help\n"
                      "https://tessary.net/news/3\n";
  })) << lines();
  // Only web addresses are opened; the refusal names the operation.
  const json::Value refused = driver_->invoke("plugin:shell|open", json::Object{{"path", "file:///etc/passwd"}});
  EXPECT_EQ(*refused.get("ok"), json::Value(false));
  EXPECT_EQ(*refused.get("error"), json::Value("Command plugin:shell|open not allowed by ACL"));
}

// An opener that fails (no browser: xdg-open ends with 3) leaves the player
// the address: a notice holds it, ready to be copied.
TEST_F(ScreensE2E, ALinkThatCannotBeOpenedShowsItsAddress) {
  const std::filesystem::path bin = home_ / "bin";
  write_file(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = bin.string() + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home({{"PATH", path}}));
  wait_for_no_notice();
  click(".top-social-button:nth-child(2)");
  EXPECT_TRUE(
      shows("return document.querySelector('.global-notice.error.with-address .global-notice-text')"
            "?.textContent ?? ''",
            "Не удалось открыть ссылку. Скопируйте адрес:"));
  EXPECT_EQ(driver_->execute("const field = document.querySelector('.global-notice-address');"
                             "return [field.value, field.readOnly]"),
            (json::Value(json::Array{"https://discord.gg/tessary", true})));
  EXPECT_TRUE(logged("[launcher.host] link not opened: the link handler xdg-open ended with exit code 3"));
  ASSERT_NO_FATAL_FAILURE(hold_notice());
  save_screenshot("link-not-opened", 1080, 680);
  // The news card's address comes the same way.
  on_store("store.setState({ notice: null })");
  click(".main-side-news-card");
  EXPECT_TRUE(
      shows("return document.querySelector('.global-notice-address')?.value ?? ''", "https://tessary.net/news/3"));
}

// A server that is offline, or whose counts are not known, has a dot of its
// own colour; an online one stays green.
TEST_F(ScreensE2E, TheStatusDotsTellOnlineOfflineAndUnknownApart) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  const std::string dots =
      "return [...document.querySelectorAll('.reference-server-card .online-dot')].map("
      "(dot) => [dot.className, getComputedStyle(dot).backgroundColor])";
  EXPECT_TRUE(shows(dots, json::Array{json::Array{"online-dot online", "rgb(141, 255, 99)"},
                                      json::Array{"online-dot online", "rgb(141, 255, 99)"}}));
  // The sample servers as they would stand: survival offline, creative
  // online without its counts.
  on_store(
      "const [survival, creative, classic] = store.getState().assemblies;"
      "const offline = { ...survival, online: false };"
      "const unknown = { ...creative, playersOnline: null, playersMax: null };"
      "store.setState({ assemblies: [offline, unknown, classic], selectedProfile: offline, notice: null })");
  EXPECT_TRUE(
      shows("return [...document.querySelectorAll('.reference-server-card')].map("
            "(card) => card.querySelector('.plain-server-online')?.textContent ?? null)",
            json::Array{"Оффлайн", "Онлайн уточняется", nullptr}));
  EXPECT_EQ(driver_->execute(dots), (json::Value(json::Array{json::Array{"online-dot offline", "rgb(255, 90, 111)"},
                                                             json::Array{"online-dot unknown", "rgb(255, 200, 87)"}})));
  EXPECT_EQ(driver_->execute("const dot = document.querySelector('.online-dot.large');"
                             "return [dot.className, getComputedStyle(dot).backgroundColor]"),
            (json::Value(json::Array{"online-dot offline large", "rgb(255, 90, 111)"})));
  save_screenshot("home-status-dots", 1080, 680);
}

// Resting on home, the page runs no animation that never ends where the
// processor paints it: the online dots stand still, drawn as their pulse
// begins. With a GPU they pulse, and nothing else moves.
TEST_F(ScreensE2E, AtRestOnHomeOnlyTheOnlineDotsMayPulse) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  EXPECT_TRUE(shows("return document.querySelectorAll('.online-dot.online').length", 3));
  wait_for_animations();
  const json::Value running = driver_->execute(
      "return document.getAnimations().filter((a) => a.playState === 'running')"
      ".map((a) => [a.effect.target.className, a.effect.getTiming().iterations === Infinity])");
  if (driver_->execute("return document.documentElement.dataset.painting ?? null") == json::Value("processor")) {
    EXPECT_EQ(running, json::Value(json::Array{}));
    EXPECT_EQ(driver_->execute("return [...document.querySelectorAll('.online-dot.online')].map((dot) => {"
                               "const style = getComputedStyle(dot); return [style.transform, style.opacity] })"),
              (json::Value(json::Array{json::Array{"none", "1"}, json::Array{"none", "1"}, json::Array{"none", "1"}})));
  } else {
    EXPECT_EQ(running,
              (json::Value(json::Array{json::Array{"online-dot online", true}, json::Array{"online-dot online", true},
                                       json::Array{"online-dot online large", true}})));
  }
}

// Started with a stored session while the network's web API is down, home
// says why it has no assemblies and asks again every 30 s; once the service
// answers, home fills in.
TEST_F(ScreensE2E, AnOfflineStartSaysWhyAndFillsInOnceTheServiceIsBack) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  const std::string assemblies = devnet_->env().at("ASSEMBLIES_MANIFEST_URL");
  ASSERT_NO_FATAL_FAILURE(close_launcher());

  std::atomic<bool> up{false};
  FakeHttpServer gate;
  gate.on("GET", "/launcher/assemblies-manifest", [&up, assemblies](const RecordedRequest&) {
    return up ? ScriptedReply::redirect(assemblies) : ScriptedReply::json(R"({"message":"maintenance"})", 503);
  });
  ASSERT_NO_FATAL_FAILURE(start_session({{"ASSEMBLIES_MANIFEST_URL", gate.url("/launcher/assemblies-manifest")}}));
  element(".home-reference-shell .catalog-status.unreachable");
  EXPECT_EQ(text_of(".catalog-status strong"), "Не удаётся связаться с сервисом");
  const std::string reason = text_of(".catalog-status .catalog-status-reason");
  EXPECT_NE(reason.find("503"), std::string::npos) << reason;
  EXPECT_EQ(text_of(".catalog-status .catalog-status-retry"), "Пробуем снова каждые 30 секунд.");
  EXPECT_EQ(driver_->execute("return document.querySelector('.reference-play-button').disabled"), json::Value(true));
  wait_for_no_notice();
  save_screenshot("home-offline", 1080, 680);

  // The service comes back: the next try fills home in.
  const std::size_t asked = gate.request_count();
  up = true;
  ASSERT_TRUE(gate.wait_for_requests(asked + 1, std::chrono::seconds(90)));
  EXPECT_TRUE(shows("return [...document.querySelectorAll('.reference-server-title')].map((t) => t.textContent)",
                    json::Array{"SURVIVAL", "CREATIVE", "CLASSIC", "FRONTIER"}));
  EXPECT_EQ(driver_->execute("return document.querySelector('.catalog-status') !== null"), json::Value(false));
  EXPECT_EQ(driver_->execute("return document.querySelector('.reference-play-button').disabled"), json::Value(false));
}

// A launch that fails (the game ends at once with an error) ends its
// progress card: the card shows the failure, then goes, and Play can be
// pressed again. A failed update install ends its card the same way.
TEST_F(ScreensE2E, AFailureEndsItsProgressCard) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home({{"TESSARY_GAME_RUN_SECONDS", "0"}, {"TESSARY_GAME_EXIT_CODE", "1"}}));
  wait_for_no_notice();
  click(".bottom-play-button");
  constexpr std::string_view kState =
      "const s = window.__TESSARY_AUTOMATION__.store.getState();"
      "return { progress: s.progress, launching: s.isLaunching, notice: s.notice }";
  json::Value failed_card;
  json::Value notice;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (notice.is_null() && std::chrono::steady_clock::now() < deadline) {
    const json::Value state = driver_->execute(kState);
    if (*state.get("launching") == json::Value(false) && !state.get("notice")->is_null()) {
      notice = *state.get("notice");
      failed_card = *state.get("progress");
    }
  }
  ASSERT_FALSE(notice.is_null()) << "the play did not end";
  EXPECT_EQ(*notice.get("type"), json::Value("error")) << json::to_compact(notice);
  ASSERT_FALSE(failed_card.is_null()) << "no card at the failure";
  EXPECT_EQ(*failed_card.get("failed"), json::Value(true)) << json::to_compact(failed_card);
  // The card goes by its own timer, and Play is there again.
  EXPECT_TRUE(shows("return document.querySelector('.launcher-progress-card') !== null", false));
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().progress", nullptr));
  EXPECT_EQ(driver_->execute("const play = document.querySelector('.bottom-play-button');"
                             "return [play.disabled, play.textContent.trim()]"),
            (json::Value(json::Array{false, "Начать играть"})));
  // The failed card as it stood, for its picture.
  wait_for_no_notice();
  on_store("store.setState({ progress: arguments[0], notice: arguments[1] })", json::Array{failed_card, notice});
  EXPECT_TRUE(shows("return document.querySelector('.launcher-progress-card')?.className ?? ''",
                    "launcher-progress-card failed"));
  EXPECT_EQ(text_of(".launcher-progress-percent"), "Не удалось");
  save_screenshot("progress-failed", 1080, 680);
  on_store("store.setState({ progress: null, notice: null })");

  // The update install fails once its download is in: a build of this kind
  // cannot install updates itself.
  click(".settings-under-play:nth-child(1)");
  click(".settings-tab-button:nth-child(2)");
  click(".settings-update-check");
  element(".settings-update-panel .settings-save-action");
  wait_for_no_notice();
  click(".settings-update-panel .settings-save-action");
  EXPECT_TRUE(shows("return document.querySelector('.launcher-progress-card')?.className ?? ''",
                    "launcher-progress-card failed"))
      << log_text();
  EXPECT_TRUE(shows("return document.querySelector('.launcher-progress-card') !== null", false));
  EXPECT_TRUE(logged("cannot install updates itself"));
}

// The header button of the settings page saves the draft like "Save"; the
// language is kept across a restart.
TEST_F(ScreensE2E, TheHeaderButtonSavesTheSettingsAndTheLanguageIsKeptAcrossARestart) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  click(".settings-under-play:nth-child(1)");
  element(".settings-reference-layout");
  EXPECT_EQ(text_of(".overlay-back-button"), "Сохранить и вернуться");
  click(".settings-language-button:nth-child(2)");
  EXPECT_TRUE(shows("return document.querySelector('.overlay-back-button').textContent", "Зберегти й повернутися"));
  click(".overlay-back-button");
  element(".reference-main-layout");
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().settings.language", "uk"));
  EXPECT_TRUE(eventually([&] {
    const auto stored = json::parse(read_file(home_ / ".tessary_launcher" / "settings.json"));
    return stored && stored->get("language") != nullptr && *stored->get("language") == json::Value("uk");
  }));
  // The profile page has nothing to save: its button only goes back.
  click(".top-cabinet-button");
  element(".premium-profile-layout");
  EXPECT_EQ(text_of(".overlay-back-button"), "Повернутися");

  ASSERT_NO_FATAL_FAILURE(close_launcher());
  ASSERT_NO_FATAL_FAILURE(start_session());
  element(".home-reference-shell .reference-main-layout");
  EXPECT_EQ(text_of(".top-help-button"), "Допомога");
}

// The reset asks first, with Cancel focused; only a confirmed reset runs.
TEST_F(ScreensE2E, AsksBeforeAResetAndResetsOnlyOnceConfirmed) {
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  click(".settings-under-play:nth-child(1)");
  element(".settings-reset-card");
  click(".settings-reset-card .reference-secondary-button");
  element(".confirm-modal-card");
  EXPECT_EQ(text_of(".confirm-modal-card h2"), "Сбросить сборку?");
  EXPECT_EQ(text_of(".confirm-modal-subject"), "Tessary Survival");
  EXPECT_EQ(driver_->execute("return document.activeElement?.classList.contains('confirm-cancel') ?? false"),
            json::Value(true));
  wait_for_no_notice();
  save_screenshot("reset-confirm", 1080, 680);
  click(".confirm-cancel");
  EXPECT_TRUE(shows("return document.querySelector('.confirm-modal-backdrop') === null", true));
  const auto resets = [&] {
    return driver_->execute(
        "return window.__TESSARY_AUTOMATION__.store.getState().debugLines.filter((l) => l.includes('[reset]')).length");
  };
  EXPECT_EQ(resets(), json::Value(0));

  click(".settings-reset-card .reference-secondary-button");
  click(".confirm-danger");
  EXPECT_TRUE(shows("return document.querySelector('.global-notice .global-notice-text')?.textContent ?? ''",
                    "Сброс сборки выполнен"));
  EXPECT_EQ(resets(), json::Value(1));
}

// With the launcher's events granted, a play reports its progress to the
// page as events, and the game's end sets the page's running flag back.
TEST_F(ScreensE2E, TheGameRunningFlagReturnsToFalseOnceTheSampleGameEnds) {
  // The game outlives the launch's 3 s watch of its start, so it is seen
  // running before it ends.
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home({{"TESSARY_GAME_RUN_SECONDS", "7"}}));
  wait_for_no_notice();
  const std::string running = "return window.__TESSARY_AUTOMATION__.store.getState().gameRunning";
  EXPECT_EQ(driver_->execute(running), json::Value(false));
  click(".bottom-play-button");
  EXPECT_TRUE(shows(running, true));
  EXPECT_TRUE(shows(running, false));
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().isLaunching", false));
  const std::string lines = json::to_compact(
      driver_->execute("return window.__TESSARY_AUTOMATION__.store.getState().debugLines.map((l) => l.slice(9))"));
  // Native log lines reach the debug lines.
  EXPECT_NE(lines.find("[launcher"), std::string::npos) << lines;
  EXPECT_EQ(text_of(".bottom-play-button"), "Начать играть ");
  EXPECT_EQ(driver_->execute("return document.querySelector('.bottom-play-button').disabled"), json::Value(false));
}

// The folder dialog answered as a player does it, with xdotool on the X
// display: the location typed (Ctrl+L), then Enter. After each choice the
// page goes on being used, and the launcher must still answer well after
// the last one (JavaScriptCore's collector runs by then). The rounds can be
// raised with TESSARY_E2E_FOLDER_ROUNDS for a longer run, e.g. under ASan.
TEST_F(ScreensE2E, KeepsWorkingAfterFolderChoicesInTheDialog) {
  const char* rounds_text = std::getenv("TESSARY_E2E_FOLDER_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : 2;
  ASSERT_NO_FATAL_FAILURE(sign_in_to_home());
  click(".settings-under-play:nth-child(1)");
  element(".settings-folder-links");
  const auto xdotool = [&](std::vector<std::string> args) {
    return run_child("/usr/bin/xdotool", args, {}, ChildStderr::ToFile, home_ / "xdotool-stderr.txt");
  };
  // How many windows of the launcher are mapped.
  const std::filesystem::path counted = home_ / "windows.txt";
  const auto mapped_windows = [&] {
    run_child("/bin/sh",
              {"-c", "xdotool search --onlyvisible --pid " + std::to_string(launcher_->pid()) + " | wc -l > '" +
                         counted.string() + "'"},
              {}, ChildStderr::ToFile, home_ / "xdotool-stderr.txt");
    return std::atoi(read_file(counted).c_str());
  };
  const int before = mapped_windows();
  ASSERT_GE(before, 1);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const std::filesystem::path chosen = home_ / ("games-" + std::to_string(round));
    std::filesystem::create_directories(chosen);
    click(".settings-folder-links > .settings-inline-link:nth-child(1)");
    // The dialog is mapped as one more window, and has the focus.
    ASSERT_TRUE(eventually([&] { return mapped_windows() > before; })) << read_file(home_ / "xdotool-stderr.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"key", "--clearmodifiers", "ctrl+l"});
    xdotool({"type", "--delay", "20", chosen.string() + "/"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"key", "Return"});
    if (!shows("return document.querySelector('.settings-folder-actions > input').value", chosen.string())) {
      // A location that names a folder may first open it; Enter again selects it.
      xdotool({"key", "Return"});
    }
    EXPECT_TRUE(shows("return document.querySelector('.settings-folder-actions > input').value", chosen.string()));
    EXPECT_TRUE(eventually([&] { return mapped_windows() == before; }));
    // The page goes on: tabs, a command, the draft.
    click(".settings-tab-button:nth-child(2)");
    click(".settings-tab-button:nth-child(1)");
    EXPECT_EQ(json::to_compact(driver_->invoke("get_app_version")), R"({"ok":true,"value":"0.2.0"})");
  }
  // Well after the last choice the launcher still runs and answers.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(launcher_->wait(std::chrono::milliseconds(0)).has_value()) << read_file(home_ / "launcher-stderr.txt");
    driver_->execute("window.__TESSARY_AUTOMATION__.store.getState().appendDebugLine('[e2e] still here')");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(json::to_compact(driver_->invoke("get_app_version")), R"({"ok":true,"value":"0.2.0"})");
}

}  // namespace
