#include "host/host.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <future>
#include <libsoup/soup.h>
#include <system_error>
#include <thread>
#include <utility>

#include <glib-unix.h>

#include "core/dispatch.h"
#include "host/answer_bodies.h"
#include "host/event_hub.h"
#include "host/main_thread.h"
#include "host/page_assets.h"
#include "host/page_scripts.h"
#include "host/run_key.h"

namespace halbor::host {
namespace {

// Whether the machine has a GPU that the web view's painting can use: a render node. Without
// one, GL is a software driver.
bool has_render_node() {
  GDir* folder = g_dir_open("/dev/dri", 0, nullptr);
  if (folder == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(folder)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(folder);
  return found;
}

// Painting through a software GL driver spends hundreds of milliseconds compiling shaders
// before the first frame and more on every frame; the CPU paints the same page sooner. Read by
// the web processes, which inherit it; a choice of the user's own stands.
void paint_with_the_cpu_without_a_gpu() {
  const bool software_gl =
      g_strcmp0(g_getenv("LIBGL_ALWAYS_SOFTWARE"), "1") == 0 || !has_render_node();
  if (software_gl) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

bool font_family_installed(const char* family) {
  FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool installed = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return installed;
}

struct PendingRequest {
  explicit PendingRequest(WebKitURISchemeRequest* pending)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(pending))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    if (request != nullptr) {
      post_answer(request, core::Answer{false, core::to_json_text(core::Json(
                                                   "Internal error: the call got no answer"))});
    }
  }
  WebKitURISchemeRequest* request;
};

// Takes over the body's stream. `answer_kind` tells the page a text answer, or an answer read
// while it is written, from JSON.
void finish_with_body(WebKitURISchemeRequest* request, AnswerBody body, const char* content_type,
                      const char* status_header, const char* policy = nullptr,
                      const char* answer_kind = nullptr) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body.stream, body.size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (body.size >= 0) soup_message_headers_set_content_length(headers, body.size);
  if (status_header != nullptr)
    soup_message_headers_append(headers, "X-Halbor-Status", status_header);
  if (answer_kind != nullptr) soup_message_headers_append(headers, "X-Halbor-Answer", answer_kind);
  if (policy != nullptr) soup_message_headers_append(headers, "Content-Security-Policy", policy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body.stream);
}

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  // Read straight into the text in large steps: a 100 MB body in 16 KiB reads took a second.
  constexpr std::size_t kStep = 4 << 20;
  for (;;) {
    const std::size_t had = body.size();
    body.resize(had + kStep);
    gsize got = 0;
    const bool read =
        g_input_stream_read_all(stream, body.data() + had, kStep, &got, nullptr, nullptr);
    body.resize(had + got);
    if (!read || got < kStep) break;
  }
  g_object_unref(stream);
  return body;
}

bool is_page_address(const char* uri) {
  if (uri == nullptr) return false;
  const std::string_view text(uri);
  return text.starts_with(kPageOrigin) &&
         (text.size() == kPageOrigin.size() || text[kPageOrigin.size()] == '/');
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer host) {
  static_cast<Host*>(host)->handle_scheme_request(request);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

gboolean on_end_signal(gpointer host) {
  static_cast<Host*>(host)->quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void post_answer(WebKitURISchemeRequest* request, core::Answer answer) {
  post_to_main([request, answer = std::move(answer)]() mutable {
    finish_with_body(request, body_of_text(std::move(answer.json_text)), "application/json",
                     answer.ok ? "ok" : "error");
    g_object_unref(request);
  });
}

namespace {

// A successful answer that is not JSON text: pieces of it, or the text itself.
void post_body(WebKitURISchemeRequest* request, std::function<AnswerBody()> body, bool text) {
  post_to_main([request, body = std::move(body), text] {
    finish_with_body(request, body(), text ? "text/plain; charset=utf-8" : "application/json", "ok",
                     nullptr, text ? "text" : nullptr);
    g_object_unref(request);
  });
}

}  // namespace

core::Responder responder_for(WebKitURISchemeRequest* request) {
  auto pending = std::make_shared<PendingRequest>(request);
  return core::Responder(
      [pending](core::Answer answer) {
        post_answer(std::exchange(pending->request, nullptr), std::move(answer));
      },
      [pending](core::JsonPieces pieces) {
        post_body(
            std::exchange(pending->request, nullptr),
            [pieces = std::move(pieces)] { return body_of_pieces(pieces); }, false);
      },
      [pending](std::string text) {
        post_body(
            std::exchange(pending->request, nullptr),
            [text = std::make_shared<std::string>(std::move(text))]() mutable {
              return body_of_text(std::move(*text));
            },
            true);
      });
}

namespace {

// Above this size a JSON answer does not go through the message's reply: it is held for the
// page to take through the page scheme, which streams it, so that the page parses a large
// array a batch at a time. A string answer goes through replies whatever its size: a reply is
// one message the web process takes in one copy, where the page scheme's 8 KB reads flood it
// with thousands that hold the page for most of a second on a 100 MB file.
constexpr std::size_t kLargestReply = 64 * 1024;
// A string answer longer than this many bytes goes in parts of this many UTF-16 units, each a
// reply of its own: WebKit makes a reply's text on the main thread, 0.7 s for a 100 MB file
// that the window would be frozen for. The page joins them lazily and makes the editor's
// model from slices of 1 Mi units, which then never straddle two parts: a slice across two
// would copy the whole text at once.
constexpr std::size_t kAnswerPart = 4 << 20;

// A call through the message channel, answered with "o" or "e" and the answer's JSON text, "t"
// and a string answer itself, or a large answer with "p", its kind ("o", "e" or "t") and the
// ticket it is held under; "ps" and a ticket for an answer the page reads while it is written;
// "pc" and a ticket for a long text the page takes in parts (kAnswerPartCall).
//
// The answer goes as the reply's error message, a text WebKit carries as it is: a value would
// have to be made in a JavaScriptCore context, and the host can keep none. WebKit lets the
// message's go after ten seconds without a message (under a dialog the user ponders); a reply
// that kept it was the last to let it go, and that engine's end crashed the studio.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* pending, std::shared_ptr<HeldAnswers> held,
               std::string label)
      : reply(webkit_script_message_reply_ref(pending)),
        held(std::move(held)),
        label(std::move(label)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (reply != nullptr) {
      answer(core::Answer{
          false, core::to_json_text(core::Json("Internal error: the call got no answer"))});
    }
  }
  // From any thread; the reply leaves on the main thread.
  void answer(core::Answer given) {
    const char kind = given.ok ? 'o' : 'e';
    if (given.json_text.size() >= kLargestReply) {
      auto text = std::make_shared<std::string>(std::move(given.json_text));
      return post_held(kind, [text] { return body_of_text(std::move(*text)); });
    }
    given.json_text.insert(given.json_text.begin(), kind);
    post(std::move(given.json_text));
  }
  // A successful answer in pieces is joined once, behind its status byte, and the pieces go
  // before the reply is posted: a large answer is held twice at the most, never three times.
  void answer_pieces(core::JsonPieces pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : *pieces) size += piece.size();
    if (size >= kLargestReply) {
      return post_held('o', [pieces = std::move(pieces)] { return body_of_pieces(pieces); });
    }
    std::string text = core::join_pieces(*pieces, "o");
    pieces.reset();
    post(std::move(text));
  }
  // A string answer goes as the text itself, which the page takes as it is instead of reading
  // it out of JSON; one that the message cannot carry whole (a NUL would end it) goes as JSON,
  // held when it is large.
  void answer_text(std::string text) {
    if (!is_text(text)) {
      if (text.size() >= kLargestReply) {
        auto held_text = std::make_shared<std::string>(std::move(text));
        return post_held('t', [held_text] { return body_of_text(std::move(*held_text)); });
      }
      return post("o" + core::to_json_text(core::Json(std::move(text))));
    }
    if (text.size() > kAnswerPart) {
      return post_made(
          [text = std::move(text)](HeldAnswers& held, const std::string& label) mutable {
            return "pc" + held.hold_in_parts(label, std::move(text));
          });
    }
    text.insert(text.begin(), 't');
    post(std::move(text));
  }
  // An answer still being written is held at once, and read by the page as it comes.
  void answer_stream(std::shared_ptr<core::AnswerStream> stream) {
    post_held('s', [stream = std::move(stream)] { return body_of_stream(stream); });
  }
  WebKitScriptMessageReply* reply;
  std::shared_ptr<HeldAnswers> held;
  std::string label;

 private:
  // `make` gives the reply's text on the main thread, where the held answers live.
  void post_made(std::function<std::string(HeldAnswers&, const std::string& label)> make) {
    post_to_main([reply = std::exchange(reply, nullptr), make = std::move(make), held = held,
                  label = label] {
      const std::string text = make(*held, label);
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }
  // `text` is the status byte and the answer.
  void post(std::string text) {
    post_made([text = std::move(text)](HeldAnswers&, const std::string&) mutable {
      return std::move(text);
    });
  }
  void post_held(char kind, std::function<AnswerBody()> body) {
    post_made([kind, body = std::move(body)](HeldAnswers& held, const std::string& label) {
      return std::string{'p', kind} + held.hold(label, kind, body());
    });
  }
};

}  // namespace

core::Responder responder_for_reply(WebKitScriptMessageReply* reply,
                                    std::shared_ptr<HeldAnswers> held, std::string label) {
  auto pending = std::make_shared<PendingReply>(reply, std::move(held), std::move(label));
  return core::Responder(
      [pending](core::Answer answer) { pending->answer(std::move(answer)); },
      [pending](core::JsonPieces pieces) { pending->answer_pieces(std::move(pieces)); },
      [pending](std::string text) { pending->answer_text(std::move(text)); },
      [pending](std::shared_ptr<core::AnswerStream> stream) {
        pending->answer_stream(std::move(stream));
      });
}

Host::Host(HostParts parts, AppContext context)
    : parts_(std::move(parts)),
      context_(std::move(context)),
      held_(std::make_shared<HeldAnswers>()) {}

Host::~Host() {
  if (!shut_down_clean_) (void)shutdown(std::chrono::steady_clock::now());
  // A call or the shutdown hook that ran past the deadline may still reach the states.
  if (!*shut_down_clean_) (void)parts_.states.release();
  for (WebKitUserScript* script : scripts_) webkit_user_script_unref(script);
  if (settings_ != nullptr) g_object_unref(settings_);
  if (default_icon_ != nullptr) g_object_unref(default_icon_);
}

bool Host::has_plugin(std::string_view name) const {
  for (const Plugin& plugin : parts_.plugins) {
    if (plugin.name == name) return true;
  }
  return false;
}

std::expected<void, std::string> Host::start() {
  adopt_main_thread();
  // The program name also names the web view's data folder (local storage).
  g_set_prgname(context_.config.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected("failed to initialise GTK: cannot open the display");
  }
  g_set_application_name(context_.config.product_name.c_str());
  paint_with_the_cpu_without_a_gpu();

  web_context_ = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(web_context_, std::string(kPageScheme).c_str(),
                                         on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  if (parts_.options.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  settings_ = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings_, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings_, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings_, TRUE);

  // Only pages of the page scheme get the scripts, and with them the run key.
  const std::string allowed = std::string(kPageOrigin) + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  std::vector<std::string> sources{parts_.bridge_script};
  for (const Plugin& plugin : parts_.plugins) {
    // In automation mode alert and confirm stay WebKit's, so WebDriver can read them.
    if (plugin.name == "dialog" && parts_.options.automation) continue;
    sources.push_back(plugin.page_script);
  }
  // Each font family that the page names and the machine lacks costs a look-up for every
  // size and weight before the first paint; the page leaves Inter out where it is missing.
  if (!font_family_installed("Inter")) {
    sources.emplace_back("document.documentElement.classList.add('without-inter');");
  }
  for (const std::string& source : sources) {
    scripts_.push_back(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                              allow_list, nullptr));
  }

  const WindowIcon& icon = context_.default_icon;
  if (icon.width > 0 &&
      icon.rgba.size() >= static_cast<std::size_t>(icon.width * icon.height * 4)) {
    GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    default_icon_ = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                              icon.height, icon.width * 4);
    g_bytes_unref(pixels);
  }

  EventHub::Windows windows;
  windows.listening = [this](std::string_view event) {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) {
      if (window->listened.contains(event)) labels.push_back(label);
    }
    return labels;
  };
  windows.call = [this](const std::string& label, const PageCall& call,
                        std::function<void()> done) {
    if (Window* window = window_by_label(label)) call_page(*window, call, std::move(done));
  };
  events_ = std::make_shared<EventHub>(
      std::move(windows), [](std::function<void()> run) { post_to_main(std::move(run)); });
  app_ = core::AppHandle{events_, parts_.states.get()};
  loop_ = std::make_unique<CommandLoop>();
  // A request to end from outside is handled like the close of the last window.
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    signal_sources_.push_back(g_unix_signal_add(signal, on_end_signal, this));
  }

  if (parts_.setup) {
    if (auto done = parts_.setup(); !done) return std::unexpected(done.error());
  }
  // Under automation the session asks for the first window itself.
  if (!parts_.options.automation) {
    for (const WindowSettings& settings : context_.config.windows) {
      if (auto created = create_window(settings, ""); !created) {
        return std::unexpected(created.error());
      }
    }
  }
  return {};
}

void Host::run() {
  if (!quitting_) gtk_main();
}

void Host::quit() {
  if (quitting_) return;
  quitting_ = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

namespace {

// Runs `job` on a thread of its own and waits for it until `deadline`. True when it ended by
// then; otherwise it runs on, detached.
bool run_until(std::function<void()> job, std::chrono::steady_clock::time_point deadline) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  std::thread thread;
  try {
    thread = std::thread([job = std::move(job), finished] {
      job();
      finished->set_value();
    });
  } catch (const std::system_error&) {
    return false;
  }
  if (done.wait_until(deadline) == std::future_status::ready) {
    thread.join();
    return true;
  }
  thread.detach();
  return false;
}

}  // namespace

bool Host::shutdown(std::chrono::steady_clock::time_point deadline) {
  if (shut_down_clean_) return *shut_down_clean_;
  // 1. Nothing new comes in: page calls are refused and events dropped.
  ending_ = true;
  quitting_ = true;
  for (guint source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  if (events_) events_->close();
  bool clean = true;
  // 2. What the calls left running ends.
  if (parts_.shutdown) clean = run_until(parts_.shutdown, deadline);
  // 3. Queued calls are dropped; the one that runs may finish.
  if (loop_) clean = loop_->stop(deadline) && clean;
  // 4. The windows that are left go, and with each its web process.
  std::vector<GtkWindow*> toplevels;
  for (auto& [label, window] : windows_) toplevels.push_back(window->window);
  for (GtkWindow* toplevel : toplevels) gtk_widget_destroy(GTK_WIDGET(toplevel));
  shut_down_clean_ = clean;
  return clean;
}

void Host::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_page_address(uri)) {
    refuse(request, "unknown address");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path != nullptr ? raw_path : "";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (path.starts_with(kIpcPrefix) && method != nullptr && std::strcmp(method, "POST") == 0) {
    char* command =
        g_uri_unescape_string(std::string(path.substr(kIpcPrefix.size())).c_str(), nullptr);
    if (command == nullptr) {
      refuse(request, "malformed call");
      return;
    }
    handle_ipc(request, command);
    g_free(command);
    return;
  }
  if (path.starts_with(kHeldAnswerPrefix)) {
    hand_over_held_answer(request, path.substr(kHeldAnswerPrefix.size()));
    return;
  }
  serve_page_file(request, path);
}

void Host::serve_page_file(WebKitURISchemeRequest* request, std::string_view path) {
  auto served = serve_embedded_asset(context_.assets, path);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string content_type(served->content_type);
  const std::optional<std::string>& policy = context_.config.content_security_policy;
  finish_with_body(request, body_of_text(std::move(served->bytes)), content_type.c_str(), nullptr,
                   policy ? policy->c_str() : nullptr);
}

Window* Host::trusted_caller(WebKitURISchemeRequest* request) {
  // A call runs only when it carries this run's key and comes from one of our pages: the
  // calling view shows the page scheme, and a cross-origin call (which WebKit marks with
  // an Origin header; same-origin calls carry none) names it.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* caller = view != nullptr ? window_for_view(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, "X-Halbor-Key") : nullptr;
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const bool trusted = !ending_ && caller != nullptr && key != nullptr &&
                       run_key_matches(parts_.run_key, key) &&
                       (origin == nullptr || std::string_view(origin) == kPageOrigin) &&
                       is_page_address(webkit_web_view_get_uri(view));
  return trusted ? caller : nullptr;
}

void Host::handle_ipc(WebKitURISchemeRequest* request, std::string_view command) {
  Window* caller = trusted_caller(request);
  if (caller == nullptr) {
    refuse(request, "refused");
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* type = soup_message_headers_get_content_type(headers, nullptr);
  const bool raw_payload = type != nullptr && std::strcmp(type, "application/octet-stream") == 0;
  const char* layout = soup_message_headers_get_one(headers, "X-Halbor-Texts");
  if (layout == nullptr) {
    take_call(*caller, command, read_body(request), raw_payload, responder_for(request));
    return;
  }
  auto call = split_call_body(layout, read_body(request));
  if (!call) {
    refuse(request, call.error().c_str());
    return;
  }
  take_call(*caller, command, std::move(call->json), false, responder_for(request),
            std::move(call->texts));
}

void Host::hand_over_held_answer(WebKitURISchemeRequest* request, std::string_view ticket) {
  Window* caller = trusted_caller(request);
  std::optional<HeldAnswers::Held> held =
      caller != nullptr ? held_->take(ticket, caller->label) : std::nullopt;
  if (!held) {
    refuse(request, "refused");
    return;
  }
  const bool text = held->kind == 't';
  const char* answer_kind = text ? "text" : held->kind == 's' ? "stream" : nullptr;
  finish_with_body(request, held->body, text ? "text/plain; charset=utf-8" : "application/json",
                   held->kind == 'e' ? "error" : "ok", nullptr, answer_kind);
}

void Host::handle_message_call(WebKitUserContentManager* manager, JSCValue* message,
                               WebKitScriptMessageReply* reply) {
  // The same rules as for a call through the page scheme: this run's key, from a window of
  // ours that shows the page scheme. The message is "KEY\nCOMMAND\nJSON arguments".
  Window* caller = nullptr;
  for (auto& [label, window] : windows_) {
    if (window->content_manager == manager) caller = window.get();
  }
  // A call with long texts among its arguments comes as an array: that message, then each
  // text, named in order on a line of the message before its JSON. The engine hands a
  // string's UTF-8 over in one native pass, faster than the page could make a body of it.
  JSCValue* header = nullptr;
  std::vector<JSCValue*> text_values;
  if (jsc_value_is_array(message)) {
    JSCValue* length = jsc_value_object_get_property(message, "length");
    const int count = jsc_value_to_int32(length);
    g_object_unref(length);
    for (int i = 0; i < count; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(message, static_cast<guint>(i));
      if (i == 0) {
        header = item;
      } else {
        text_values.push_back(item);
      }
    }
  } else {
    header = JSC_VALUE(g_object_ref(message));
  }
  char* raw =
      header != nullptr && jsc_value_is_string(header) ? jsc_value_to_string(header) : nullptr;
  if (header != nullptr) g_object_unref(header);
  // Taken only from a trusted call, and with any NUL characters they hold.
  const auto take_texts = [&text_values](bool wanted) {
    TextArguments texts;
    for (JSCValue* value : text_values) {
      if (wanted && jsc_value_is_string(value)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        texts.emplace_back(std::string(), std::string(data, size));
        g_bytes_unref(bytes);
      }
      g_object_unref(value);
    }
    return texts;
  };
  const std::string_view text = raw != nullptr ? std::string_view(raw) : std::string_view();
  const std::size_t key_end = text.find('\n');
  const std::size_t command_end =
      key_end == std::string_view::npos ? key_end : text.find('\n', key_end + 1);
  const bool trusted = !ending_ && caller != nullptr && command_end != std::string_view::npos &&
                       run_key_matches(parts_.run_key, text.substr(0, key_end)) &&
                       is_page_address(webkit_web_view_get_uri(caller->view));
  // Answers the message at once, without a call.
  const auto answer_now = [&raw, reply](const std::string& answer) {
    g_free(std::exchange(raw, nullptr));
    webkit_script_message_reply_return_error_message(reply, answer.c_str());
  };
  if (!trusted) {
    (void)take_texts(false);
    return answer_now("refused");
  }
  TextArguments texts = take_texts(true);
  const std::string name(text.substr(key_end + 1, command_end - key_end - 1));
  std::string_view rest = text.substr(command_end + 1);
  if (name == kAnswerPartCall) {
    // "m" and a part with more to come, "t" and the last.
    const auto part = held_->take_part(rest, caller->label, kAnswerPart);
    return answer_now(part ? (part->last ? "t" : "m") + part->text : "refused");
  }
  if (name == kTextPartCall) {
    // Answered with "t" and the id the next part and the call name the text by.
    auto id = texts.size() == 1
                  ? held_->add_text_part(rest, caller->label, std::move(texts.front().second))
                  : std::nullopt;
    return answer_now(id ? "t" + *id : "malformed call");
  }
  if (!text_values.empty()) {
    // "NAME,NAME\nJSON": the texts' names, then the other arguments. "NAME@ID" names a text
    // sent ahead in parts, whose place in the message holds nothing.
    const std::size_t names_end = rest.find('\n');
    std::string_view names = rest.substr(0, names_end);
    rest = names_end == std::string_view::npos ? std::string_view() : rest.substr(names_end + 1);
    std::size_t given = 0;
    bool sent_ahead = true;
    while (!names.empty() && given < texts.size() && sent_ahead) {
      const std::size_t comma = names.find(',');
      std::string_view entry = names.substr(0, comma);
      if (const std::size_t at = entry.rfind('@'); at != std::string_view::npos) {
        auto text = held_->take_text(entry.substr(at + 1), caller->label);
        sent_ahead = text.has_value();
        if (text) texts[given].second = *std::move(text);
        entry = entry.substr(0, at);
      }
      texts[given++].first = std::string(entry);
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    if (given != texts.size() || !names.empty() || !sent_ahead) return answer_now("malformed call");
  }
  std::string body(rest);
  g_free(raw);
  take_call(*caller, name, std::move(body), false, responder_for_reply(reply, held_, caller->label),
            std::move(texts));
}

void Host::take_call(Window& caller, std::string_view command, std::string body, bool raw_payload,
                     core::Responder responder, TextArguments texts) {
  if (command.starts_with("plugin:")) {
    core::Payload args = core::Json::object();
    if (!body.empty() && !raw_payload) {
      if (auto parsed = core::parse_json(body)) args = std::move(*parsed);
    }
    handle_framework_call(caller, command, args, std::move(responder));
    return;
  }
  dispatch_to_loop(std::string(command), std::move(body), raw_payload, std::move(responder),
                   std::move(texts));
}

void Host::dispatch_to_loop(std::string command, std::string body, bool raw_payload,
                            core::Responder responder, TextArguments texts) {
  auto call = std::make_shared<core::CommandInvocation>();
  call->name = std::move(command);
  call->app = app_;
  call->responder = std::move(responder);
  loop_->post([call, body = std::move(body), raw_payload, texts = std::move(texts),
               handler = parts_.handler]() mutable {
    if (raw_payload) {
      call->payload = core::RawBytes(body.begin(), body.end());
    } else if (body.empty()) {
      call->payload = core::Json::object();
    } else if (auto parsed = core::parse_json(body)) {
      call->payload = std::move(*parsed);
    } else {
      call->responder.fail(core::invalid_json_arguments_text(parsed.error()));
      return;
    }
    if (auto* args = std::get_if<core::Json>(&call->payload);
        args != nullptr && args->is_object()) {
      for (auto& [name, text] : texts) (*args)[name] = std::move(text);
    }
    if (!handler || !handler(*call)) {
      call->responder.fail(core::command_not_found_text(call->name));
    }
  });
}

void Host::call_page(Window& target, const PageCall& call, std::function<void()> done) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, value] : call.arguments) {
    g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
  }
  // Owned here: the web view takes a reference of its own but never sinks a floating one, so
  // handing it the builder's result would leak every argument.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
  auto* held = new std::function<void()>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      target.view, call.body.c_str(), static_cast<gssize>(call.body.size()), arguments, nullptr,
      nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        (*done)();
      },
      held);
  g_variant_unref(arguments);
}

void Host::forget_page(Window& window) {
  window.listened.clear();
  held_->drop_window(window.label);
  events_->forget_window(window.label);
}

void Host::acknowledge_output(Window& window, std::string_view terminal_id, std::size_t bytes) {
  events_->acknowledge(window.label, terminal_id, bytes);
}

void Host::notify(Window& target, std::string_view event, const core::Json& payload) {
  if (!target.listened.contains(event)) return;
  const std::string script = event_script(event, payload);
  webkit_web_view_evaluate_javascript(target.view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer host) {
  return static_cast<Host*>(host)->create_automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<Host*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->context().package.name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), host);
}

}  // namespace

}  // namespace halbor::host
