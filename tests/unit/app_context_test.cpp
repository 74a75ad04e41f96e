/*
 * Checks what build_app_context puts together from an asset table: versions, window definitions,
 * the permission gate and the window icon. The tests take a fresh context from built_context, so
 * they share no state and need no order. The expected values are spelled out here, so a change to
 * the built-in configuration or icon has to be made here as well.
 */
#include "host/app_context.hpp"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

host::AppContext built_context() {
  host::EmbeddedAssetTable assets;
  assets.assets.emplace("/index.html", "stream");
  auto context = host::build_app_context(std::move(assets));
  // EXPECT, since gtest's ASSERT macros return without a value and do not compile in a function
  // that returns one.
  EXPECT_TRUE(context) << context.error().chain();
  return std::move(*context);
}

// The version text the page is answered with, and its parse for the
// automation's browser version; the asset table handed in is the context's.
TEST(AppContext, VersionAndAssets) {
  const auto context = built_context();
  EXPECT_EQ(context.config.version, "0.2.0");
  EXPECT_EQ(context.package.version, (base::SemanticVersion{0, 2, 0, {}, {}}));
  ASSERT_EQ(context.assets.assets.size(), 1u);
  EXPECT_EQ(context.assets.assets.begin()->second, "stream");
}

TEST(AppContext, WindowsDifferFromTheDefaultsOnlyWhereConfigured) {
  const auto context = built_context();
  ASSERT_EQ(context.config.windows.size(), 2u);

  // Both expected windows start from the defaults and are compared whole, so a field left unset
  // here must still hold its default. The main window sets no label, for instance, so its label
  // has to be the default one.
  host::WindowDefinition main;
  main.center = true;
  main.width = 1080;
  main.height = 680;
  main.resizable = false;
  main.transparent = true;
  main.decorations = false;
  main.title = "Tessary Launcher";
  host::WindowDefinition debug_console;
  debug_console.label = "debug-console";
  debug_console.center = true;
  debug_console.width = 760;
  debug_console.height = 460;
  debug_console.visible = false;
  debug_console.title = "Tessary Debug Console";

  EXPECT_EQ(context.config.windows[0], main);
  EXPECT_EQ(context.config.windows[1], debug_console);
}

// The context's gate: the launcher's events and web links for the main
// window, nothing else; the application commands from both windows.
TEST(AppContext, TheGateGrantsTheMainWindowItsEventsAndLinksAndPassesApplicationCommands) {
  const auto context = built_context();
  const json::Value progress = json::Object{{"event", json::Value("launcher://progress")}};
  const json::Value link = json::Object{{"path", json::Value("https://tessary.net/")}};
  for (const char* window : {"main", "debug-console"}) {
    SCOPED_TRACE(window);
    const bool main = std::string_view(window) == "main";
    EXPECT_TRUE(context.acl.describes("plugin:event|listen"));
    EXPECT_EQ(context.acl.check({"plugin:event|listen", window, window, "tessary://localhost", &progress}).has_value(),
              main);
    EXPECT_EQ(context.acl.check({"plugin:shell|open", window, window, "tessary://localhost", &link}).has_value(), main);
    // The same command without its arguments is refused for the main window too: the grant depends
    // on the event that is named.
    EXPECT_FALSE(context.acl.check({"plugin:event|listen", window, window, "tessary://localhost"}));
    EXPECT_FALSE(context.acl.check({"plugin:window|show", window, window, "tessary://localhost"}));
    EXPECT_TRUE(context.acl.check({"get_app_version", window, window, "tessary://localhost"}));
  }
}

TEST(AppContext, DefaultWindowIcon) {
  const auto context = built_context();
  const auto& icon = context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Rows follow one another, four bytes to a pixel with alpha last: (16, 3) is byte (3 * 32 + 16)
  // * 4 + 3 = 451. The ASSERT on the size keeps these reads in range.
  auto alpha = [&](std::size_t x, std::size_t y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);     // transparent corner
  EXPECT_EQ(alpha(16, 3), 255);  // opaque inside
  EXPECT_GT(alpha(0, 16), 0);    // soft edge: partly covered
  EXPECT_LT(alpha(0, 16), 255);
}

}  // namespace
