// The real build/tessary-launcher on a display (scripts/test runs this under
// xvfb-run), driven through Debian's WebKitWebDriver: the launcher is started
// by the test with TESSARY_AUTOMATION=1 and WebKit's automation server on a
// loopback port, HOME and the XDG folders in a temporary folder, pointed at
// the sample network (build/tessary-devnet). Screenshots of the page go to
// build/e2e/.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/game_folders.hpp"
#include "launcher_fixture.hpp"
#include "model/json_writer.hpp"
#include "process_tree.hpp"
#include "support/child_process.hpp"
#include "support/devnet_process.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "webdriver_client.hpp"
#include "x_screenshot.hpp"

using namespace tessary;
using namespace tessary::testing;
namespace fs = std::filesystem;

namespace {

std::vector<ProcessEntry> children_of(int pid) {
  std::vector<ProcessEntry> out;
  for (auto& process : every_process()) {
    if (process.parent == pid && process.state != 'Z') out.push_back(std::move(process));
  }
  return out;
}

bool ended(int pid) {
  const fs::path status = fs::path("/proc") / std::to_string(pid);
  if (!fs::exists(status)) return true;
  const std::string stat = read_file(status / "stat");
  const auto after_name = stat.rfind(')');
  return after_name != std::string::npos && stat.substr(after_name + 2, 1) == "Z";
}

// The processes below `root`, one a line, for a failure's message.
std::string describe(const std::vector<ProcessEntry>& all, int root, int depth = 0) {
  std::string out;
  for (const ProcessEntry& p : all) {
    if (p.parent != root) continue;
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + std::to_string(p.pid) + " " + p.state;
    for (const std::string& arg : p.argv) out += " " + arg;
    out += "\n" + describe(all, p.pid, depth + 1);
  }
  return out;
}

bool holds(const std::vector<std::string>& argv, std::string_view text) {
  return std::find(argv.begin(), argv.end(), text) != argv.end();
}

// What a shell command prints, its last line end taken off.
std::string shell_output(const std::string& command, const fs::path& scratch) {
  const fs::path out = scratch / "shell-output.txt";
  run_child("/bin/sh", {"-c", command + " > '" + out.string() + "'"}, {}, ChildStderr::ToFile,
            scratch / "shell-stderr.txt");
  std::string text = read_file(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The X windows of the process that are mapped, one id a line.
std::vector<std::string> mapped_windows_of(int pid, const fs::path& scratch) {
  std::vector<std::string> ids;
  std::istringstream lines(shell_output("xdotool search --onlyvisible --pid " + std::to_string(pid), scratch));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) ids.push_back(line);
  }
  return ids;
}

// The web processes that draw the launcher's pages.
std::vector<ProcessEntry> web_processes_of(int launcher) {
  std::vector<ProcessEntry> out;
  for (auto& child : children_of(launcher)) {
    if (!child.argv.empty() && child.argv.front().ends_with("WebKitWebProcess")) out.push_back(std::move(child));
  }
  return out;
}

TEST_F(LauncherE2E, ShowsTheFramelessMainWindowWithThePage) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  const json::Value rect = driver_->get("/window/rect");
  EXPECT_EQ(rect.get("width")->as_u64(), 1080u);
  EXPECT_EQ(rect.get("height")->as_u64(), 680u);
  const std::string log = log_text();
  EXPECT_NE(log.find("window created label=main width=1080 height=680 decorated=false resizable=false visible=true"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("window created label=debug-console width=760 height=460 decorated=true resizable=true "
                     "visible=false"),
            std::string::npos)
      << log;
  EXPECT_EQ(*driver_->get("/url").string_if(), "tessary://localhost/");

  // Nobody is signed in on the sample network: the frame holds the sign-in screen.
  EXPECT_TRUE(
      shows("return document.querySelector('#root > main.app-frame > div.window-body.window-body-full"
            " > section.reference-shell.auth-reference-shell') !== null",
            true));
  // The rounded frame on a transparent document.
  const json::Value frame = driver_->execute(
      "const style = (s) => getComputedStyle(document.querySelector(s));"
      "return [style('.app-frame').borderTopLeftRadius, style('.app-frame').overflow,"
      "style('html').backgroundColor, style('body').backgroundColor, style('body').overflow,"
      "style('body').margin, style(':root').colorScheme]");
  EXPECT_EQ(json::to_compact(frame),
            R"js(["14px","hidden","rgba(0, 0, 0, 0)","rgba(0, 0, 0, 0)","hidden","0px","dark"])js");

  // The six assets under their fixed keys (the page ran and styled itself from
  // two of them); the images decode.
  const json::Value assets = driver_->post(
      "/execute/async",
      json::Object{{"script",
                    "const done = arguments[0];"
                    "const keys = ['/index.html', '/assets/index-DaJbPFHp.js', '/assets/index-93CuI9Z-.css',"
                    "'/assets/image0-DKnN9XgG.png', '/assets/logo-mF62yum3.png',"
                    "'/assets/brisquelle-Be43d0Z4.png'];"
                    "Promise.all(keys.map((key) => fetch(key).then((r) => r.blob().then((body) =>"
                    "key + ' ' + r.status + ' ' + (body.size > 0)))))"
                    ".then((lines) => Promise.all(keys.filter((k) => k.endsWith('.png')).map((key) => {"
                    "const image = new Image(); image.src = key;"
                    "return image.decode().then(() => image.naturalWidth > 0); }))"
                    ".then((decoded) => done([...lines, ...decoded])))"
                    ".catch((error) => done(String(error)))"},
                   {"args", json::Array{}}});
  EXPECT_EQ(json::to_compact(assets),
            R"(["/index.html 200 true","/assets/index-DaJbPFHp.js 200 true","/assets/index-93CuI9Z-.css 200 true",)"
            R"("/assets/image0-DKnN9XgG.png 200 true","/assets/logo-mF62yum3.png 200 true",)"
            R"("/assets/brisquelle-Be43d0Z4.png 200 true",true,true,true])");
  EXPECT_EQ(driver_->execute("return document.contentType"), json::Value("text/html"));
}

// The start-up waits only for the session and the settings: while the news
// never comes, the sign-in shows. The splash that stands before it (while
// those two are read) keeps its look.
TEST_F(LauncherE2E, ShowsTheSignInWhileTheNewsIsStillComingAndTheSplashBeforeIt) {
  FakeHttpServer silent;
  silent.on("GET", "/api/v1/news", ScriptedReply::json("[]").with_delay(std::chrono::hours(1)));
  ASSERT_NO_FATAL_FAILURE(start_session({{"NEWS_LIST_URL", silent.url("/api/v1/news")}}));
  ASSERT_TRUE(silent.wait_for_requests(1, kPatience));
  EXPECT_TRUE(
      shows("return document.querySelector('.window-body-full > .auth-reference-shell .auth-dialog-submit')"
            " !== null",
            true));
  EXPECT_EQ(driver_->execute("return window.__TESSARY_AUTOMATION__.store.getState().catalogLoading"),
            json::Value(true));
  on_store("store.setState({ isBooting: true })");
  EXPECT_TRUE(shows("return document.querySelector('#root > main.app-frame.boot-frame > div.splash')?.textContent",
                    "Запуск лаунчера Tessary..."));
  const json::Value look = driver_->execute(
      "const splash = getComputedStyle(document.querySelector('.splash'));"
      "const frame = getComputedStyle(document.querySelector('.boot-frame'));"
      "return [splash.color, splash.fontWeight, frame.display, frame.alignItems, frame.justifyContent]");
  EXPECT_EQ(json::to_compact(look), R"js(["rgb(233, 222, 255)","700","flex","center","center"])js");
  save_screenshot("splash", 1080, 680);
}

// Signed in at the sample network, the player presses play: the assembly is
// installed, the player signed in at the GML backend, the Java runtime and the
// agent fetched, and the sample game runs, its output in launcher.log. Then
// the window shows a progress card at 48 % as a launch reports it while it
// checks Java, above an error notice.
TEST_F(LauncherE2E, ShowsTheProgressCardAboveAnErrorNotice) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_TRUE(shows("return document.querySelector('.window-body-full > .auth-reference-shell') !== null", true));
  on_store("store.getState().login({ login: 'demo', password: 'demo-password', remember: true }).catch(() => {})");
  ASSERT_TRUE(shows("return document.querySelector('.global-notice.success .global-notice-text')?.textContent",
                    "Авторизация успешна"));
  EXPECT_TRUE(shows("return document.querySelector('.window-body-full > .home-reference-shell') !== null", true));
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().notice", nullptr));

  // The install and the launch run against the sample network.
  on_store("store.getState().launchSelectedProfile().catch(() => {})");
  ASSERT_TRUE(shows("return document.querySelector('.global-notice.success .global-notice-text')?.textContent ?? ''",
                    "Minecraft запускается"))
      << log_text();
  // The launcher's own log lines and the game's come among the page's (the
  // newest 80 are kept, so the first page lines may have gone by now).
  const json::Value lines = driver_->execute(
      "const all = window.__TESSARY_AUTOMATION__.store.getState().debugLines.map((l) => l.slice(9));"
      "return [all.some((l) => l.startsWith('[launcher.service] ')),"
      "all.filter((l) => !l.startsWith('[progress] ') && !l.startsWith('[launcher.') && !l.startsWith('[minecraft.'))"
      ".slice(-1)]");
  EXPECT_EQ(json::to_compact(lines), R"([true,["[launch] minecraft process started"]])");
  EXPECT_TRUE(eventually([&] {
    return log_text().find("[launcher.service] minecraft process finished status=exit code: 0 username=demo") !=
           std::string::npos;
  })) << log_text();
  EXPECT_NE(log_text().find("[minecraft.stdout] Tessary sample game: playing as demo, version "), std::string::npos);
  const std::string failure = "Неверный логин или пароль";

  // Once the notice's and the launched progress's own timers have ended them,
  // an error notice and a launch's record at 48 % are shown, with no timer
  // left to end them; at home they stand at the foot of the server column,
  // clear of the selected server and the profile button.
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().notice", nullptr));
  EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().progress", nullptr));
  EXPECT_TRUE(shows("return document.querySelector('.launcher-progress-card') !== null", false));
  on_store(
      "store.setState({ notice: { type: 'error', message: arguments[0] }, progress: { stage: 'launch', percent: 48,"
      "detail: 'Проверяем Java и authlib', speed: null } })",
      json::Array{failure});
  EXPECT_TRUE(shows("return [...document.querySelector('.app-toast-stack').children].map((c) => c.className)",
                    json::Array{"launcher-progress-card active", "global-notice error"}));
  EXPECT_EQ(driver_->execute("return document.querySelector('.app-toast-stack').classList.contains('at-home')"),
            json::Value(true));
  // Nothing of the stack lies over the selected server's block or the profile button.
  EXPECT_EQ(driver_->execute(
                "const stack = document.querySelector('.app-toast-stack').getBoundingClientRect();"
                "const apart = (s) => { const e = document.querySelector(s); if (e === null) return s + ' missing';"
                "const r = e.getBoundingClientRect(); return r.right <= stack.left || r.left >= stack.right ||"
                "r.bottom <= stack.top || r.top >= stack.bottom; };"
                "return [apart('.selected-server-info-block'), apart('.reference-profile-button')]"),
            json::Value(json::Array{true, true}));
  // The server list can be scrolled past the stack.
  EXPECT_EQ(driver_->execute("return getComputedStyle(document.querySelector('.left-server-scroll')).paddingBottom"),
            json::Value("280px"));
  const json::Value card = driver_->execute(
      "const text = (s) => document.querySelector(s).textContent;"
      "return [text('.launcher-progress-stage'), text('.launcher-progress-detail'), text('.launcher-progress-percent'),"
      "document.querySelector('.launcher-progress-value').style.width, text('.global-notice-badge'),"
      "getComputedStyle(document.querySelector('.app-toast-stack')).pointerEvents,"
      "getComputedStyle(document.querySelector('.launcher-progress-stage')).textTransform]");
  EXPECT_EQ(json::to_compact(card),
            R"(["Запуск Minecraft","Проверяем Java и authlib","48%","48%","Ошибка","none","uppercase"])");
  save_screenshot("progress-notice", 1080, 680);
}

// The debug window's view, shown at its own size: nothing reaches it, so it
// shows its empty text.
TEST_F(LauncherE2E, ShowsTheDebugViewWithItsEmptyText) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_NO_FATAL_FAILURE(switch_to_label("debug-console"));
  // Setting the window's frame shows the hidden window.
  driver_->post("/window/rect", json::Object{{"width", 760}, {"height", 460}});
  EXPECT_TRUE(shows("return [document.visibilityState, innerWidth, innerHeight]", json::Array{"visible", 760, 460}));
  const json::Value texts = driver_->execute(
      "const text = (s) => document.querySelector(s).textContent;"
      "return [text('.debug-window-header .micro-label'), text('.debug-window-header h1'),"
      "text('.debug-window-status strong'), text('.debug-window-status small'),"
      "text('.debug-window-body > .debug-window-empty'), document.title]");
  EXPECT_EQ(json::to_compact(texts), R"(["Диагностика","Debug Console","no-profile","idle",)"
                                     R"("Логи появятся после действий в лаунчере.","Tessary Launcher"])");
  // The body takes what the header leaves, down to the view's padding.
  EXPECT_EQ(driver_->execute("const r = document.querySelector('.debug-window-body').getBoundingClientRect();"
                             "return Math.round(innerHeight - r.bottom)"),
            json::Value(22));
  save_screenshot("debug-view", 760, 460);
}

struct BridgeCase {
  const char* cmd;
  json::Value args;
  bool ok;
  json::Value answer;
};

TEST_F(LauncherE2E, BridgeAnswersFromBothWindowsThroughTheAccessControl) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  const std::vector<BridgeCase> cases = {
      {"get_app_version", json::Object{}, true, "0.2.0"},
      {"get_launcher_progress", json::Object{}, true, nullptr},
      {"plugin:event|listen", json::Object{{"event", "debug-console://sync"}}, false,
       "Command plugin:event|listen not allowed by ACL"},
      {"plugin:shell|open", json::Object{{"path", "file:///etc/passwd"}}, false,
       "Command plugin:shell|open not allowed by ACL"},
      {"plugin:window|get_all_windows", json::Object{}, false,
       "Command plugin:window|get_all_windows not allowed by ACL"},
      {"no_such_command", json::Object{}, false, "Command no_such_command not found"},
      {"Get_App_Version", json::Object{}, false, "Command Get_App_Version not found"},
      {"save_settings", json::Object{{"settings", 5}}, false,
       "invalid args `settings` for command `save_settings`: invalid type: integer `5`, expected struct "
       "LauncherSettings"},
  };
  std::set<std::string> labels;
  for (const std::string& handle : driver_->window_handles()) {
    driver_->switch_to_window(handle);
    const std::string label(*driver_->execute("return window.__TESSARY_BRIDGE__.windowLabel").string_if());
    labels.insert(label);
    for (const BridgeCase& c : cases) {
      SCOPED_TRACE(label + " " + c.cmd);
      const json::Value answer = driver_->invoke(c.cmd, c.args);
      EXPECT_EQ(*answer.get("ok")->bool_if(), c.ok) << json::to_compact(answer);
      const json::Value* value = answer.get(c.ok ? "value" : "error");
      ASSERT_NE(value, nullptr) << json::to_compact(answer);
      EXPECT_EQ(*value, c.answer) << json::to_compact(answer);
    }
    // The launcher's own events are granted to the main window alone.
    const json::Value listened = driver_->invoke("plugin:event|listen", json::Object{{"event", "launcher://log"}});
    if (label == "main") {
      EXPECT_TRUE(listened.get("value") != nullptr && listened.get("value")->is_integer())
          << json::to_compact(listened);
    } else {
      EXPECT_EQ(*listened.get("ok"), json::Value(false));
      EXPECT_EQ(*listened.get("error"), json::Value("Command plugin:event|listen not allowed by ACL"));
    }
  }
  EXPECT_EQ(labels, (std::set<std::string>{"main", "debug-console"}));
}

TEST_F(LauncherE2E, TheFolderDialogWaitsForThePlayerWhileThePageGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  driver_->execute("window.__TESSARY_BRIDGE__.invoke('pick_game_directory', { current: arguments[0] })",
                   json::Array{home_.path().string()});
  EXPECT_EQ(json::to_compact(driver_->invoke("get_app_version")), R"({"ok":true,"value":"0.2.0"})");
  EXPECT_EQ(json::to_compact(driver_->invoke("get_launcher_progress")), R"({"ok":true,"value":null})");
}

TEST_F(LauncherE2E, RefusesEveryNavigationAndNewWindowOffTheAppOrigin) {
  FakeHttpServer elsewhere;
  ASSERT_NO_FATAL_FAILURE(start_session());
  driver_->execute("window.__stillTheSamePage = true");
  const std::string assigned = elsewhere.url("/assigned");
  const std::string framed = elsewhere.url("/framed");
  const std::string opened = elsewhere.url("/opened");
  driver_->execute("location.href = arguments[0]", json::Array{assigned});
  EXPECT_TRUE(logged("navigation refused label=main url=" + assigned));
  driver_->execute("const f = document.createElement('iframe'); f.src = arguments[0]; document.body.appendChild(f)",
                   json::Array{framed});
  EXPECT_TRUE(logged("navigation refused label=main url=" + framed));
  // A click is a user gesture, so the page's link may ask for a new window.
  driver_->execute(
      "const a = document.createElement('a'); a.id = 'away'; a.href = arguments[0]; a.target = '_blank';"
      "a.textContent = 'away'; document.body.prepend(a)",
      json::Array{opened});
  const json::Value link = driver_->post("/element", json::Object{{"using", "css selector"}, {"value", "#away"}});
  const std::string element(*link.object_if()->begin()->second.string_if());
  driver_->post("/element/" + element + "/click");
  EXPECT_TRUE(logged("new window refused label=main"));

  EXPECT_EQ(*driver_->get("/url").string_if(), "tessary://localhost/");
  EXPECT_EQ(driver_->execute("return window.__stillTheSamePage === true"), json::Value(true));
  EXPECT_EQ(driver_->window_handles().size(), 2u);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(LauncherE2E, KeepsOneDebugConsoleAndEndsItWithTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  // The page closes the console when its settings arrive with the console
  // off, so the console is opened once they have.
  ASSERT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().settings !== null", true));
  const int launcher = launcher_->pid();
  for (int call = 0; call < 2; ++call) {
    const json::Value answer = driver_->invoke("open_debug_terminal");
    EXPECT_EQ(json::to_compact(answer), R"({"ok":true,"value":null})");
  }
  const std::string log = log_path().string();
  // A process's arguments read as none while it replaces its program, so
  // they are asked until they show.
  std::vector<ProcessEntry> consoles;
  ASSERT_TRUE(eventually([&] {
    consoles.clear();
    for (auto& child : children_of(launcher)) {
      if (holds(child.argv, log)) consoles.push_back(std::move(child));
    }
    return !consoles.empty();
  })) << describe(every_process(), launcher);
  ASSERT_EQ(consoles.size(), 1u) << describe(every_process(), launcher);
  // The terminal that stays in the foreground, started directly.
  ASSERT_FALSE(consoles.front().argv.empty());
  EXPECT_EQ(consoles.front().argv.front(), "xterm");
  const std::vector<std::string> tail = {"tail", "-n", "+1", "-F", "--", log};
  const auto& argv = consoles.front().argv;
  EXPECT_TRUE(std::search(argv.begin(), argv.end(), tail.begin(), tail.end()) != argv.end());
  // The terminal runs the tail that shows the log.
  EXPECT_TRUE(eventually([&] {
    const auto shown = children_of(consoles.front().pid);
    return std::any_of(shown.begin(), shown.end(), [&](const ProcessEntry& p) { return p.argv == tail; });
  }));

  // The page's close button ends the launcher, and the console with it.
  ASSERT_NO_FATAL_FAILURE(close_launcher());
  EXPECT_TRUE(ended(consoles.front().pid));
}

// The debug console draws the log's Cyrillic lines with letters, and a
// console of a launcher that was killed (no chance to end it) goes with it.
// Its picture is build/e2e/debug-console.png.
TEST_F(LauncherE2E, TheDebugConsoleShowsCyrillicAndGoesWhenTheLauncherIsKilled) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().settings !== null", true));
  const int launcher = launcher_->pid();
  {
    std::ofstream log(log_path(), std::ios::app);
    log << "[e2e] Журнал лаунчера: сборка «Выживание» установлена, ёжик съел щи\n";
  }
  EXPECT_EQ(json::to_compact(driver_->invoke("open_debug_terminal")), R"({"ok":true,"value":null})");
  std::vector<ProcessEntry> consoles;
  ASSERT_TRUE(eventually([&] {
    consoles.clear();
    for (auto& child : children_of(launcher)) {
      if (holds(child.argv, log_path().string())) consoles.push_back(std::move(child));
    }
    return !consoles.empty();
  })) << describe(every_process(), launcher);
  const int console = consoles.front().pid;
  std::vector<ProcessEntry> tails;
  ASSERT_TRUE(eventually([&] {
    // A child caught between its fork and its new program reads with no
    // arguments, so it is asked again.
    tails = children_of(console);
    return !tails.empty() && !tails.front().argv.empty() && tails.front().argv.front() == "tail";
  })) << describe(every_process(), launcher);
  // The console's own window: its X id from its title, raised above the
  // launcher's, once the tail has had time to draw the file.
  const std::string xid =
      shell_output("xdotool search --sync --onlyvisible --name 'Tessary Debug Console' | head -n 1", home_.path());
  ASSERT_FALSE(xid.empty()) << read_file(home_ / "shell-stderr.txt");
  shell_output("xdotool windowraise " + xid, home_.path());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  fs::create_directories(build_dir() / "e2e");
  EXPECT_TRUE(save_x_window_png(xid, build_dir() / "e2e" / "debug-console.png"));

  ASSERT_EQ(kill(launcher, SIGKILL), 0);
  const auto exit = launcher_->wait(kPatience);
  ASSERT_TRUE(exit.has_value());
  EXPECT_FALSE(exit->exited);
  EXPECT_TRUE(eventually([&] { return ended(console); })) << describe(every_process(), 1);
  EXPECT_TRUE(eventually([&] { return ended(tails.front().pid); }));
  driver_.reset();
  launcher_.reset();
}

// A web process that is killed (as a renderer crash ends it) takes the
// pages with it (the main window's and the hidden debug console's, which it
// draws both): they come back, loaded anew, and the main one answers. The third end
// within a minute shows a GTK message (build/e2e/web-process-ended.png); once
// it is closed the launcher ends with exit code 1.
TEST_F(LauncherE2E, AKilledWebProcessReloadsThePageAndTheThirdWithinAMinuteEndsTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().settings !== null", true));
  const int launcher = launcher_->pid();
  // The main window's page is made first, so its process is the oldest; a
  // page loaded again gets a process not seen before.
  std::set<int> seen;
  const auto main_web_process = [&] {
    int found = 0;
    eventually([&] {
      for (const ProcessEntry& process : web_processes_of(launcher)) {
        if (!seen.contains(process.pid) && (found == 0 || process.pid < found)) found = process.pid;
      }
      return found != 0;
    });
    for (const ProcessEntry& process : web_processes_of(launcher)) seen.insert(process.pid);
    return found;
  };
  const auto ends_logged = [&] {
    const std::string log = log_text();
    std::size_t count = 0;
    for (auto at = log.find("web process ended label=main"); at != std::string::npos;
         at = log.find("web process ended label=main", at + 1)) {
      ++count;
    }
    return count;
  };
  for (std::size_t kill_number = 1; kill_number <= 2; ++kill_number) {
    SCOPED_TRACE(kill_number);
    driver_->execute("window.__e2eBeforeTheKill = true");
    const int web = main_web_process();
    ASSERT_NE(web, 0) << describe(every_process(), launcher);
    ASSERT_EQ(kill(web, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return ends_logged() == kill_number; })) << log_text();
    EXPECT_TRUE(logged("; reloading the page"));
    // The page is a new one, and works: its settings came again and a
    // command answers. While it loads, the driver's calls may fail, and
    // WebKit ends the automation session of a page whose process ended: the
    // driver opens a new one on the same windows.
    EXPECT_TRUE(eventually([&] {
      try {
        if (!driver_->execute("return 1").is_number()) return false;
      } catch (const std::runtime_error& error) {
        if (std::string_view(error.what()).find("invalid session id") != std::string_view::npos) {
          driver_->open_session();
        }
        return false;
      }
      try {
        return driver_->execute(
                   "return window.__e2eBeforeTheKill === undefined && "
                   "window.__TESSARY_AUTOMATION__?.store.getState().settings != null") == json::Value(true);
      } catch (const std::runtime_error&) {
        return false;
      }
    })) << log_text();
    EXPECT_EQ(json::to_compact(driver_->invoke("get_app_version")), R"({"ok":true,"value":"0.2.0"})");
  }
  EXPECT_FALSE(launcher_->wait(std::chrono::milliseconds(0)).has_value());

  const std::vector<std::string> before = mapped_windows_of(launcher, home_.path());
  const int web = main_web_process();
  ASSERT_NE(web, 0) << describe(every_process(), launcher);
  ASSERT_EQ(kill(web, SIGKILL), 0);
  // The debug console's page went with it (one process draws both): the end
  // counts once, told of by the main window.
  EXPECT_TRUE(logged("web process ended label=main reason=crashed; 3 times within 60 s, quitting"));
  // The message is one more window of the launcher.
  std::string message;
  ASSERT_TRUE(eventually([&] {
    for (const std::string& id : mapped_windows_of(launcher, home_.path())) {
      if (std::find(before.begin(), before.end(), id) == before.end()) message = id;
    }
    return !message.empty();
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::create_directories(build_dir() / "e2e");
  EXPECT_TRUE(save_x_window_png(message, build_dir() / "e2e" / "web-process-ended.png"));
  EXPECT_FALSE(launcher_->wait(std::chrono::milliseconds(0)).has_value());
  // The player closes it.
  shell_output("xdotool windowfocus --sync " + message + " key Return", home_.path());
  const auto exit = launcher_->wait(kPatience);
  ASSERT_TRUE(exit.has_value()) << read_file(home_ / "shell-stderr.txt");
  EXPECT_TRUE(exit->exited);
  EXPECT_EQ(exit->code, 1);
  driver_.reset();
  launcher_.reset();
}

TEST_F(LauncherE2E, OpensItsAutomationPortOnlyWhenStartedForAutomation) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  EXPECT_TRUE(listens_on_loopback(inspector_port_));
}

// Without TESSARY_AUTOMATION=1 in the environment it was started with, the
// launcher opens none of WebKit's inspector ports, whatever asks for them:
// neither its environment nor a `.env` file in its folder.
TEST_F(LauncherE2E, OpensNoInspectorPortWithoutAutomation) {
  const int inspector = free_loopback_port();
  const int http_inspector = free_loopback_port();
  write_file(home_ / ".env",
             "TESSARY_AUTOMATION=1\nWEBKIT_INSPECTOR_HTTP_SERVER=" + loopback_address(http_inspector) + "\n");
  // Unset, so that the file's values would apply.
  ScopedEnv unset;
  unset.unset("TESSARY_AUTOMATION").unset("WEBKIT_INSPECTOR_HTTP_SERVER");
  ASSERT_NO_FATAL_FAILURE(start_launcher({{"WEBKIT_INSPECTOR_SERVER", loopback_address(inspector)}}));
  EXPECT_FALSE(listens_on_loopback(inspector));
  EXPECT_FALSE(listens_on_loopback(http_inspector));
  EXPECT_FALSE(launcher_->wait(std::chrono::milliseconds(0)).has_value());
}

// The hidden debug-console window, with its web view and its page, is made
// only once the main window has painted its first screen (as its page says):
// in launcher.log that line stands between the two windows' lines.
TEST_F(LauncherE2E, MakesTheDebugConsoleWindowAfterTheMainWindowsFirstScreen) {
  ASSERT_NO_FATAL_FAILURE(start_launcher({}));
  std::string log;
  ASSERT_TRUE(eventually([&] {
    log = log_text();
    return log.find("window created label=debug-console") != std::string::npos;
  })) << log;
  const auto main_window = log.find("window created label=main");
  const auto painted = log.find("[launcher.host] first screen painted label=main");
  const auto console = log.find("window created label=debug-console");
  ASSERT_NE(main_window, std::string::npos) << log;
  ASSERT_NE(painted, std::string::npos) << log;
  EXPECT_LT(main_window, painted) << log;
  EXPECT_LT(painted, console) << log;
}

// From the real window, each assembly of the sample network plays the sample
// game to its end: survival (a current description), creative (a loader
// child without a client jar of its own, of a vanilla-style parent whose
// library it upgrades), classic (an old description with only
// "minecraftArguments", its natives only as classifiers) and frontier (a
// loader installer's child whose id holds no game version, listed with
// nothing but its parent's description). The game's own lines in
// launcher.log tell what it was started with.
TEST_F(LauncherE2E, PlaysEachSampleAssemblyToTheRunningGame) {
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_TRUE(shows("return document.querySelector('.window-body-full > .auth-reference-shell') !== null", true));
  on_store("store.getState().login({ login: 'demo', password: 'demo-password', remember: true }).catch(() => {})");
  ASSERT_TRUE(shows("return document.querySelector('.window-body-full > .home-reference-shell') !== null", true));

  const json::Value games =
      driver_->execute("return window.__TESSARY_AUTOMATION__.store.getState().settings.gameDirectory");
  ASSERT_TRUE(games.is_string()) << json::to_compact(games);
  const fs::path assemblies = fs::path(*games.string_if()) / "game_data/assembly";
  const auto data = [&](std::string_view name, std::string_view rest) {
    return assemblies / tessary::core::sanitize_profile_dir_name(name) / rest;
  };
  struct Played {
    std::string server;
    std::string version;
    std::vector<std::string> lines;
  };
  const std::vector<Played> plays = {
      {"survival",
       "fabric-loader-0.15.11-1.20.1",
       {"[minecraft.stdout] sample game log4j.configurationFile: " +
        data("Tessary Survival", "assets/log_configs/client-1.12.xml").string()}},
      {"creative",
       "forge-1.12.2-14.23.5.2860",
       {"[minecraft.stdout] sample game classpath: " +
            data("Tessary Creative",
                 "libraries/net/tessary/devnet/sample-natives/1.0/"
                 "sample-natives-1.0-natives-linux.jar")
                .string() +
            ":" + data("Tessary Creative", "libraries/net/tessary/devnet/sample-lib/2.0/sample-lib-2.0.jar").string() +
            ":" + data("Tessary Creative", "versions/1.12.2/1.12.2.jar").string(),
        "[minecraft.stdout] sample game log4j.configurationFile: " +
            data("Tessary Creative", "assets/log_configs/client-1.12.xml").string()}},
      {"classic",
       "1.8.9",
       {"[minecraft.stdout] sample game classpath: " + data("Tessary Classic", "versions/1.8.9/client.jar").string(),
        "[minecraft.stdout] sample game natives: libtessary-sample.so",
        "[minecraft.stdout] sample game log4j.configurationFile: " +
            data("Tessary Classic", "assets/log_configs/client-1.12.xml").string()}},
      {"frontier",
       "neoforge-21.1.77",
       {"[minecraft.stdout] sample game classpath: " +
            data("Tessary Frontier",
                 "libraries/net/tessary/devnet/sample-natives/1.0/"
                 "sample-natives-1.0-natives-linux.jar")
                .string() +
            ":" + data("Tessary Frontier", "libraries/net/tessary/devnet/sample-lib/2.0/sample-lib-2.0.jar").string() +
            ":" + data("Tessary Frontier", "versions/neoforge-21.1.77/neoforge-21.1.77.jar").string(),
        "[minecraft.stdout] sample game ignoreList: sample-lib-,neoforge-21.1.77.jar",
        "[minecraft.stdout] sample game natives: libtessary-sample.so"}},
  };
  for (const Played& play : plays) {
    SCOPED_TRACE(play.server);
    // The debug lines keep the newest 80 of the page's and the launcher's, so
    // each launch is read from lines of its own.
    on_store(
        "store.setState({ debugLines: [] });"
        "const state = store.getState();"
        "state.selectProfile(state.assemblies.find((a) => a.serverName === arguments[0]));"
        "state.launchSelectedProfile().catch(() => {})",
        json::Array{play.server});
    ASSERT_TRUE(
        shows("return window.__TESSARY_AUTOMATION__.store.getState().debugLines"
              ".filter((l) => l.endsWith('[launch] minecraft process started') || l.includes('[launch] error'))"
              ".length",
              json::Value(std::uint64_t{1})))
        << log_text();
    EXPECT_TRUE(
        shows("return window.__TESSARY_AUTOMATION__.store.getState().debugLines"
              ".filter((l) => l.includes('[launch] error')).length",
              json::Value(std::uint64_t{0})))
        << log_text();
    const std::string playing = "[minecraft.stdout] Tessary sample game: playing as demo, version " + play.version;
    EXPECT_TRUE(eventually([&] { return log_text().find(playing + "\n") != std::string::npos; })) << log_text();
    for (const std::string& line : play.lines) {
      EXPECT_TRUE(eventually([&] { return log_text().find(line + "\n") != std::string::npos; })) << line << "\n"
                                                                                                 << log_text();
    }
    EXPECT_TRUE(shows("return window.__TESSARY_AUTOMATION__.store.getState().isLaunching", false));
  }
  EXPECT_EQ(log_text().find("sample-lib-1.0.jar:"), std::string::npos);
  EXPECT_TRUE(eventually([&] {
    const std::string log = log_text();
    std::size_t count = 0;
    for (std::size_t at = log.find("minecraft process finished status=exit code: 0 username=demo");
         at != std::string::npos; at = log.find("minecraft process finished status=exit code: 0", at + 1)) {
      ++count;
    }
    return count == plays.size();
  })) << log_text();
}

}  // namespace
