/*
 * Describes the menu bar as plain data: small helpers fill MenuEntry records, and app_menu_bar
 * builds five submenus from them. The custom and check ids are the contract with the menu-event
 * handler. It matches them whole, either to page events or to opening the repository page.
 */
#include "menu/menu_bar.h"

#include <string>
#include <utility>

namespace jottique {
namespace {

using host::MenuEntry;
using host::PredefinedKind;

MenuEntry custom(std::string id, std::string label, std::string accelerator = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Custom;
  entry.id = std::move(id);
  entry.label = std::move(label);
  entry.accelerator = std::move(accelerator);
  return entry;
}

// Built on custom, so id, label and accelerator are set the same way; only the kind and the
// starting mark differ.
MenuEntry check(std::string id, std::string label, std::string accelerator, bool checked) {
  MenuEntry entry = custom(std::move(id), std::move(label), std::move(accelerator));
  entry.kind = MenuEntry::Kind::Check;
  entry.checked = checked;
  return entry;
}

// Sets only the kind and which predefined entry it is; id, label and accelerator keep their empty
// defaults.
MenuEntry predefined(PredefinedKind kind) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::Predefined;
  entry.predefined = kind;
  return entry;
}

// A separator is just one more predefined kind, so it goes through predefined like the others.
MenuEntry separator() { return predefined(PredefinedKind::Separator); }

}  // namespace

host::MenuBar app_menu_bar() {
  // Services, Hide Others and Show All do nothing on this desktop, so the
  // application menu leaves them out (and the separator that set Services apart).
  host::Submenu application{"Jottique", {
      predefined(PredefinedKind::About),
      separator(),
      custom("settings", "Settings\u2026", "CmdOrCtrl+,"),
      separator(),
      predefined(PredefinedKind::Hide),
      separator(),
      predefined(PredefinedKind::Quit),
  }};

  host::Submenu file{"File", {
      custom("file-new", "New Document", "CmdOrCtrl+N"),
      custom("file-open", "Open\u2026", "CmdOrCtrl+O"),
      separator(),
      custom("file-save", "Save", "CmdOrCtrl+S"),
      custom("file-save-as", "Save As\u2026", "CmdOrCtrl+Shift+S"),
      separator(),
      predefined(PredefinedKind::CloseWindow),
  }};

  host::Submenu edit{"Edit", {
      predefined(PredefinedKind::Undo),
      predefined(PredefinedKind::Redo),
      separator(),
      predefined(PredefinedKind::Cut),
      predefined(PredefinedKind::Copy),
      predefined(PredefinedKind::Paste),
      predefined(PredefinedKind::SelectAll),
  }};

  // The mark starts set whatever the page's theme; the host flips it on each choice.
  host::Submenu view{"View", {
      check("toggle-dark-mode", "Dark Mode", "CmdOrCtrl+Shift+D", true),
      separator(),
      custom("toggle-sidebar", "Toggle Sidebar", "CmdOrCtrl+\\"),
  }};

  // Its one item, open-repo, is not among the page events; the handler opens the repository
  // address for it instead.
  host::Submenu help{"Help", {
      custom("open-repo", "Jottique on GitHub"),
  }};

  return host::MenuBar{{std::move(application), std::move(file), std::move(edit), std::move(view),
                        std::move(help)}};
}

}  // namespace jottique
