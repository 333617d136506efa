/*
 * Answers the "plugin:dialog" commands open, save and message with GTK file choosers and message
 * dialogs, or, when an answer source is installed, with the next scripted answer. handle reads the
 * arguments as an object and dispatches through a name table. open and save share pick_file, which
 * grants each picked path to the shared PathScope and answers with a path, a list of paths or
 * null. Each shown dialog carries a heap record holding the responder, which its response handler
 * uses to answer before freeing the record along with the dialog.
 */
#include "platform/gtk/dialog_service.h"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/command_arguments.h"

namespace lumenpage::platform {

namespace {

using nlohmann::json;

DialogAnswerSource& answer_source() {
  // A function-local static is built on first use, so set_dialog_answer_source can be called from
  // another file's static initialiser without depending on the order in which files are
  // initialised.
  static DialogAnswerSource source;
  return source;
}

// The window that dialogs belong to: the active top-level window, else the first one.
GtkWindow* parent_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* chosen = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    // Invisible windows are skipped. The first visible window is taken, and an active visible
    // window replaces it; with no visible window the result is null and the dialog has no parent.
    if (chosen == nullptr || gtk_window_is_active(window)) chosen = window;
  }
  g_list_free(windows);
  return chosen;
}

// "*.epub" matching any letter case.
std::string case_insensitive_pattern(const std::string& extension) {
  // "epub" becomes "*.[eE][pP][uU][bB]". A glob character in an extension is set alone in
  // brackets, so "a?" becomes "*.[aA][?]", and every other byte is copied as it is.
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& text : filter.extensions) {
      // An extension of exactly "*" is kept as the bare pattern that matches every name.
      gtk_file_filter_add_pattern(gtk_filter,
                                  text == "*" ? "*" : case_insensitive_pattern(text).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, bool save, const std::string& path) {
  if (path.empty()) return;
  const std::filesystem::path default_path(path);
  std::error_code error;
  // The error_code form of is_directory returns false instead of throwing when it fails, for
  // example on a path that does not exist, so such a path takes the next branch.
  if (default_path.is_absolute() && std::filesystem::is_directory(default_path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (default_path.is_absolute()) {
    // For "/home/u/book.epub" the chooser opens in /home/u; a save dialog proposes book.epub as
    // the name, and an open dialog preselects the file.
    gtk_file_chooser_set_current_folder(chooser, default_path.parent_path().c_str());
    if (save) {
      gtk_file_chooser_set_current_name(chooser, default_path.filename().c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    }
  } else if (save) {
    // A relative path only serves as a proposed name when saving; an open dialog ignores it.
    gtk_file_chooser_set_current_name(chooser, path.c_str());
  }
}

// Lives from the chooser's creation until its response. dialog is the reference the chooser was
// created with and is released there, and scope shares the service's PathScope so that picked
// paths can be granted.
struct ChooserRun {
  GtkFileChooserNative* dialog;
  std::shared_ptr<PathScope> scope;
  Responder respond;
  bool multiple;
};

struct MessageRun {
  std::vector<std::string> labels;
  Responder respond;
};

}  // namespace

void set_dialog_answer_source(DialogAnswerSource source) { answer_source() = std::move(source); }

void DialogService::handle(std::string_view command, const CommandRequest& request,
                           const Responder& respond) {
  using Handler = void (DialogService::*)(const json& arguments, const Responder& respond);
  static constexpr std::pair<std::string_view, Handler> kCommands[] = {
      {"open", &DialogService::open},
      {"save", &DialogService::save},
      {"message", &DialogService::message},
  };
  const std::string name(command);
  // The arguments are read before the name is looked up: a body that is not an object is
  // refused as such whatever it names.
  auto arguments =
      CommandArguments(request, name).object(name == "message" ? "message" : "options");
  if (!arguments) return respond(error_response(arguments.error()));
  if (const Handler* handler = find_command(kCommands, name)) {
    return (this->**handler)(arguments.value(), respond);
  }
  respond(not_found_response("plugin:dialog|" + name));
}

void DialogService::open(const json& arguments, const Responder& respond) {
  pick_file(false, arguments, respond);
}

void DialogService::save(const json& arguments, const Responder& respond) {
  pick_file(true, arguments, respond);
}

void DialogService::pick_file(bool save, const json& arguments, const Responder& respond) {
  // The options are checked even when a scripted answer follows, so a malformed request is refused
  // in the test build just as in the shipped one.
  auto options = read_file_dialog_options(save ? "save" : "open", arguments);
  if (!options) return respond(error_response(options.error()));
  if (auto scripted = scripted_answer(save ? "save" : "open")) {
    // A scripted path is granted to the scope like a picked one, and null stands for a cancelled
    // dialog; either way the scripted value is echoed to the page as the answer.
    if (scripted->is_string()) {
      scope_->allow_file(scripted->get<std::string>(),
                         save ? PickedIn::save_dialog : PickedIn::open_dialog);
    } else if (!scripted->is_null()) {
      return respond(error_response("scripted answer is not a path or null"));
    }
    return respond(json_response(scripted->dump()));
  }
  open_file_chooser(save, options.value(), respond);
}

void DialogService::message(const json& arguments, const Responder& respond) {
  auto options = read_message_options(arguments);
  if (!options) return respond(error_response(options.error()));
  if (auto scripted = scripted_answer("message")) {
    // A scripted label is passed through as it stands and is not checked against the dialog's
    // labels.
    if (!scripted->is_string()) return respond(error_response("scripted answer is not a label"));
    return respond(json_response(scripted->dump()));
  }
  show_message(options.value(), respond);
}

std::optional<json> DialogService::scripted_answer(std::string_view kind) {
  const auto& source = answer_source();
  return source ? source(kind) : std::nullopt;
}

void DialogService::open_file_chooser(bool save, const FileDialogOptions& options,
                                      const Responder& respond) {
  // Folder picking and multiple selection apply only to open; a save dialog ignores both.
  const bool directory = !save && options.directory;
  const bool multiple = !save && options.multiple;
  const std::string& title = options.title;
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), parent_window(), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, save, options.default_path);

  // The record holds the only reference to the dialog, along with copies of the responder and the
  // scope; the response handler releases both.
  auto* run = new ChooserRun{dialog, scope_, respond, multiple};
  g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer data) {
        auto* run = static_cast<ChooserRun*>(data);
        json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(run->dialog));
          json paths = json::array();
          const auto action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(run->dialog));
          // The action is read back from the chooser: SELECT_FOLDER grants each path as a
          // directory, and the other actions grant it as a file picked in the open or save dialog.
          const bool folders = action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
          const PickedIn dialog = action == GTK_FILE_CHOOSER_ACTION_SAVE ? PickedIn::save_dialog
                                                                         : PickedIn::open_dialog;
          for (GSList* item = files; item != nullptr; item = item->next) {
            const std::string path = static_cast<char*>(item->data);
            folders ? run->scope->allow_directory(path) : run->scope->allow_file(path, dialog);
            paths.push_back(path);
          }
          g_slist_free_full(files, g_free);
          // With multiple selection the answer is the array, possibly empty; otherwise it is the
          // first path, or null if there is none. A cancelled or closed chooser answers null.
          if (run->multiple) {
            answer = paths;
          } else if (!paths.empty()) {
            answer = paths[0];
          }
        }
        run->respond(json_response(json_text(answer)));
        g_object_unref(run->dialog);
        delete run;
      }),
      run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DialogService::show_message(const MessageOptions& options, const Responder& respond) {
  const std::string& kind = options.kind;
  const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                              : kind == "error" ? GTK_MESSAGE_ERROR
                                                : GTK_MESSAGE_INFO;
  auto* run = new MessageRun{options.labels, respond};
  GtkWidget* dialog = gtk_message_dialog_new(parent_window(), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  const std::string& title = options.title;
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Confirming button last, as GTK lays out dialogs; the response id is the label's index.
  for (std::size_t i = run->labels.size(); i-- > 0;) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), run->labels[i].c_str(), static_cast<gint>(i));
  }
  // The declining button (the last label) is the default and has the focus: an Enter or a Space
  // pressed out of habit never confirms what the dialog asks, such as a removal.
  const auto declining = static_cast<gint>(run->labels.size() - 1);
  // labels is never empty here, because read_message_options returns an error instead. With the
  // single label "Ok", index 0 is both the declining and the confirming button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), declining);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), declining)) {
    gtk_widget_grab_focus(button);
  }
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                     auto* run = static_cast<MessageRun*>(data);
                     // Closing the dialog counts as the last (declining) button.
                     const std::size_t index =
                         response >= 0 && static_cast<std::size_t>(response) < run->labels.size()
                             ? static_cast<std::size_t>(response)
                             : run->labels.size() - 1;
                     // With labels {"Yes", "No"}, closing the window sends a negative response id,
                     // and the answer is "No".
                     run->respond(json_response(json_text(json(run->labels[index]))));
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                     delete run;
                   }),
                   run);
  gtk_widget_show_all(dialog);
}

}  // namespace lumenpage::platform
