// The workbench with the host benchmarks' probes attached (bench/host):
//
//   halbor-studio-probes [--automation] [--paint-probe=page|empty]
//
// Every window gets a bare echo through the web view's own message channel (`halborEcho`),
// the peer that page calls are measured against. With --paint-probe the first window
// reports its first painted frame on standard output ("first-paint") and the program ends;
// "empty" loads an empty page in the same window in place of the workbench's.

#include <cstdio>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/run_workbench.h"
#include "platform/io.h"

namespace {

enum class PaintProbe { None, Page, EmptyPage };

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                 gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

// Two frames after the page shows content, the first one has been painted.
constexpr std::string_view kPaintProbeScript = R"js((() => {
  const empty = @EMPTY@;
  const post = () => requestAnimationFrame(() => requestAnimationFrame(() =>
    window.webkit.messageHandlers.halborProbe.postMessage("painted")));
  const ready = () => empty || (document.getElementById("root")?.childElementCount ?? 0) > 0;
  const check = () => (ready() ? post() : requestAnimationFrame(check));
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", check);
  } else {
    check();
  }
})();)js";

void on_first_paint(WebKitUserContentManager*, JSCValue*, gpointer) {
  std::fputs("first-paint\n", stdout);
  std::fflush(stdout);
  gtk_main_quit();
}

bool prepare_view(WebKitWebView* view, PaintProbe probe) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "halborEcho",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::halborEcho", G_CALLBACK(on_echo),
                   nullptr);
  if (probe == PaintProbe::None) return false;
  std::string source(kPaintProbeScript);
  source.replace(source.find("@EMPTY@"), 7, probe == PaintProbe::EmptyPage ? "true" : "false");
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(manager, "halborProbe");
  g_signal_connect(manager, "script-message-received::halborProbe", G_CALLBACK(on_first_paint),
                   nullptr);
  if (probe != PaintProbe::EmptyPage) return false;
  webkit_web_view_load_html(view, "<!doctype html><html><body></body></html>",
                            "halbor://localhost/");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  halbor::platform::ignore_broken_pipe_signal();
  halbor::app::WorkbenchOptions options;
  PaintProbe probe = PaintProbe::None;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--paint-probe=page") {
      probe = PaintProbe::Page;
    } else if (arg == "--paint-probe=empty") {
      probe = PaintProbe::EmptyPage;
    } else {
      std::fprintf(stderr, "halbor-studio-probes: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  options.prepare_view = [probe](WebKitWebView* view) { return prepare_view(view, probe); };
  return halbor::app::run_workbench(options);
}
