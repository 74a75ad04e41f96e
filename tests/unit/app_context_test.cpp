#include <gtest/gtest.h>

#include "host/app_context.hpp"
#include "model/json_writer.hpp"

using namespace tessary;

namespace {

host::AppContext built_context() {
  host::EmbeddedAssetTable assets;
  assets.global_script_hashes = {"'sha256-x'"};
  auto context = host::build_app_context(std::move(assets));
  EXPECT_TRUE(context) << context.error().chain();
  return std::move(*context);
}

TEST(AppContext, ProductAndPackage) {
  const auto context = built_context();
  EXPECT_EQ(context.config.product_name, "Tessary Launcher");
  EXPECT_EQ(context.config.version, "0.2.0");
  EXPECT_EQ(context.config.version, TESSARY_VERSION);
  EXPECT_EQ(context.config.identifier.size(), 22u);
  EXPECT_EQ(context.package.name, "Tessary Launcher");
  EXPECT_EQ(context.package.version, (base::SemanticVersion{0, 2, 0, {}, {}}));
  EXPECT_EQ(std::count(context.package.authors.begin(), context.package.authors.end(), ':'), 1);
  EXPECT_EQ(context.package.description, "");
  EXPECT_EQ(context.package.build_package_name, "tessaryapp");
  EXPECT_EQ(context.assets.global_script_hashes, std::vector<std::string>{"'sha256-x'"});
  EXPECT_EQ(host::CONTEXT_THREAD_STACK_BYTES, 8u * 1024 * 1024);
}

TEST(AppContext, WindowsDifferFromTheDefaultsOnlyWhereConfigured) {
  const auto context = built_context();
  ASSERT_EQ(context.config.windows.size(), 2u);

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

  const host::WindowDefinition defaults;
  EXPECT_EQ(defaults.label, "main");
  EXPECT_EQ(defaults.url, "index.html");
  EXPECT_EQ(defaults.width, 800u);
  EXPECT_EQ(defaults.height, 600u);
  EXPECT_TRUE(defaults.visible && defaults.decorations && defaults.resizable && defaults.focus && defaults.shadow);
  EXPECT_FALSE(defaults.zoom_hotkeys_enabled || defaults.transparent || defaults.fullscreen);

  EXPECT_EQ(context.config.windows[0], main);
  EXPECT_EQ(context.config.windows[1], debug_console);
}

TEST(AppContext, ServiceSettings) {
  const auto context = built_context();
  const auto& settings = context.config.service_settings;
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(json::to_compact(settings.at("shell")), R"({"open":true})");
  const auto& updater = settings.at("updater");
  EXPECT_EQ(json::to_compact(*updater.get("pubkey")), R"("")");
  EXPECT_EQ(json::to_compact(*updater.get("windows")), R"({"installMode":"passive"})");
  const auto* endpoints = updater.get("endpoints")->array_if();
  ASSERT_EQ(endpoints->size(), 1u);
  const auto& endpoint = *endpoints->front().string_if();
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/launcher/updates/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_EQ(updater.object_if()->size(), 3u);
}

TEST(AppContext, AclGrantsNothing) {
  const auto context = built_context();
  EXPECT_EQ(context.acl.manifests().size(), 13u);
  EXPECT_TRUE(context.acl.grants().allowed_commands.empty());
  EXPECT_TRUE(context.acl.grants().denied_commands.empty());
  EXPECT_FALSE(context.acl.grants().application_manifest);
}

TEST(AppContext, DefaultWindowIcon) {
  const auto context = built_context();
  const auto& icon = context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto alpha = [&](std::size_t x, std::size_t y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);     // transparent corner
  EXPECT_EQ(alpha(16, 3), 255);  // opaque inside
  EXPECT_GT(alpha(0, 16), 0);    // soft edge: partly covered
  EXPECT_LT(alpha(0, 16), 255);
}

}  // namespace
