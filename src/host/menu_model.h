#pragma once
// A toolkit-neutral description of a menu bar. The program describes its menu
// with these records; the host backend turns them into real menus.

#include <string>
#include <vector>

namespace host {

// Entries whose label, accelerator and action the desktop supplies.
enum class PredefinedKind {
  Separator,
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
};

struct MenuEntry {
  enum class Kind { Custom, Check, Predefined };
  Kind kind = Kind::Custom;
  std::string id;           // custom and check items: delivered to the menu-event handler
  std::string label;        // custom and check items
  std::string accelerator;  // "CmdOrCtrl+Shift+S" notation; empty for none
  bool checked = false;     // check items: the mark at creation
  PredefinedKind predefined = PredefinedKind::Separator;  // predefined items
};

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

}  // namespace host
