/*
 * Carries out the framework's own operations that a page calls as "plugin:NAME|OPERATION": window
 * state, event listening and emitting, new windows, dialogs and opening URLs.
 * Host::handle_framework_call splits the command, checks that the plugin is built in or was added,
 * finds the full name in kOperations and checks the calling window's permission before it builds a
 * FrameworkCall and runs the body. Each body reads its arguments through small helpers that give a
 * fallback for an absent or null member and carry a reader's refusal text back. It then answers
 * through the call's responder, either directly or by handing the responder to a dialog.
 */
#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <glib.h>

#include "core/argument_readers.h"
#include "core/dispatch.h"
#include "host/host.h"
#include "platform/open_with.h"

namespace halbor::host {
namespace {

// One framework operation as the page calls it: the window that calls, its arguments and the
// call's one answer.
struct FrameworkCall {
  // Every member is a reference into handle_framework_call's frame, so a FrameworkCall must not
  // outlive the body it is built for.
  Host& host;
  Window& caller;
  std::string_view operation;  // the part after "|", which the argument errors name
  const core::Payload& args;
  // The dialog bodies move the responder out of here; nothing may answer through it after that.
  core::Responder& responder;
};

// An operation's body; it answers through the call's responder.
using OperationBody = void (*)(FrameworkCall&);

struct FrameworkOperation {
  std::string_view name;  // "plugin|operation": the permission the calling window needs
  OperationBody run;
  std::string_view permission = {};  // when another than the name's
};

// Labels of further windows: what the page can name in an address bar-free world, nothing
// that needs quoting.
bool valid_label(std::string_view label) {
  // Empty labels are refused, and g_ascii_isalnum takes only ASCII: "main/settings" passes, while
  // "my window" fails on its space, as does any non-ASCII byte.
  return !label.empty() && std::ranges::all_of(label, [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// False unless the payload is a JSON object holding `key` with a non-null value; raw bytes or a
// JSON array make every helper below take its fallback.
bool present(const core::Payload& args, std::string_view key) {
  const core::Json* json = std::get_if<core::Json>(&args);
  if (json == nullptr || !json->is_object()) return false;
  auto found = json->find(key);
  return found != json->end() && !found->is_null();
}

// Optional members of an operation's arguments: absent (or null) gives `fallback`; a value of
// the wrong kind is refused with the reader's text.
std::expected<std::string, std::string> string_or(std::string_view command, std::string_view key,
                                                  const core::Payload& args,
                                                  std::string_view fallback) {
  auto value = core::read_optional_string(command, key, args);
  if (!value) return std::unexpected(value.error());
  // The reader gives an empty optional for a missing member, which becomes a copy of `fallback`.
  return value->value_or(std::string(fallback));
}

std::expected<bool, std::string> bool_or(std::string_view command, std::string_view key,
                                         const core::Payload& args, bool fallback) {
  // Checked first so that a null member gives the fallback instead of reaching read_bool.
  if (!present(args, key)) return fallback;
  return core::read_bool(command, key, args);
}

// A window's size in logical pixels; 0 stands for the default.
std::expected<int, std::string> size_or(std::string_view command, std::string_view key,
                                        const core::Payload& args, int fallback) {
  if (!present(args, key)) return fallback;
  // read_u16 limits the size to 0..65535.
  auto value = core::read_u16(command, key, args);
  if (!value) return std::unexpected(value.error());
  // For example width 0 in window_settings gives 800, while width 1024 stays 1024.
  return *value == 0 ? fallback : static_cast<int>(*value);
}

core::Payload member_or_empty_object(const core::Payload& args, std::string_view key) {
  // An absent member gives {}, so each later read on it falls back; present() also guarantees the
  // std::get below finds JSON.
  if (!present(args, key)) return core::Json::object();
  return std::get<core::Json>(args).at(std::string(key));
}

// Moves a read value into `target`; a refusal is kept in `error` instead.
template <class T>
bool take(std::expected<T, std::string> value, T& target, std::string& error) {
  // Leaves `target` untouched on a refusal, which lets a chain of takes stop at the first error
  // with its text.
  if (!value) {
    error = std::move(value.error());
    return false;
  }
  target = std::move(*value);
  return true;
}

// The URL as the opener sees it: parsed, scheme in lower case; none when it is no URL.
std::optional<std::string> normalised_url(const std::string& url) {
  GError* error = nullptr;
  // G_URI_FLAGS_ENCODED keeps the percent escapes as given; a parse failure fills `error`, which
  // has to be freed.
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (parsed == nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  // The re-serialised text is what both the scope check and the opener get.
  char* text = g_uri_to_string(parsed);
  std::string result = text;
  g_free(text);
  g_uri_unref(parsed);
  return result;
}

void answer_bool(FrameworkCall& call, bool value) {
  // The answer is a JSON literal, not a quoted string.
  call.responder.succeed_json(value ? "true" : "false");
}

void minimize(FrameworkCall& call) {
  gtk_window_iconify(call.caller.window);
  call.responder.succeed_json("null");
}

void toggle_maximize(FrameworkCall& call) {
  GtkWindow* window = call.caller.window;
  // A window that is not resizable is left as it is, but the call is still answered null.
  if (gtk_window_get_resizable(window)) {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  }
  call.responder.succeed_json("null");
}

void close_window(FrameworkCall& call) {
  // Answered first: once the window closes the page goes with it and could not receive the answer.
  call.responder.succeed_json("null");
  // After the answer has left: the page goes with the window.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        // The idle source holds its own reference, so the window object stays valid until this
        // runs; g_object_unref drops it afterwards.
        gtk_window_close(GTK_WINDOW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(call.caller.window), g_object_unref);
}

void is_maximized(FrameworkCall& call) {
  answer_bool(call, gtk_window_is_maximized(call.caller.window));
}

void is_decorated(FrameworkCall& call) {
  answer_bool(call, gtk_window_get_decorated(call.caller.window));
}

void title(FrameworkCall& call) {
  const char* text = gtk_window_get_title(call.caller.window);
  // A window without a title answers "" so the answer is always a JSON string.
  call.responder.succeed_json(core::to_json_text(core::Json(text != nullptr ? text : "")));
}

void start_dragging(FrameworkCall& call) {
  const Window::Press& press = call.caller.last_press;
  // A move drag needs the button, position and time of the press that starts it; without a
  // recorded press nothing moves, yet the call is still answered null.
  if (press.valid) {
    gtk_window_begin_move_drag(call.caller.window, static_cast<gint>(press.button), press.x_root,
                               press.y_root, press.time);
  }
  call.responder.succeed_json("null");
}

// listen and unlisten share the same refusal, worded for listen.
std::expected<std::string, std::string> listened_event(FrameworkCall& call) {
  auto event = string_or("listen", "event", call.args, "");
  // An absent event and an empty string are both refused: the fallback is "" and then fails this
  // check. A value of the wrong kind passes through here with the reader's text.
  if (event && event->empty()) {
    return std::unexpected("invalid args `event` for command `listen`: an event name is required");
  }
  return event;
}

void listen(FrameworkCall& call) {
  auto event = listened_event(call);
  if (!event) return call.responder.fail(event.error());
  call.caller.listened.insert(std::move(*event));
  call.responder.succeed_json("null");
}

void unlisten(FrameworkCall& call) {
  auto event = listened_event(call);
  if (!event) return call.responder.fail(event.error());
  call.caller.listened.erase(*event);
  call.responder.succeed_json("null");
}

void emit(FrameworkCall& call) {
  // Unlike listen, an absent event name is not refused here; it is emitted under the empty name.
  auto event = string_or(call.operation, "event", call.args, "");
  if (!event) return call.responder.fail(event.error());
  const core::Payload payload = member_or_empty_object(call.args, "payload");
  // An absent payload is emitted as null rather than the {} that member_or_empty_object gives,
  // which is why present() is asked again.
  call.host.app().emit(
      *event, present(call.args, "payload") ? std::get<core::Json>(payload) : core::Json(nullptr));
  call.responder.succeed_json("null");
}

// The page has written `bytes` more of a terminal's output: flow control, not an event of
// its own, so a window that may listen may acknowledge.
void acknowledge(FrameworkCall& call) {
  const core::Json* json = std::get_if<core::Json>(&call.args);
  if (json != nullptr && json->is_object()) {
    const auto terminal_id = json->find("terminalId");
    const auto bytes = json->find("bytes");
    // The bytes must be an unsigned integer; malformed or missing arguments are passed over
    // without an error, and the call is still answered null.
    if (terminal_id != json->end() && terminal_id->is_string() && bytes != json->end() &&
        bytes->is_number_unsigned()) {
      call.host.acknowledge_output(call.caller, terminal_id->get<std::string>(),
                                   bytes->get<std::size_t>());
    }
  }
  call.responder.succeed_json("null");
}

std::expected<WindowSettings, std::string> window_settings(FrameworkCall& call) {
  // Argument errors name this command whatever the operation was called as.
  constexpr std::string_view kCommand = "create_webview_window";
  WindowSettings settings;
  std::string error;
  // The "" fallback fails valid_label, so a missing label is refused with the label text.
  if (!take(string_or(kCommand, "label", call.args, ""), settings.label, error)) {
    return std::unexpected(error);
  }
  if (!valid_label(settings.label)) {
    return std::unexpected(fmt::format(
        "invalid window label `{}`: use letters, digits and the characters -/:_", settings.label));
  }
  // Without options every setting takes its default: the product name as title, "index.html", 800
  // by 600, decorated, resizable, not centred, not maximized and visible.
  const core::Payload options = member_or_empty_object(call.args, "options");
  // The && chain stops at the first refusal, whose text stays in `error`; later members are not
  // read.
  const bool read =
      take(string_or(kCommand, "title", options, call.host.context().config.product_name),
           settings.title, error) &&
      take(string_or(kCommand, "url", options, "index.html"), settings.url, error) &&
      take(size_or(kCommand, "width", options, 800), settings.width, error) &&
      take(size_or(kCommand, "height", options, 600), settings.height, error) &&
      take(bool_or(kCommand, "decorations", options, true), settings.decorations, error) &&
      take(bool_or(kCommand, "resizable", options, true), settings.resizable, error) &&
      take(bool_or(kCommand, "center", options, false), settings.centered, error) &&
      take(bool_or(kCommand, "maximized", options, false), settings.maximized, error) &&
      take(bool_or(kCommand, "visible", options, true), settings.visible, error);
  if (!read) return std::unexpected(error);
  return settings;
}

void create_webview_window(FrameworkCall& call) {
  auto settings = window_settings(call);
  if (!settings) return call.responder.fail(settings.error());
  // The calling window's label goes to create_window along with the settings.
  auto created = call.host.create_window(*settings, call.caller.label);
  if (!created) return call.responder.fail(created.error());
  call.responder.succeed_json("null");
}

std::expected<MessageDialog, std::string> message_dialog(FrameworkCall& call) {
  MessageDialog box;
  std::string error;
  // Defaults are an empty message and title and the kind "info"; the kind's value is not checked
  // here.
  const bool read = take(string_or(call.operation, "message", call.args, ""), box.message, error) &&
                    take(string_or(call.operation, "title", call.args, ""), box.title, error) &&
                    take(string_or(call.operation, "kind", call.args, "info"), box.kind, error);
  if (!read) return std::unexpected(error);
  return box;
}

void message(FrameworkCall& call) {
  auto box = message_dialog(call);
  if (!box) return call.responder.fail(box.error());
  // From here on the dialog code holds the responder and gives the answer.
  show_message_dialog(call.caller.window, *box, std::move(call.responder));
}

void confirm(FrameworkCall& call) {
  auto box = message_dialog(call);
  if (!box) return call.responder.fail(box.error());
  show_confirm_dialog(call.caller.window, *box, std::move(call.responder));
}

// The filters as the page gives them: [{name, extensions: [...]}]; entries that are not
// objects and extensions that are not strings are passed over.
std::expected<std::vector<FileDialog::Filter>, std::string> file_filters(FrameworkCall& call) {
  std::vector<FileDialog::Filter> filters;
  // Absent filters, or filters that are not an array, give an empty list rather than a refusal.
  if (!present(call.args, "filters")) return filters;
  const core::Json& list = std::get<core::Json>(call.args).at("filters");
  if (!list.is_array()) return filters;
  for (const core::Json& entry : list) {
    FileDialog::Filter filter;
    std::string error;
    // A name of the wrong kind refuses the whole dialog call; a missing one gives "Files".
    if (!take(string_or(call.operation, "name", entry, "Files"), filter.name, error)) {
      return std::unexpected(error);
    }
    if (entry.is_object() && entry.contains("extensions") && entry["extensions"].is_array()) {
      for (const core::Json& extension : entry["extensions"]) {
        // Other kinds are dropped: ["png", 3] gives just "png".
        if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

void file_dialog(FrameworkCall& call, bool save) {
  FileDialog request;
  request.save = save;
  std::string error;
  const bool read =
      take(bool_or(call.operation, "directory", call.args, false), request.directory, error) &&
      take(bool_or(call.operation, "multiple", call.args, false), request.multiple, error) &&
      take(core::read_optional_string(call.operation, "title", call.args), request.title, error) &&
      take(string_or(call.operation, "defaultPath", call.args, ""), request.default_path, error) &&
      take(file_filters(call), request.filters, error);
  if (!read) return call.responder.fail(error);
  show_file_dialog(call.caller.window, request, std::move(call.responder));
}

void open_file(FrameworkCall& call) { file_dialog(call, false); }

void save_file(FrameworkCall& call) { file_dialog(call, true); }

void open_url(FrameworkCall& call) {
  auto url = string_or(call.operation, "url", call.args, "");
  if (!url) return call.responder.fail(url.error());
  const std::optional<std::string> normalised = normalised_url(*url);
  // A text that is not a URL and a URL outside the opener's scope get the same refusal, which
  // quotes the text as the page gave it.
  if (!normalised || !url_in_scope(call.host.context().opener_scope, *normalised)) {
    return call.responder.fail(fmt::format("Not allowed to open url {}", *url));
  }
  // The normalised form, the one that passed the scope check, is what gets opened.
  if (auto opened = platform::open_with_default_application(*normalised); !opened) {
    return call.responder.fail(
        fmt::format("Failed to open url {}: {}", *url, opened.error().text()));
  }
  call.responder.succeed_json("null");
}

// The operations the host carries out itself; any other name is not found. Each one runs only
// in a window whose permission set names it.
constexpr FrameworkOperation kOperations[] = {
    {"window|minimize", minimize},
    {"window|toggle_maximize", toggle_maximize},
    {"window|internal_toggle_maximize", toggle_maximize},
    {"window|close", close_window},
    {"window|is_maximized", is_maximized},
    {"window|is_decorated", is_decorated},
    {"window|title", title},
    {"window|start_dragging", start_dragging},
    {"event|listen", listen},
    {"event|unlisten", unlisten},
    {"event|emit", emit},
    {"event|acknowledge", acknowledge, "event|listen"},
    {"webview|create_webview_window", create_webview_window},
    {"dialog|message", message},
    {"dialog|confirm", confirm},
    {"dialog|open", open_file},
    {"dialog|save", save_file},
    {"opener|open_url", open_url},
};

// Plug-ins of the framework itself; the others exist only when the application added them.
constexpr std::string_view kBuiltinPlugins[] = {"window", "webview", "event"};

}  // namespace

void Host::handle_framework_call(Window& caller, std::string_view command,
                                 const core::Payload& args, core::Responder responder) {
  // "plugin:NAME|OPERATION"
  const std::string_view name = command.substr(std::string_view("plugin:").size());
  // Without a bar, `bar` is npos and `plugin` becomes the whole name; the check below then refuses
  // the call.
  const std::size_t bar = name.find('|');
  const std::string_view plugin = name.substr(0, bar);
  // window, webview and event are always available; any other plugin, such as dialog or opener,
  // only when the application added it.
  const bool available =
      std::ranges::find(kBuiltinPlugins, plugin) != std::end(kBuiltinPlugins) || has_plugin(plugin);
  // The lookup uses the full "plugin|operation" name, so "plugin:dialog|open" is found only as the
  // dialog entry.
  const auto* found =
      std::ranges::find(kOperations, name, [](const FrameworkOperation& op) { return op.name; });
  // All three failures give the same not-found text, so a call into a plugin that was not added
  // looks like an unknown command.
  if (bar == std::string_view::npos || !available || found == std::end(kOperations)) {
    responder.fail(core::command_not_found_text(command));
    return;
  }
  const std::string_view operation = name.substr(bar + 1);
  // For example event|acknowledge is checked as "event|listen"; the others are checked under their
  // own names.
  const std::string_view permission = found->permission.empty() ? name : found->permission;
  if (!operation_allowed(context_.capability, caller.label, permission)) {
    // For example "window.close not allowed on window \"main\"".
    responder.fail(
        fmt::format("{}.{} not allowed on window \"{}\"", plugin, operation, caller.label));
    return;
  }
  // The responder is passed by reference; bodies that answer later move it out of this frame.
  FrameworkCall call{*this, caller, operation, args, responder};
  found->run(call);
}

}  // namespace halbor::host
