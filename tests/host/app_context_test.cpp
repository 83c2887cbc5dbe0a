/*
 * Tests the app context built from the embedded page files: the single main window's settings and
 * identity, that the served index page names only stored assets, which window labels get which
 * framework operations, and which URL schemes the opener accepts.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include "app/page_files.h"

namespace halbor::host {
namespace {

const AppContext& context() {
  // Built once on first use and shared by every test here.
  static const AppContext built = app::build_app_context(app::embedded_page_files());
  return built;
}

TEST(AppContext, OpensTheFramelessMainWindowOnThePage) {
  ASSERT_EQ(context().config.windows.size(), 1u);
  const WindowSettings& main = context().config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "halbor-studio");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.centered);
  EXPECT_TRUE(main.resizable);
  EXPECT_EQ(context().config.identifier, "com.halbor.studio");
  // RGBA takes four bytes a pixel, so the default icon holds 1024 pixels.
  EXPECT_EQ(context().default_icon.rgba.size(), 4096u);
}

TEST(AppContext, StoresTheBuiltPageWithItsScriptAndStyleSheet) {
  auto page = serve_embedded_asset(context().assets, "/");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(page->bytes.find("<div id=\"root\"></div>"), std::string::npos);
  // Every asset the page names is stored; lazily loaded chunks need not be named by it.
  bool script = false;
  bool style = false;
  for (std::size_t at = page->bytes.find("/assets/"); at != std::string::npos;
       at = page->bytes.find("/assets/", at + 1)) {
    // A key runs from "/assets/" to the next double quote, so only asset paths in double-quoted
    // attributes are found.
    const std::string key = page->bytes.substr(at, page->bytes.find('"', at) - at);
    script = script || key.ends_with(".js");
    style = style || key.ends_with(".css");
    bool stored = false;
    for (const EmbeddedAsset& entry : context().assets.entries) stored = stored || entry.key == key;
    EXPECT_TRUE(stored) << key;
  }
  EXPECT_TRUE(script);
  EXPECT_TRUE(style);
}

TEST(AppContext, GivesTheFrameworkOperationsOnlyToMainAndStudioWindows) {
  const struct {
    std::string_view label;
    std::string_view operation;
    bool allowed;
  } kCases[] = {
      {"main", "window|minimize", true},
      {"main", "dialog|confirm", true},
      {"studio-1718000000000", "window|start_dragging", true},
      {"studio-1718000000000", "webview|create_webview_window", true},
      {"studio-", "event|listen", true},
      {"tools", "window|minimize", false},
      {"tools", "event|listen", false},
      {"studio", "window|minimize", false},
      {"main2", "window|minimize", false},
      {"Main", "window|minimize", false},
      {"main", "window|set_title", false},
      {"main", "fs|read_file", false},
      {"main", "shell|execute", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(operation_allowed(context().capability, c.label, c.operation), c.allowed)
        << c.label << " " << c.operation;
  }
}

TEST(AppContext, OpensOnlyMailTelephoneAndWebAddresses) {
  const std::pair<std::string_view, bool> kCases[] = {
      {"https://flutter.dev/", true},
      {"http://localhost:8080/", true},
      {"mailto:someone@example.com", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:flutter.dev", false},
      {"ftp://example.com/", false},
      {"", false},
  };
  for (const auto& [url, allowed] : kCases) {
    EXPECT_EQ(url_in_scope(context().opener_scope, url), allowed) << url;
  }
}

}  // namespace
}  // namespace halbor::host
