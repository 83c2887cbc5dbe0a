/*
 * Shows the native message, confirmation and file dialogs that page calls ask for, and answers
 * each call through its Responder when the dialog ends. A message box or confirmation allocates a
 * DialogCall shared by two handlers. The response handler answers with the choice and destroys the
 * widget. The destroy handler answers with the cancel value if nothing was answered yet, then
 * frees the call. File dialogs use a GtkFileChooserNative and a FileCall freed in its response
 * handler, which answers with null, a path or an array of paths.
 */
#include <string>

#include "host/host.h"

namespace halbor::host {
namespace {

// A dialog's pending answer; whatever ends the dialog answers it once.
struct DialogCall {
  core::Responder responder;
  std::string cancel_answer;  // JSON text given when the dialog goes without a choice
  bool confirm = false;

  void answer(std::string json_text) {
    // A dialog that got a response reaches answer twice, from response and then from destroy, so
    // the answered check keeps the first answer.
    if (!responder.answered()) responder.succeed_json(std::move(json_text));
  }
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<DialogCall*>(data);
  if (call->confirm) {
    // Only OK or Yes count as consent; Cancel, closing the window or any other response code
    // answers false.
    call->answer(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ? "true" : "false");
  } else {
    call->answer("null");
  }
  // Destroying the widget fires on_dialog_destroy, which frees call, so call must not be touched
  // after this line.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_dialog_destroy(GtkWidget*, gpointer data) {
  auto* call = static_cast<DialogCall*>(data);
  // Also reached when the dialog goes with its parent window without any response; a confirmation
  // then answers false and a message box null.
  call->answer(call->cancel_answer);
  delete call;
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // Any other kind, including an empty one, shows an info box.
  return GTK_MESSAGE_INFO;
}

void show_box(GtkWindow* parent, const MessageDialog& box, core::Responder responder,
              bool confirm) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_DESTROY_WITH_PARENT,
      confirm ? GTK_MESSAGE_QUESTION : message_type(box.kind),
      confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", box.message.c_str());
  if (!box.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  auto* call = new DialogCall{std::move(responder), confirm ? "false" : "null", confirm};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), call);
  gtk_widget_show(dialog);
}

struct FileCall {
  core::Responder responder;
  bool multiple = false;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* call = static_cast<FileCall*>(data);
  // Starts as JSON null, which stays the answer for any response but Accept, and for a single-file
  // accept that returns no names.
  core::Json answer(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    if (call->multiple) {
      answer = core::Json::array();
      for (GSList* item = files; item != nullptr; item = item->next) {
        answer.push_back(static_cast<const char*>(item->data));
      }
    } else if (files != nullptr) {
      // In single mode only the first returned filename is used.
      answer = static_cast<const char*>(files->data);
    }
    g_slist_free_full(files, g_free);
  }
  call->responder.succeed_json(core::to_json_text(answer));
  delete call;
  // The native chooser is not a widget, so the reference it was created with is dropped here,
  // after the answer, to free it.
  g_object_unref(dialog);
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageDialog& box, core::Responder responder) {
  show_box(parent, box, std::move(responder), false);
}

void show_confirm_dialog(GtkWindow* parent, const MessageDialog& box, core::Responder responder) {
  show_box(parent, box, std::move(responder), true);
}

void show_file_dialog(GtkWindow* parent, const FileDialog& request, core::Responder responder) {
  const bool save = request.save;
  // Save mode ignores directory and multiple; for example, save with directory set still gets the
  // SAVE action and the title "Save File".
  const bool directory = !save && request.directory;
  const bool multiple = !save && request.multiple;
  const std::string title =
      request.title.value_or(save ? "Save File" : (directory ? "Open Folder" : "Open File"));
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string& default_path = request.default_path;
  if (!default_path.empty()) {
    // An existing folder opens the chooser there in every mode. Otherwise a save path is split, so
    // docs/notes.txt opens docs when it exists and fills in notes.txt; an open path preselects
    // that file.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else if (save) {
      char* folder = g_path_get_dirname(default_path.c_str());
      char* name = g_path_get_basename(default_path.c_str());
      if (g_file_test(folder, G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  }
  for (const FileDialog::Filter& entry : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.name.c_str());
    for (const std::string& extension : entry.extensions) {
      // Each extension becomes a glob by prefixing "*.", so the extension png matches *.png.
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  auto* call = new FileCall{std::move(responder), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), call);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace halbor::host
