// The application menu: a GtkMenuBar above the web view, built from the
// toolkit-neutral MenuBar, with accelerators on the main window.

#include "host/gtk/menu_bar.h"

#include <cctype>
#include <map>
#include <memory>
#include <sstream>

#include "host/gtk/gtk_host.h"

namespace host::gtk {

namespace {

// Casting each byte to unsigned char keeps std::tolower defined for bytes above 127, which pass
// through unchanged.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Tries, in order: a single character, the case-insensitive table, F1 to F24, then GDK's own key
// names as written; 0 means no key. For example "S" gives the keyval of 's', "PageUp" is lowered
// to "pageup" and gives GDK_KEY_Page_Up, and "F5" gives GDK_KEY_F1 + 4.
guint key_from_name(const std::string& name) {
  static const std::map<std::string, guint> kNamed = {
      {"plus", GDK_KEY_plus},        {"space", GDK_KEY_space},     {"tab", GDK_KEY_Tab},
      {"enter", GDK_KEY_Return},     {"return", GDK_KEY_Return},   {"esc", GDK_KEY_Escape},
      {"escape", GDK_KEY_Escape},    {"backspace", GDK_KEY_BackSpace}, {"delete", GDK_KEY_Delete},
      {"insert", GDK_KEY_Insert},    {"home", GDK_KEY_Home},       {"end", GDK_KEY_End},
      {"pageup", GDK_KEY_Page_Up},   {"pagedown", GDK_KEY_Page_Down}, {"up", GDK_KEY_Up},
      {"down", GDK_KEY_Down},        {"left", GDK_KEY_Left},       {"right", GDK_KEY_Right},
      {"arrowup", GDK_KEY_Up},       {"arrowdown", GDK_KEY_Down},  {"arrowleft", GDK_KEY_Left},
      {"arrowright", GDK_KEY_Right},
  };
  // A one-character key is lowered, so "Ctrl+S" and "Ctrl+s" bind the same key; Shift must be
  // named as a modifier.
  if (name.size() == 1) {
    return gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(name[0]))));
  }
  auto found = kNamed.find(lower(name));
  if (found != kNamed.end()) return found->second;
  // parse_accelerator never passes an empty name and one-character names returned above, so
  // name[1] exists here. atoi reads the leading digits: "F12" gives GDK_KEY_F1 + 11, while "F25"
  // falls through to the GDK name lookup.
  if ((name[0] == 'F' || name[0] == 'f') && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 24) return GDK_KEY_F1 + static_cast<guint>(n - 1);
  }
  // GDK answers GDK_KEY_VoidSymbol for a name it does not know; turning that into 0 makes
  // parse_accelerator reject the text.
  guint key = gdk_keyval_from_name(name.c_str());
  return key == GDK_KEY_VoidSymbol ? 0 : key;
}

}  // namespace

// Every part but the last must be a known modifier, or the whole text is rejected. Cmd, Command
// and CmdOrCtrl all map to Control here. For example "CmdOrCtrl+Shift+S" splits into CmdOrCtrl,
// Shift and S, giving CONTROL|SHIFT with the key 's'.
std::optional<Accelerator> parse_accelerator(const std::string& text) {
  if (text.empty()) return std::nullopt;
  Accelerator accel;
  // Split on '+', but a trailing "+" (as in "Ctrl++") is the key itself.
  std::vector<std::string> parts;
  std::string current;
  // A '+' only separates parts when a part is in progress. So in "Ctrl++" the second '+' becomes
  // the key, giving the parts "Ctrl" and "+". In "a+" the trailing '+' is dropped and only "a"
  // remains.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && !current.empty()) {
      parts.push_back(current);
      current.clear();
    } else {
      current += text[i];
    }
  }
  if (!current.empty()) parts.push_back(current);
  if (parts.empty()) return std::nullopt;
  // Modifiers are OR-ed into the mask, so naming one twice, as in "Ctrl+Control+X", changes
  // nothing.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = lower(parts[i]);
    if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control" || m == "cmd" ||
        m == "command") {
      accel.modifiers = GdkModifierType(accel.modifiers | GDK_CONTROL_MASK);
    } else if (m == "shift") {
      accel.modifiers = GdkModifierType(accel.modifiers | GDK_SHIFT_MASK);
    } else if (m == "alt" || m == "option") {
      accel.modifiers = GdkModifierType(accel.modifiers | GDK_MOD1_MASK);
    } else if (m == "super" || m == "meta") {
      accel.modifiers = GdkModifierType(accel.modifiers | GDK_SUPER_MASK);
    } else {
      return std::nullopt;
    }
  }
  accel.key = key_from_name(parts.back());
  if (accel.key == 0) return std::nullopt;
  return accel;
}

namespace {

// This is the heap record that the "activate" handler of one custom item receives. The
// connection's destroy notify frees it when that connection goes away.
struct ItemData {
  GtkHost* host;
  std::string id;
};

// An empty or unreadable accelerator text leaves the item without a shortcut and raises no error.
// GTK_ACCEL_VISIBLE shows the shortcut beside the label.
void add_accelerator(GtkWidget* item, GtkAccelGroup* group, const std::string& text) {
  if (auto accel = parse_accelerator(text)) {
    gtk_widget_add_accelerator(item, "activate", group, accel->key, accel->modifiers, GTK_ACCEL_VISIBLE);
  }
}

void on_custom_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  item->host->menu_item_chosen(item->id);
}

// The command acts on whatever the page has focused or selected in the main view.
void editing_command(GtkHost* host, const char* command) {
  webkit_web_view_execute_editing_command(host->view(), command);
}

// The label uses '_' mnemonics and the accelerator uses the same notation that parse_accelerator
// reads. The action is a plain function pointer, so each lambda below must capture nothing.
struct Predefined {
  const char* label;
  const char* accelerator;
  void (*action)(GtkHost*);
};

// Kinds that have no GTK counterpart yield nothing and are dropped by set_menu. Separator never
// reaches this function, because set_menu handles it first.
std::optional<Predefined> predefined(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::About:
      return Predefined{"_About", "", [](GtkHost* host) {
        const auto& pkg = host->context().package;
        gtk_show_about_dialog(host->window(), "program-name", pkg.name.c_str(), "version",
                              host->context().version_text.c_str(), "comments", pkg.description.c_str(), nullptr);
      }};
    case PredefinedKind::Hide:
      // Minimise rather than hide: a hidden only window could not be brought back.
      return Predefined{"_Hide", "", [](GtkHost* host) { gtk_window_iconify(host->window()); }};
    case PredefinedKind::Quit:
      // Ending gtk_main returns control to run_application, which flushes output and ends the
      // process.
      return Predefined{"_Quit", "CmdOrCtrl+Q", [](GtkHost*) { gtk_main_quit(); }};
    case PredefinedKind::CloseWindow:
      // This closes the window the same way the title-bar button does.
      return Predefined{"_Close Window", "CmdOrCtrl+W", [](GtkHost* host) { gtk_window_close(host->window()); }};
    case PredefinedKind::Undo:
      return Predefined{"_Undo", "CmdOrCtrl+Z", [](GtkHost* h) { editing_command(h, WEBKIT_EDITING_COMMAND_UNDO); }};
    case PredefinedKind::Redo:
      return Predefined{"_Redo", "CmdOrCtrl+Shift+Z",
                        [](GtkHost* h) { editing_command(h, WEBKIT_EDITING_COMMAND_REDO); }};
    case PredefinedKind::Cut:
      return Predefined{"Cu_t", "CmdOrCtrl+X", [](GtkHost* h) { editing_command(h, WEBKIT_EDITING_COMMAND_CUT); }};
    case PredefinedKind::Copy:
      return Predefined{"_Copy", "CmdOrCtrl+C", [](GtkHost* h) { editing_command(h, WEBKIT_EDITING_COMMAND_COPY); }};
    case PredefinedKind::Paste:
      return Predefined{"_Paste", "CmdOrCtrl+V",
                        [](GtkHost* h) { editing_command(h, WEBKIT_EDITING_COMMAND_PASTE); }};
    case PredefinedKind::SelectAll:
      return Predefined{"Select _All", "CmdOrCtrl+A",
                        [](GtkHost* h) { editing_command(h, WEBKIT_EDITING_COMMAND_SELECT_ALL); }};
    default:
      return std::nullopt;  // Services, Hide Others, Show All: nothing like them on this desktop
  }
}

}  // namespace

// Builds a complete new bar and only then swaps it for the old one. It needs create_main_window to
// have run first, because the window, layout_ and accel_group_ must exist. Every submenu shares
// the window's accelerator group.
jottique::Outcome<void> GtkHost::set_menu(const MenuBar& bar) {
  if (!window_) return jottique::fail("the main window does not exist");
  GtkWidget* menu_bar = gtk_menu_bar_new();
  for (const auto& submenu : bar.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(submenu.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_);
    // Leading separators are skipped and runs of separators collapse into one; a trailing
    // separator stays. For example, Sep, Copy, Sep, Sep, Paste gives Copy, Sep, Paste.
    bool last_was_separator = true;  // no separator at the top
    for (const auto& entry : submenu.entries) {
      GtkWidget* item = nullptr;
      if (entry.kind == MenuEntry::Kind::Predefined) {
        if (entry.predefined == PredefinedKind::Separator) {
          if (last_was_separator) continue;
          item = gtk_separator_menu_item_new();
          last_was_separator = true;
          gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
          continue;
        }
        auto info = predefined(entry.predefined);
        // A dropped kind does not reset last_was_separator. So Copy, Sep, Services, Sep, Paste
        // still gives only one separator.
        if (!info) continue;
        std::string label = info->label;
        if (entry.predefined == PredefinedKind::About) label = "_About " + context_.package.name;
        item = gtk_menu_item_new_with_mnemonic(label.c_str());
        auto action = info->action;
        // The action pointer is stored on the item itself, so one captureless handler, turned into
        // a function pointer by the unary +, serves every predefined item. The handler gets the
        // host through the user data.
        g_object_set_data(G_OBJECT(item), "jottique-action", reinterpret_cast<gpointer>(action));
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer host) {
          auto act = reinterpret_cast<void (*)(GtkHost*)>(g_object_get_data(G_OBJECT(self), "jottique-action"));
          act(static_cast<GtkHost*>(host));
        }), this);
        add_accelerator(item, accel_group_, info->accelerator);
      } else {
        // Custom labels are taken without mnemonics, so an underscore in them shows as written.
        if (entry.kind == MenuEntry::Kind::Check) {
          item = gtk_check_menu_item_new_with_label(entry.label.c_str());
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        } else {
          item = gtk_menu_item_new_with_label(entry.label.c_str());
        }
        // One record is allocated per item. The destroy notify passed with the connection deletes
        // it, so destroying the old bar frees these records.
        auto* data = new ItemData{this, entry.id};
        // "activate" runs after the check mark has flipped.
        g_signal_connect_data(item, "activate", G_CALLBACK(on_custom_activate), data,
                              [](gpointer d, GClosure*) { delete static_cast<ItemData*>(d); }, GConnectFlags(0));
        add_accelerator(item, accel_group_, entry.accelerator);
      }
      last_was_separator = false;
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), top);
  }
  // The old bar is destroyed only after its replacement is complete.
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = menu_bar;
  // Packing with no expand and no fill gives the bar only its natural height in layout_.
  gtk_box_pack_start(GTK_BOX(layout_), menu_bar_, FALSE, FALSE, 0);
  // GTK 3 creates widgets hidden, so the new bar and all its items must be shown here.
  gtk_widget_show_all(menu_bar_);
  return {};
}

}  // namespace host::gtk
