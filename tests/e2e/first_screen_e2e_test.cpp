// The launcher's first screen as the X display shows it, read by the start
// benchmark's probe (build/tessary-screen-probe: a few small XGetImage reads
// every 20 ms while it starts the launcher): from the window's first colours
// on, the splash's text or the sign-in button is on the screen until the
// button is drawn, with no proxy and behind a proxy that takes every
// connection and never answers. The areas the probe reads are the
// benchmark's (scripts/bench-start), checked here against the page itself.
// The probe's pictures of the window go to build/e2e/.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "launcher_fixture.hpp"
#include "model/json_writer.hpp"
#include "support/child_process.hpp"
#include "support/test_paths.hpp"
#include "x_screenshot.hpp"

using namespace tessary;
using namespace tessary::testing;
namespace fs = std::filesystem;

namespace {

// An area the benchmark reads, in the window: "X,Y,W,H" from its line `name=...`.
struct Area {
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
};

Area bench_area(const std::string& name) {
  const std::string script = read_file(test_data_dir() / ".." / ".." / "scripts" / "bench-start");
  std::smatch found;
  Area area;
  if (!std::regex_search(script, found, std::regex("\n" + name + R"(=(\d+),(\d+),(\d+),(\d+)\n)"))) return area;
  area.text = found[1].str() + "," + found[2].str() + "," + found[3].str() + "," + found[4].str();
  area.x = std::stoi(found[1].str());
  area.y = std::stoi(found[2].str());
  area.width = std::stoi(found[3].str());
  area.height = std::stoi(found[4].str());
  return area;
}

// Whether the area lies inside the page's rectangle {left, top, right, bottom}.
bool inside(const Area& area, const json::Value& rect) {
  const auto side = [&](const char* name) { return rect.get(name)->as_f64().value_or(-1); };
  return area.x >= side("left") && area.y >= side("top") && area.x + area.width <= side("right") &&
         area.y + area.height <= side("bottom");
}

bool apart(const Area& area, const json::Value& rect) {
  const auto side = [&](const char* name) { return rect.get(name)->as_f64().value_or(-1); };
  return area.x + area.width <= side("left") || area.x >= side("right") || area.y + area.height <= side("top") ||
         area.y >= side("bottom");
}

// The page's rectangle of the element's box, or of its text when `text`.
constexpr std::string_view kRect =
    "const element = document.querySelector(arguments[0]);"
    "if (element === null) return null;"
    "let box = element.getBoundingClientRect();"
    "if (arguments[1]) { const range = document.createRange(); range.selectNodeContents(element);"
    "box = range.getBoundingClientRect(); }"
    "return { left: box.left, top: box.top, right: box.right, bottom: box.bottom }";

struct FirstScreenCase {
  const char* name;
  bool silent_proxy;
};

class FirstScreen : public LauncherE2E, public ::testing::WithParamInterface<FirstScreenCase> {};

TEST_P(FirstScreen, TheSplashOrTheSignInIsOnTheDisplayFromTheFirstColours) {
  const auto& c = GetParam();
  const Area text = bench_area("splash_text");
  const Area button = bench_area("sign_in_button");
  ASSERT_FALSE(text.text.empty());
  ASSERT_FALSE(button.text.empty());
  // As the benchmark starts it: no proxy, or the probe's silent one for
  // every address, loopback's included.
  std::map<std::string, std::string> env = launcher_env({});
  for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) env.erase(name);
  const fs::path pictures = home_ / "pictures";
  fs::create_directories(pictures);
  std::vector<std::string> args = {"--text", text.text, "--button", button.text,   "--until",
                                   "button", "--limit", "120",      "--snapshots", pictures.string()};
  if (c.silent_proxy) args.push_back("--silent-proxy");
  args.push_back("--");
  args.push_back((build_dir() / "tessary-launcher").string());
  PipedChild probe(build_dir() / "tessary-screen-probe", args, env, home_ / "probe-stderr.txt", home_.path());

  std::map<std::string, long long> seen;
  std::string lines;
  while (auto line = probe.read_line(std::chrono::seconds(150))) {
    lines += *line + "\n";
    const auto space = line->find(' ');
    if (space == std::string::npos) continue;
    seen[line->substr(0, space)] = std::stoll(line->substr(space + 1));
    if (line->starts_with("button ") || line->starts_with("timeout ") || line->starts_with("ended ")) break;
  }
  const auto exit = probe.wait(kPatience);
  ASSERT_TRUE(exit.has_value()) << lines;
  EXPECT_TRUE(seen.contains("colours")) << lines << read_file(home_ / "probe-stderr.txt");
  ASSERT_TRUE(seen.contains("button")) << lines << read_file(home_ / "probe-stderr.txt");
  // Never a screen without the splash's text or the sign-in on it.
  EXPECT_EQ(seen["uncovered"], 0) << lines;
  EXPECT_LE(seen["colours"], seen["button"]) << lines;
  if (seen.contains("text")) {
    EXPECT_LE(seen["text"], seen["button"]) << lines;
  }

  fs::create_directories(build_dir() / "e2e");
  for (const char* event : {"colours", "button"}) {
    EXPECT_TRUE(save_ppm_as_png(pictures / (std::string(event) + ".ppm"),
                                build_dir() / "e2e" / fmt::format("first-screen-{}-{}.png", c.name, event)))
        << event;
  }
}

INSTANTIATE_TEST_SUITE_P(Proxies, FirstScreen,
                         ::testing::Values(FirstScreenCase{"no-proxy", false}, FirstScreenCase{"silent-proxy", true}),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The areas the probe reads are where the page draws them: the text area
// within the splash's line of text, the button area within the sign-in
// button and clear of its label.
TEST_F(LauncherE2E, TheBenchmarksAreasAreTheSplashsTextAndTheSignInButton) {
  const Area text = bench_area("splash_text");
  const Area button = bench_area("sign_in_button");
  ASSERT_NO_FATAL_FAILURE(start_session());
  ASSERT_TRUE(shows("return document.querySelector('.auth-dialog-submit') !== null", true));
  wait_for_animations();
  const json::Value submit = driver_->execute(kRect, json::Array{".auth-dialog-submit", false});
  const json::Value label = driver_->execute(kRect, json::Array{".auth-dialog-submit", true});
  EXPECT_TRUE(inside(button, submit)) << json::to_compact(submit);
  EXPECT_TRUE(apart(button, label)) << json::to_compact(label);

  on_store("store.setState({ isBooting: true })");
  ASSERT_TRUE(shows("return document.querySelector('.splash')?.textContent ?? null", "Запуск лаунчера Tessary..."));
  wait_for_animations();
  const json::Value line = driver_->execute(kRect, json::Array{".splash", true});
  EXPECT_TRUE(inside(text, line)) << json::to_compact(line);
}

}  // namespace
