#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/page_assets.h"

namespace halbor::host {

// How one window looks when it is created; sizes are logical pixels.
struct WindowSettings {
  std::string label;
  std::string title;
  // Address under the page scheme: a page file ("index.html") or a path with a query.
  std::string url = "index.html";
  int width = 800;
  int height = 600;
  bool decorations = true;
  bool centered = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focused = true;
  bool visible = true;
  bool maximized = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
};

// Who the application is and what it opens at start.
struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string development_address;
  std::string page_folder;
  std::vector<std::string> bundle_icons;
  std::optional<std::string> content_security_policy;
};

// Which framework operations the windows whose labels match `windows` may call. A pattern
// ending in "*" matches every label that begins with the rest; any other pattern matches
// exactly. Operations are named "plugin|operation" ("window|minimize").
struct WindowCapability {
  std::vector<std::string> windows;
  std::vector<std::string> operations;
};

// The RGBA pixels of the icon given to every window that has none of its own.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct PackageInfo {
  std::string name;
  std::string version;
};

// Everything the framework needs to build the application, built once before it starts.
struct AppContext {
  AppConfiguration config;
  EmbeddedAssetTable assets;
  WindowCapability capability;
  // URL patterns the opener may open ("https://*"); a trailing "*" matches any rest.
  std::vector<std::string> opener_scope;
  WindowIcon default_icon;
  PackageInfo package;
};

// True when `label` matches `pattern` as WindowCapability describes.
bool label_matches(std::string_view pattern, std::string_view label);

// True when the window `label` may call `operation` under `capability`.
bool operation_allowed(const WindowCapability& capability, std::string_view label,
                       std::string_view operation);

// True when `url` matches one of the opener's patterns.
bool url_in_scope(const std::vector<std::string>& scope, std::string_view url);

}  // namespace halbor::host
