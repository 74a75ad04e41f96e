#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/semantic_version.hpp"
#include "host/acl.hpp"
#include "host/embedded_assets.hpp"
#include "host/window_icon.hpp"

namespace tessary::host {

// Start-up builds the application context on a thread of this stack size.
inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8388608;

// One window the host creates at start. The member defaults are what a window
// gets when its definition says nothing; sizes are logical pixels.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  bool center = false;
  std::uint32_t width = 800;
  std::uint32_t height = 600;
  bool resizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool javascript_disabled = false;

  friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  // Reverse-domain name; the web views keep their data in a folder of this name.
  std::string identifier;
  // "main" first, then "debug-console"; each loads the entry page from the
  // root of the app origin.
  std::vector<WindowDefinition> windows;
};

struct PackageIdentity {
  // The configuration's version, parsed.
  base::SemanticVersion version;
};

// Everything the host needs to run the application, built once at start-up.
struct AppContext {
  ApplicationConfig config;
  PackageIdentity package;
  RgbaImage default_window_icon;
  AclAuthority acl;
  EmbeddedAssetTable assets;
};

// Builds the context around the page's asset table. Fails only when the
// configured version is not a semantic version.
Result<AppContext> build_app_context(EmbeddedAssetTable assets);

}  // namespace tessary::host
