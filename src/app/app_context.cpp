/*
 * Builds the host's application context for the studio around the page-file table the caller
 * passes in. It sets fixed configuration values, one main window, the page's content security
 * policy, the framework operations that windows may call, and the URL patterns the opener accepts.
 * main_window and window_capability each return a fresh value on every call, which
 * build_app_context copies into the context. The default icon comes from the generated page-files
 * source.
 */
#include "app/app_context.h"

#include "app/page_files.h"

namespace halbor::app {
namespace {

// Only the page's own files run, style and connect: no inline or evaluated script, no frames,
// no plug-in objects, no other origin. Styles may also be inline, because the code editor and
// the terminal write their style elements at run time.
constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "worker-src 'self'; font-src 'self'; connect-src 'self'; img-src 'self' data:; "
    "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// An 800 by 600 window labelled "main" that loads index.html. The label is one of the names listed
// in window_capability's windows, so the operations below cover this window.
host::WindowSettings main_window() {
  host::WindowSettings window;
  window.label = "main";
  window.title = "halbor-studio";
  window.url = "index.html";
  window.width = 800;
  window.height = 600;
  // There are no system decorations. window|start_dragging, window|minimize,
  // window|toggle_maximize and window|close are among the operations the page is permitted below.
  window.decorations = false;
  window.centered = false;
  return window;
}

// What the page's windows may call of the framework, and nothing else.
host::WindowCapability window_capability() {
  // The window labels this capability covers: the main window's label exactly, and a pattern for
  // labels beginning with studio-.
  host::WindowCapability capability;
  capability.windows = {"main", "studio-*"};
  // Each entry is a "plugin|command" string, grouped by plugin. A framework call the page starts
  // using needs its string added here.
  capability.operations = {
      // application
      "app|bundle_type", "app|identifier", "app|name", "app|version", "app|framework_version",
      "app|register_listener", "app|remove_listener", "app|supports_multiple_windows",
      // native dialogs
      "dialog|message", "dialog|confirm", "dialog|open", "dialog|save",
      // events
      "event|emit", "event|emit_to", "event|listen", "event|unlisten",
      // images
      "image|from_bytes", "image|from_path", "image|new", "image|rgba", "image|size",
      // menus
      "menu|append", "menu|create_default", "menu|get", "menu|insert", "menu|is_checked",
      "menu|is_enabled", "menu|items", "menu|new", "menu|popup", "menu|prepend", "menu|remove",
      "menu|remove_at", "menu|set_accelerator", "menu|set_as_app_menu",
      "menu|set_as_help_menu_for_nsapp", "menu|set_as_window_menu",
      "menu|set_as_windows_menu_for_nsapp", "menu|set_checked", "menu|set_enabled", "menu|set_icon",
      "menu|set_text", "menu|text",
      // opener
      "opener|open_url", "opener|reveal_item_in_dir",
      // path
      "path|basename", "path|dirname", "path|extname", "path|is_absolute", "path|join",
      "path|normalize", "path|resolve", "path|resolve_directory",
      // resources
      "resources|close",
      // tray
      "tray|get_by_id", "tray|new", "tray|remove_by_id", "tray|set_icon",
      "tray|set_icon_as_template", "tray|set_icon_with_as_template", "tray|set_menu",
      "tray|set_show_menu_on_left_click", "tray|set_temp_dir_path", "tray|set_title",
      "tray|set_tooltip", "tray|set_visible",
      // webviews
      "webview|create_webview_window", "webview|get_all_webviews",
      "webview|internal_toggle_devtools", "webview|webview_position", "webview|webview_size",
      // windows
      "window|activity_name", "window|available_monitors", "window|close", "window|current_monitor",
      "window|cursor_position", "window|get_all_windows", "window|inner_position",
      "window|inner_size", "window|internal_toggle_maximize", "window|is_always_on_top",
      "window|is_closable", "window|is_decorated", "window|is_enabled", "window|is_focused",
      "window|is_fullscreen", "window|is_maximizable", "window|is_maximized",
      "window|is_minimizable", "window|is_minimized", "window|is_resizable", "window|is_visible",
      "window|minimize", "window|monitor_from_point", "window|outer_position", "window|outer_size",
      "window|primary_monitor", "window|scale_factor", "window|scene_identifier",
      "window|start_dragging", "window|theme", "window|title", "window|toggle_maximize"};
  return capability;
}

}  // namespace

// page_files is taken by value and stored as is. Every other field is filled from constants or the
// helpers above.
host::AppContext build_app_context(host::EmbeddedAssetTable page_files) {
  host::AppContext context;
  context.config.product_name = "halbor-studio";
  context.config.version = "0.1.0";
  context.config.identifier = "com.halbor.studio";
  context.config.windows = {main_window()};
  context.config.development_address = "http://localhost:1420";
  context.config.page_folder = "../dist";
  // Icon paths for bundling, in several sizes and in platform formats.
  context.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                 "icons/icon.icns", "icons/icon.ico"};
  // The policy is a constexpr view, so it is copied into an owned string for the config.
  context.config.content_security_policy = std::string(kPagePolicy);
  context.assets = page_files;
  context.capability = window_capability();
  // Only mailto, tel, http and https targets match these patterns. A URL under any other scheme,
  // such as file:, matches none of them.
  context.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  // A 32 by 32 RGBA icon taken from the generated page-files table.
  context.default_icon = default_window_icon();
  // This repeats product_name and version from above, so a change to either one must be made in
  // both places.
  context.package = host::PackageInfo{"halbor-studio", "0.1.0"};
  return context;
}

}  // namespace halbor::app
