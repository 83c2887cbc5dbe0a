#pragma once

// The running application: windows, the page scheme, page calls and events. Internal to
// the host; everything here runs on the GTK main thread unless a comment says otherwise.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/app_handle.h"
#include "core/json.h"
#include "core/responder.h"
#include "host/app_context.h"
#include "host/builder.h"
#include "host/command_loop.h"

namespace halbor::host {

class EventHub;
class HeldAnswers;
struct PageCall;

// The page scheme's origin; every page and every call lives under it.
inline constexpr std::string_view kPageScheme = "halbor";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "halbor://localhost";
inline constexpr std::string_view kIpcPrefix = "/__ipc/";
// Where the page takes a large answer of the message channel, by its ticket.
inline constexpr std::string_view kHeldAnswerPrefix = "/__answer/";
// The message that takes the next part of a long text answer, its ticket as the arguments.
inline constexpr std::string_view kAnswerPartCall = "__answer_part";
// The message that sends a part of a long argument text ahead of its call: the id of the text
// it goes on (none for the first part) as the arguments, the part as the message's one text.
inline constexpr std::string_view kTextPartCall = "__text_part";

struct Window {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content_manager = nullptr;  // owned by the view
  // Events this window's page listens to.
  std::set<std::string, std::less<>> listened;
  // The last mouse press in the page, for moving the window from the drag region.
  struct Press {
    bool valid = false;
    guint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = 0;
  } last_press;
  int width = 0;
  int height = 0;
  // The window that asked for this one (empty for the main window), told when its first
  // load commits or fails.
  std::string opener_label;
  bool reported = false;
  // When the page last had to be reloaded because its web process ended.
  std::optional<std::chrono::steady_clock::time_point> recovered;
};

// The title of the message that tells the user a window's page stopped and was reloaded.
inline constexpr std::string_view kPageStoppedTitle = "Page stopped";

class Host {
 public:
  Host(HostParts parts, AppContext context);
  ~Host();

  // Opens the display, the web context and the first windows. Fails with the reason.
  [[nodiscard]] std::expected<void, std::string> start();
  // Runs the event loop until the last window closes or a termination signal arrives.
  void run();
  // Ends run(): the event loop returns once the current dispatch is done.
  void quit();
  // The orderly end that Application::shutdown describes; later calls give the first result.
  [[nodiscard]] bool shutdown(std::chrono::steady_clock::time_point deadline);

  // Windows.
  [[nodiscard]] std::expected<Window*, std::string> create_window(const WindowSettings& settings,
                                                                  std::string opener_label);
  Window* window_for_view(WebKitWebView* view);
  Window* window_by_label(std::string_view label);
  // Called as the window is destroyed, while its view still lives.
  void forget_window(Window* window);
  // Tells the page of `target` about `event` when it listens to it.
  void notify(Window& target, std::string_view event, const core::Json& payload);
  // Runs `call` in the page of `target`; `done` runs once the page has run it.
  void call_page(Window& target, const PageCall& call, std::function<void()> done);
  // The window shows a new document or is going: it listens to nothing, and what it had not
  // yet written of a terminal's output holds back no terminal.
  void forget_page(Window& window);
  // The web process of `window` ended without the host asking: its page gets no more events,
  // is reloaded (unless it ended right after its last reload) and the user is told.
  void recover_page(Window& window, bool out_of_memory);
  // The page of `window` has written `bytes` more of the terminal's output.
  void acknowledge_output(Window& window, std::string_view terminal_id, std::size_t bytes);

  // Page calls: through the page scheme (fetch), and through the window's message channel.
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void handle_message_call(WebKitUserContentManager* manager, JSCValue* message,
                           WebKitScriptMessageReply* reply);
  void handle_framework_call(Window& caller, std::string_view command, const core::Payload& args,
                             core::Responder responder);

  // Automation.
  WebKitWebView* create_automation_view();

  const AppContext& context() const { return context_; }
  const core::AppHandle& app() const { return app_; }
  const BuilderOptions& options() const { return parts_.options; }
  bool has_plugin(std::string_view name) const;
  WebKitWebContext* web_context() const { return web_context_; }

 private:
  // The window of a page-scheme request that carries this run's key from one of our pages;
  // null for any other.
  Window* trusted_caller(WebKitURISchemeRequest* request);
  void handle_ipc(WebKitURISchemeRequest* request, std::string_view command);
  void hand_over_held_answer(WebKitURISchemeRequest* request, std::string_view ticket);
  void serve_page_file(WebKitURISchemeRequest* request, std::string_view path);
  // Members of a call's arguments that came beside its JSON as texts of their own, by name:
  // a 100 MB file's content need not be escaped into JSON and read back out of it.
  using TextArguments = std::vector<std::pair<std::string, std::string>>;
  // A trusted call from `caller`, by either transport.
  void take_call(Window& caller, std::string_view command, std::string body, bool raw_payload,
                 core::Responder responder, TextArguments texts = {});
  // A page that stops again within this long of its reload is not reloaded once more.
  static constexpr std::chrono::seconds kRecoveryInterval{10};
  void dispatch_to_loop(std::string command, std::string body, bool raw_payload,
                        core::Responder responder, TextArguments texts);
  WebKitUserContentManager* new_content_manager();

  HostParts parts_;
  AppContext context_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::vector<WebKitUserScript*> scripts_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::shared_ptr<EventHub> events_;
  std::shared_ptr<HeldAnswers> held_;
  core::AppHandle app_;
  std::unique_ptr<CommandLoop> loop_;
  GdkPixbuf* default_icon_ = nullptr;
  std::vector<guint> signal_sources_;
  bool quitting_ = false;
  // Set when the shutdown begins: no page call is taken any more.
  bool ending_ = false;
  std::optional<bool> shut_down_clean_;
};

// Finishes a pending scheme request with an answer, from any thread: the answer is posted
// to the main thread. Takes over the caller's reference to `request`.
void post_answer(WebKitURISchemeRequest* request, core::Answer answer);

// A responder that finishes `request` (it takes a reference of its own), a string answer with
// the text itself as the body. A call dropped without an answer is still answered, with an
// internal error.
core::Responder responder_for(WebKitURISchemeRequest* request);

// A responder that answers a call through the message channel (it takes a reference of its
// own to `reply`); the same rule for a call dropped without an answer. A large answer is held
// in `held` for the page of window `label` to take.
core::Responder responder_for_reply(WebKitScriptMessageReply* reply,
                                    std::shared_ptr<HeldAnswers> held, std::string label);

// Native dialogs (dialogs.cpp), as the page's arguments describe them.
struct MessageDialog {
  std::string message;
  std::string title;  // the dialog's own when empty
  std::string kind;   // "info", "warning" or "error"; any other is taken as "info"
};

struct FileDialog {
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
  };
  bool save = false;
  bool directory = false;  // open only
  bool multiple = false;   // open only
  std::optional<std::string> title;
  std::string default_path;  // none when empty
  std::vector<Filter> filters;
};

// Each answers `responder` once the dialog ends: null for a message box, true or false for a
// confirmation, the chosen path (an array of them when `multiple`) or null for a file dialog.
void show_message_dialog(GtkWindow* parent, const MessageDialog& box, core::Responder responder);
void show_confirm_dialog(GtkWindow* parent, const MessageDialog& box, core::Responder responder);
void show_file_dialog(GtkWindow* parent, const FileDialog& request, core::Responder responder);

}  // namespace halbor::host
