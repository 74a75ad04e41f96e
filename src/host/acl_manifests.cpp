/*
 * Expands a table of command names into the permission manifests that AclAuthority is built with.
 * acl_manifests walks the table from manifest_sources and has build_manifest turn each entry into
 * an allow and a deny permission per command, plus a default set. The manifests say which host
 * operations exist and grant none of them: a request still needs a matching grant. In return, a
 * grant for a command that is absent from the table has no effect, because AclAuthority::check
 * refuses operations that no manifest describes.
 */
#include <string_view>
#include <utility>
#include <vector>

#include "host/acl.hpp"

namespace tessary::host {

namespace {

using Names = std::vector<std::string_view>;

// One manifest: its commands and the members of its default set. In "core" the
// default set names the default sets of the core modules; elsewhere each member
// is the allow permission of a command.
struct ManifestSource {
  // Becomes the manifest's key in the finished map. AclAuthority::describes looks a module up by
  // its bare name first and then with "core:" in front, so "plugin:window|show" ends at
  // "core:window".
  std::string_view name;
  // Spelled with underscores, exactly as a request carries them, because describes compares the
  // requested command with this spelling.
  Names commands;
  // Outside "core", a name given here must stand in `commands` too, since build_manifest creates
  // permissions from that list alone.
  Names defaults;
};

// The views refer to string literals, which last for the whole run, so the returned vector may
// outlive this call. A command added to an entry can be described from then on, but a page can use
// it only once app_grants allows it.
std::vector<ManifestSource> manifest_sources() {
  // The "core" entry has no commands, so its manifest gets no permissions and describes no
  // operation. A core module added to the table needs its own "<name>:default" there as well to be
  // part of the core default set.
  return {
      {"core",
       {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier",
        "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "toolkit_version", "version"},
       {"version", "name", "toolkit_version", "identifier", "bundle_type", "register_listener", "remove_listener"}},
      {"core:event", {"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"},
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"core:resources", {"close"}, {"close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
        "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_position", "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window",
       {"available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
        "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "internal_toggle_maximize"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}, {"ask", "confirm", "message", "save", "open"}},
      {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"}},
      {"updater",
       {"check", "download", "download_and_install", "install"},
       {"check", "download", "install", "download_and_install"}},
  };
}

// "allow-" or "deny-" followed by the command with "_" written as "-".
std::string permission_identifier(std::string_view prefix, std::string_view command) {
  // Must spell identifiers the way allow_permission_of does in the authority's code, or describes
  // would look for keys that are not in the map. For example, "allow-" and "start_dragging" give
  // "allow-start-dragging".
  std::string identifier(prefix);
  for (const char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

AclManifest build_manifest(const ManifestSource& source) {
  AclManifest manifest;
  // The name is the same in every manifest, and the set's description stays empty.
  manifest.default_set.identifier = "default";
  for (const auto command : source.commands) {
    const std::string name(command);
    const auto allow = permission_identifier("allow-", command);
    const auto deny = permission_identifier("deny-", command);
    // The braces fill identifier, allowed commands and denied commands in that order, so the allow
    // permission names its command in the second field and the deny permission in the third.
    // emplace keeps the first entry under a key: two commands that differ only in "_" and "-"
    // would share one permission, which lists just the first.
    manifest.permissions.emplace(allow, AclPermission{allow, {name}, {}});
    // describes looks up allow permissions only. What refuses a request at run time is a match in
    // the grants' denied commands, not this entry.
    manifest.permissions.emplace(deny, AclPermission{deny, {}, {name}});
  }
  const bool core = source.name == "core";
  for (const auto member : source.defaults) {
    // In "core" a member such as "core:path:default" refers to another manifest's set and is
    // copied as it stands; in "core:window" the member "is_visible" becomes "allow-is-visible".
    // Members keep the table's order, unlike the permissions, which the map sorts.
    manifest.default_set.members.push_back(core ? std::string(member) : permission_identifier("allow-", member));
  }
  return manifest;
}

}  // namespace

// Builds the whole map anew on each call, so the caller owns the result and can move it into
// AclAuthority.
std::map<std::string, AclManifest> acl_manifests() {
  std::map<std::string, AclManifest> manifests;
  for (const auto& source : manifest_sources()) {
    // Names must be unique in the table, because emplace would ignore a second entry of the same
    // name. The order of entries does not matter, as the map sorts by name.
    manifests.emplace(std::string(source.name), build_manifest(source));
  }
  return manifests;
}

}  // namespace tessary::host
