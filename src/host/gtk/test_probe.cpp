/*
 * Reads the running GTK host's main window and its open message boxes into JSON for tests, and
 * closes those boxes by answering them. Both functions look the host up again on every call.
 */
#include "host/test_probe.h"

#include <vector>

#include "host/gtk/gtk_host.h"

namespace host::test_probe {

nlohmann::json window_state() {
  auto* host = gtk::running_host();
  // With no host or no window the result is JSON null, not an object.
  if (!host || !host->window()) return nullptr;
  GtkWindow* w = host->window();
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  nlohmann::json boxes = nlohmann::json::array();
  for (GtkWidget* box : host->message_boxes()) {
    gchar* text = nullptr;
    // The "text" property comes back as a newly allocated copy, freed once pushed; a missing title
    // or text is reported as "".
    g_object_get(box, "text", &text, nullptr);
    boxes.push_back({{"title", gtk_window_get_title(GTK_WINDOW(box)) ? gtk_window_get_title(GTK_WINDOW(box)) : ""},
                     {"text", text ? text : ""}});
    g_free(text);
  }
  GdkPixbuf* icon = gtk_window_get_icon(w);
  GList* defaults = gtk_window_get_default_icon_list();
  // The window counts as having an icon where it has its own or a default icon list is set; only
  // the list itself is freed here.
  bool has_icon = icon || defaults;
  g_list_free(defaults);
  return {{"title", gtk_window_get_title(w) ? gtk_window_get_title(w) : ""},
          {"width", width},
          {"height", height},
          {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))},
          {"focused", static_cast<bool>(gtk_window_is_active(w))},
          {"decorated", static_cast<bool>(gtk_window_get_decorated(w))},
          {"resizable", static_cast<bool>(gtk_window_get_resizable(w))},
          {"maximized", static_cast<bool>(gtk_window_is_maximized(w))},
          {"hasIcon", has_icon},
          {"uri", webkit_web_view_get_uri(host->view()) ? webkit_web_view_get_uri(host->view()) : ""},
          {"messageBoxes", boxes}};
}

void close_message_boxes() {
  auto* host = gtk::running_host();
  if (!host) return;
  // The loop runs over its own copy of the box list.
  std::vector<GtkWidget*> boxes = host->message_boxes();
  // Each box is answered as if its OK button had been pressed.
  for (GtkWidget* box : boxes) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
}

}  // namespace host::test_probe
