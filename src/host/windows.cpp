/*
 * Creates the host's GTK windows, each holding one WebKit view, and connects the view's signals to
 * the Host. Views may stay only on the page origin. A view reports its first committed or failed
 * load to the window that opened it, passes message calls to the Host, and is reloaded when its
 * web process dies unasked. Each toplevel owns a heap ResizeNotice that reports size changes and,
 * on destroy, removes the window's record. Removing the last record quits the host.
 */
#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "host/host.h"

namespace halbor::host {
namespace {

bool is_kept_address(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  // The origin must be followed by "/" or nothing, so an address that only starts with the
  // origin's text, such as the origin followed by "x", is refused.
  if (text == "about:blank" || text == "about:srcdoc") return true;
  return text.starts_with(kPageOrigin) &&
         (text.size() == kPageOrigin.size() || text[kPageOrigin.size()] == '/');
}

// Navigation away from the page scheme is refused; links to the web go through the opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Requests for a new window are refused outright. Anything else that is not a navigation returns
  // FALSE below and keeps WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_kept_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Returning null means no view is made for a page's request to open a new one.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_view_close(WebKitWebView* view, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Destroying the toplevel runs on_destroy, which removes the window's record.
  if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* host = static_cast<Host*>(data);
  if (Window* window = host->window_for_view(WEBKIT_WEB_VIEW(widget))) {
    // Stores the latest press with screen coordinates and event time. Returning FALSE still lets
    // the page receive the click.
    window->last_press = Window::Press{true, event->button, static_cast<gint>(event->x_root),
                                       static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Only a committed load means a new document replaced the old one.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* host = static_cast<Host*>(data);
  Window* window = host->window_for_view(view);
  if (window == nullptr) return;
  // A new document has no listeners yet.
  host->forget_page(*window);
  // The reported flag is shared with on_load_failed, so the opener gets at most one of the created
  // or failed notices, and reloads after the first commit stay silent.
  if (!window->reported) {
    window->reported = true;
    if (Window* opener = host->window_by_label(window->opener_label)) {
      host->notify(*opener, "halbor://window-created", core::Json{{"label", window->label}});
    }
  }
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                        gpointer data) {
  auto* host = static_cast<Host*>(data);
  Window* window = host->window_for_view(view);
  // A failure after the first commit, or on a window without a record, is left to WebKit's default
  // handling.
  if (window == nullptr || window->reported) return FALSE;
  window->reported = true;
  if (Window* opener = host->window_by_label(window->opener_label)) {
    host->notify(*opener, "halbor://window-create-failed",
                 core::Json{{"label", window->label},
                            {"error", fmt::format("{}: {}", uri ? uri : "", error->message)}});
  }
  return FALSE;
}

// A page call through the window's message channel.
gboolean on_ipc_message(WebKitUserContentManager* manager, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer host) {
  static_cast<Host*>(host)->handle_message_call(manager, value, reply);
  // Returning TRUE keeps the reply with the Host, which answers it.
  return TRUE;
}

// The page's web process ended without our asking (a crash, the system's memory limit, a
// kill): the window stops getting events, and gets its page back.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // A termination requested through the API, such as the one forget_window makes for the last
  // window, does not trigger a reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* host = static_cast<Host*>(data);
  if (Window* window = host->window_for_view(view)) {
    host->recover_page(*window, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  }
}

// Allocated once per toplevel in create_window and freed only in on_destroy.
struct ResizeNotice {
  Host* host;
  Window* window;
};

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* notice = static_cast<ResizeNotice*>(data);
  Window& window = *notice->window;
  // Notifies only on a real change of size; the last sent size is kept on the window.
  if (allocation->width == window.width && allocation->height == window.height) return;
  window.width = allocation->width;
  window.height = allocation->height;
  notice->host->notify(window, "halbor://resized",
                       core::Json{{"width", window.width}, {"height", window.height}});
}

void on_destroy(GtkWidget* toplevel, gpointer data) {
  auto* notice = static_cast<ResizeNotice*>(data);
  // Nothing may reach the window's record once it is gone.
  g_signal_handlers_disconnect_by_data(toplevel, notice);
  notice->host->forget_window(notice->window);
  delete notice;
}

}  // namespace

Window* Host::window_for_view(WebKitWebView* view) {
  // Linear search, because the map is keyed by label, not by view.
  for (auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

Window* Host::window_by_label(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

void Host::forget_window(Window* window) {
  forget_page(*window);
  // With the last window the studio ends, and the page goes with it even when it no longer
  // answers: a web process that does not take the close would outlive the studio. (Ending it
  // while other windows live would read as a crash to an automation session.)
  if (windows_.size() == 1 || ending_) webkit_web_view_terminate_web_process(window->view);
  windows_.erase(window->label);
  // Quitting follows the removal of the last record.
  if (windows_.empty()) quit();
}

void Host::recover_page(Window& window, bool out_of_memory) {
  // While the host is ending, a dying page is not reloaded.
  if (ending_) return;
  // Nothing more goes to the dead page: a terminal it was behind on goes on.
  forget_page(window);
  const auto now = std::chrono::steady_clock::now();
  // A page that dies again right after its reload would only die over and over.
  const bool again = window.recovered && now - *window.recovered < kRecoveryInterval;
  window.recovered = now;
  std::fprintf(
      stderr, "halbor: the page of window %s stopped%s; %s\n", window.label.c_str(),
      out_of_memory ? " (out of memory)" : "",
      again ? "it stopped again right after its reload, so it stays closed" : "reloading it");
  MessageDialog box;
  box.title = std::string(kPageStoppedTitle);
  box.kind = "error";
  if (again) {
    box.message =
        "The page of this window stopped again right after it was reloaded. Close this window "
        "and open the project in a new one.";
  } else {
    // The reload is issued only on the first death; in the again case, only the dialog appears.
    webkit_web_view_reload(window.view);
    box.message = out_of_memory ? "The page of this window ran out of memory and was reloaded. "
                                  "Edits that were not saved are lost."
                                : "The page of this window stopped unexpectedly and was "
                                  "reloaded. Edits that were not saved are lost.";
  }
  // The dialog's answer is ignored.
  show_message_dialog(window.window, box, core::Responder([](core::Answer) {}));
}

WebKitUserContentManager* Host::new_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // Each window gets its own content manager that shares the host's user scripts, with the
  // "halborIpc" reply handler registered in the default script world.
  for (WebKitUserScript* script : scripts_) webkit_user_content_manager_add_script(manager, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "halborIpc",
                                                                         nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::halborIpc",
                   G_CALLBACK(on_ipc_message), this);
  return manager;
}

std::expected<Window*, std::string> Host::create_window(const WindowSettings& settings,
                                                        std::string opener_label) {
  // Labels are unique because the map is keyed by label.
  if (windows_.contains(settings.label)) {
    return std::unexpected(
        fmt::format("a window with the label `{}` already exists", settings.label));
  }
  auto owned = std::make_unique<Window>();
  Window* window = owned.get();
  window->label = settings.label;
  window->opener_label = std::move(opener_label);

  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // On failure the owned Window is freed as it leaves scope, and no record is kept.
  if (toplevel == nullptr) return std::unexpected("failed to create a window");
  window->window = GTK_WINDOW(toplevel);
  gtk_window_set_title(window->window, settings.title.c_str());
  gtk_window_set_default_size(window->window, settings.width, settings.height);
  gtk_window_set_decorated(window->window, settings.decorations);
  gtk_window_set_resizable(window->window, settings.resizable);
  gtk_window_set_deletable(window->window, settings.closable);
  gtk_window_set_keep_above(window->window, settings.always_on_top);
  gtk_window_set_focus_on_map(window->window, settings.focused);
  if (settings.centered) gtk_window_set_position(window->window, GTK_WIN_POS_CENTER);
  if (default_icon_ != nullptr) gtk_window_set_icon(window->window, default_icon_);

  WebKitUserContentManager* manager = new_content_manager();
  window->content_manager = manager;
  GObject* view_object = static_cast<GObject*>(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", settings_,
                   "user-content-manager", manager, "is-controlled-by-automation",
                   static_cast<gboolean>(parts_.options.automation), nullptr));
  // The reference returned by new_content_manager is dropped here, so the manager lives as long as
  // the view that holds it.
  g_object_unref(manager);
  if (view_object == nullptr) {
    // No destroy handler is connected yet, so destroying the toplevel here does not touch the
    // unsaved record.
    gtk_widget_destroy(toplevel);
    return std::unexpected("failed to create a web view");
  }
  window->view = WEBKIT_WEB_VIEW(view_object);

  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(window->view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(window->view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window->view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
  // The notice is tied to the toplevel's signals and freed by on_destroy.
  auto* notice = new ResizeNotice{this, window};
  g_signal_connect(toplevel, "size-allocate", G_CALLBACK(on_size_allocate), notice);
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), notice);
  gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(window->view));

  // The record is stored before any load starts, so on_load_changed and on_load_failed can find
  // the window.
  windows_.emplace(window->label, std::move(owned));

  // The prepare_view hook may load the view itself; otherwise the URL is joined to the origin with
  // a single slash, so "/settings" and "settings" both give the origin plus "/settings".
  const bool loaded = parts_.options.prepare_view && parts_.options.prepare_view(window->view);
  if (!loaded) {
    std::string address = settings.url;
    if (address.starts_with('/')) address.erase(0, 1);
    webkit_web_view_load_uri(window->view, (std::string(kPageOrigin) + "/" + address).c_str());
  }
  if (settings.maximized) gtk_window_maximize(window->window);
  if (settings.fullscreen) gtk_window_fullscreen(window->window);
  // A window created invisible gets its view loaded but is not shown.
  if (settings.visible) gtk_widget_show_all(toplevel);
  return window;
}

WebKitWebView* Host::create_automation_view() {
  // Null when no window is configured or when creating the window fails.
  if (context_.config.windows.empty()) return nullptr;
  WindowSettings settings = context_.config.windows.front();
  if (window_by_label(settings.label) != nullptr) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // A clashing label becomes "studio-" plus the milliseconds since the epoch, so the new window
    // gets its own record.
    settings.label = fmt::format("studio-{}", now.count());
  }
  auto created = create_window(settings, "");
  return created ? (*created)->view : nullptr;
}

}  // namespace halbor::host
