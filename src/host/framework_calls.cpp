#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <glib.h>

#include "core/dispatch.h"
#include "host/host.h"
#include "platform/open_with.h"

namespace halbor::host {
namespace {

// Labels of further windows: what the page can name in an address bar-free world, nothing
// that needs quoting.
bool valid_label(std::string_view label) {
  return !label.empty() && std::ranges::all_of(label, [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

int int_arg(const core::Json& args, std::string_view key, int fallback) {
  if (!args.is_object()) return fallback;
  auto found = args.find(key);
  if (found == args.end() || !found->is_number()) return fallback;
  const double value = found->get<double>();
  if (value < 1 || value > 100000) return fallback;
  return static_cast<int>(value);
}

// The URL as the opener sees it: parsed, scheme in lower case; none when it is no URL.
std::optional<std::string> normalised_url(const std::string& url) {
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (parsed == nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  char* text = g_uri_to_string(parsed);
  std::string result = text;
  g_free(text);
  g_uri_unref(parsed);
  return result;
}

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

}  // namespace

std::string string_arg(const core::Json& args, std::string_view key, std::string_view fallback) {
  if (!args.is_object()) return std::string(fallback);
  auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::string(fallback);
  return found->get<std::string>();
}

bool bool_arg(const core::Json& args, std::string_view key, bool fallback) {
  if (!args.is_object()) return fallback;
  auto found = args.find(key);
  if (found == args.end() || !found->is_boolean()) return fallback;
  return found->get<bool>();
}

void Host::handle_framework_call(Window& caller, std::string_view command, const core::Json& args,
                                 core::Responder responder) {
  // "plugin:NAME|OPERATION"
  const std::string_view rest = command.substr(std::string_view("plugin:").size());
  const std::size_t bar = rest.find('|');
  const std::string_view plugin = rest.substr(0, bar);
  const std::string_view operation = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
  const bool builtin = plugin == "window" || plugin == "webview" || plugin == "event";
  if (bar == std::string_view::npos || (!builtin && !has_plugin(plugin))) {
    responder.fail(core::command_not_found_text(command));
    return;
  }
  const std::string permission = fmt::format("{}|{}", plugin, operation);
  auto refuse_unknown = [&] { responder.fail(core::command_not_found_text(command)); };
  auto permitted = [&] {
    if (operation_allowed(context_.capability, caller.label, permission)) return true;
    responder.fail(
        fmt::format("{}.{} not allowed on window \"{}\"", plugin, operation, caller.label));
    return false;
  };
  GtkWindow* window = caller.window;

  if (plugin == "window") {
    if (operation == "minimize") {
      if (!permitted()) return;
      gtk_window_iconify(window);
      responder.succeed_json("null");
    } else if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
      if (!permitted()) return;
      if (gtk_window_get_resizable(window)) toggle_maximize(window);
      responder.succeed_json("null");
    } else if (operation == "close") {
      if (!permitted()) return;
      responder.succeed_json("null");
      // After the answer has left: the page goes with the window.
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            gtk_window_close(GTK_WINDOW(data));
            return G_SOURCE_REMOVE;
          },
          g_object_ref(window), g_object_unref);
    } else if (operation == "is_maximized") {
      if (!permitted()) return;
      responder.succeed_json(gtk_window_is_maximized(window) ? "true" : "false");
    } else if (operation == "is_decorated") {
      if (!permitted()) return;
      responder.succeed_json(gtk_window_get_decorated(window) ? "true" : "false");
    } else if (operation == "title") {
      if (!permitted()) return;
      const char* title = gtk_window_get_title(window);
      responder.succeed_json(core::to_json_text(core::Json(title != nullptr ? title : "")));
    } else if (operation == "start_dragging") {
      if (!permitted()) return;
      const Window::Press& press = caller.last_press;
      if (press.valid) {
        gtk_window_begin_move_drag(window, static_cast<gint>(press.button), press.x_root,
                                   press.y_root, press.time);
      }
      responder.succeed_json("null");
    } else {
      refuse_unknown();
    }
    return;
  }

  if (plugin == "event") {
    const std::string event = string_arg(args, "event");
    if (operation == "listen" || operation == "unlisten") {
      if (!permitted()) return;
      if (event.empty()) {
        responder.fail("invalid args `event` for command `listen`: an event name is required");
        return;
      }
      if (operation == "listen") {
        caller.listened.insert(event);
      } else {
        caller.listened.erase(event);
      }
      responder.succeed_json("null");
    } else if (operation == "emit") {
      if (!permitted()) return;
      const core::Json payload =
          args.is_object() && args.contains("payload") ? args["payload"] : core::Json(nullptr);
      app_.emit(event, payload);
      responder.succeed_json("null");
    } else {
      refuse_unknown();
    }
    return;
  }

  if (plugin == "webview") {
    if (operation != "create_webview_window") {
      refuse_unknown();
      return;
    }
    if (!permitted()) return;
    const std::string label = string_arg(args, "label");
    if (!valid_label(label)) {
      responder.fail(fmt::format(
          "invalid window label `{}`: use letters, digits and the characters -/:_", label));
      return;
    }
    const core::Json options =
        args.is_object() && args.contains("options") ? args["options"] : core::Json::object();
    WindowSettings settings;
    settings.label = label;
    settings.title = string_arg(options, "title", context_.config.product_name);
    settings.url = string_arg(options, "url", "index.html");
    settings.width = int_arg(options, "width", 800);
    settings.height = int_arg(options, "height", 600);
    settings.decorations = bool_arg(options, "decorations", true);
    settings.resizable = bool_arg(options, "resizable", true);
    settings.centered = bool_arg(options, "center", false);
    settings.maximized = bool_arg(options, "maximized", false);
    settings.visible = bool_arg(options, "visible", true);
    auto created = create_window(settings, caller.label);
    if (!created) {
      responder.fail(created.error());
      return;
    }
    responder.succeed_json("null");
    return;
  }

  if (plugin == "dialog") {
    if (operation == "message") {
      if (!permitted()) return;
      show_message_dialog(window, args, std::move(responder));
    } else if (operation == "confirm") {
      if (!permitted()) return;
      show_confirm_dialog(window, args, std::move(responder));
    } else if (operation == "open" || operation == "save") {
      if (!permitted()) return;
      show_file_dialog(window, operation == "save", args, std::move(responder));
    } else {
      refuse_unknown();
    }
    return;
  }

  if (plugin == "opener") {
    if (operation != "open_url") {
      refuse_unknown();
      return;
    }
    if (!permitted()) return;
    const std::string url = string_arg(args, "url");
    const std::optional<std::string> normalised = normalised_url(url);
    if (!normalised || !url_in_scope(context_.opener_scope, *normalised)) {
      responder.fail(fmt::format("Not allowed to open url {}", url));
      return;
    }
    if (auto opened = platform::open_with_default_application(*normalised); !opened) {
      responder.fail(fmt::format("Failed to open url {}: {}", url, opened.error().text()));
      return;
    }
    responder.succeed_json("null");
    return;
  }
  refuse_unknown();
}

}  // namespace halbor::host
