// Native file and message dialogs, modal to the main window and answered
// through their response signal so the event loop keeps running.

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "common/paths.h"
#include "host/gtk/gtk_host.h"

namespace host::gtk {

namespace {

// Turns each FileFilter into one GTK filter, with one glob pattern per extension, added in the
// given order.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // "*" is kept as a match-all pattern rather than becoming "*.*".
      if (ext == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Match the extension whatever its case ("notes.JSON" too).
      std::string pattern = "*.";
      // Each letter becomes a bracket pair and other characters stay as they are: "json" gives
      // "*.[jJ][sS][oO][nN]" and "mp3" gives "*.[mM][pP]3"; the unsigned cast keeps isalpha away
      // from negative chars.
      for (char c : ext) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(u));
          pattern += static_cast<char>(std::toupper(u));
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// A default path may be a folder, a bare file name or a path to a file.
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  // An absent or empty path leaves the chooser's defaults.
  if (!path || path->empty()) return;
  if (jottique::is_folder(*path)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  auto slash = path->rfind('/');
  // Splits at the last slash: "/home/u/notes.json" gives folder "/home/u" and name "notes.json",
  // "/notes.json" keeps "/" as the folder, and "notes.json" has no folder.
  std::string folder = slash == std::string::npos ? "" : path->substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
  // A folder that doesn't exist is skipped, leaving the chooser where it was.
  if (!folder.empty() && jottique::is_folder(folder)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  // Saving prefills the name; opening selects the file by its full path, but only when the path
  // had a folder part.
  if (saving) {
    if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
  } else if (!folder.empty()) {
    gtk_file_chooser_set_filename(chooser, path->c_str());
  }
}

// Carries a completion through the signal's data pointer; the response handler adopts it into a
// unique_ptr, so it is freed when that handler ends.
template <class Done>
struct DialogState {
  Done done;
};

}  // namespace

void GtkHost::choose_files(const OpenDialogOptions& options,
                           std::function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(options.directory ? "Open Folder" : "Open File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), window_, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // Local only, so the chooser answers with filesystem paths.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, false);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  using State = DialogState<std::function<void(std::optional<std::vector<std::string>>)>>;
  auto* state = new State{std::move(done)};
  // The + turns the captureless lambda into a plain function pointer for G_CALLBACK; any response
  // other than accept, such as cancel or closing the dialog, answers nullopt.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
    std::unique_ptr<State> state(static_cast<State*>(data));
    std::optional<std::vector<std::string>> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      chosen.emplace();
      // The list and its strings belong to the caller: each string is copied and freed, then the
      // list itself.
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
      for (GSList* it = files; it; it = it->next) {
        chosen->push_back(static_cast<char*>(it->data));
        g_free(it->data);
      }
      g_slist_free(files);
    }
    // The dialog is gone before done runs; the state goes after, when the unique_ptr leaves scope.
    gtk_widget_destroy(GTK_WIDGET(d));
    state->done(std::move(chosen));
  }), state);
  gtk_widget_show(dialog);
}

void GtkHost::choose_save_path(const SaveDialogOptions& options, std::function<void(std::optional<std::string>)> done) {
  std::string title = options.title.value_or("Save File");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), window_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks before accepting an existing file, so an accept means the user agreed to overwrite
  // it.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, options.filters);
  apply_default_path(chooser, options.default_path, true);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  using State = DialogState<std::function<void(std::optional<std::string>)>>;
  auto* state = new State{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
    std::unique_ptr<State> state(static_cast<State*>(data));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      // An accepted dialog with no filename answers nullopt, as a cancel does.
      if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
        chosen = name;
        g_free(name);
      }
    }
    gtk_widget_destroy(GTK_WIDGET(d));
    state->done(std::move(chosen));
  }), state);
  gtk_widget_show(dialog);
}

void GtkHost::show_message(const MessageOptions& options, std::function<void()> done) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  // Only "warning" and "error" change the type; "info" and any other kind show as info.
  if (options.kind == "warning") type = GTK_MESSAGE_WARNING;
  if (options.kind == "error") type = GTK_MESSAGE_ERROR;
  // The message goes through "%s", so its text is never read as a format string.
  GtkWidget* dialog = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_OK, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.value_or(context_.package.name).c_str());
  message_boxes_.push_back(dialog);

  // The box goes either way: answered, or destroyed with the window before
  // that. Its "destroy" handler takes it off the list, and the state goes
  // with that handler.
  struct State {
    GtkHost* host;
    std::function<void()> done;
  };
  auto* state = new State{this, std::move(done)};
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget* box, gpointer data) {
        auto& boxes = static_cast<State*>(data)->host->message_boxes();
        // Erase-remove drops every entry equal to this box.
        boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
      }),
      state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
    // Moved out first because destroying the box frees the state; a box destroyed with the window
    // while still unanswered never calls done.
    std::function<void()> answered = std::move(static_cast<State*>(data)->done);
    gtk_widget_destroy(GTK_WIDGET(d));  // frees the state
    answered();
  }), state);
  gtk_widget_show(dialog);
}

}  // namespace host::gtk
