/*
 * Checks the bar that app_menu_bar builds: the order of its submenus, the entries of each one, and
 * rules that hold across all of them. describe turns each entry into one text line, so ElementsAre
 * reports a mismatching field in readable form. Predefined entries are shown by kind name alone,
 * because their id, label and accelerator are expected to be empty.
 */
#include "menu/menu_bar.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace jottique {
namespace {

using host::MenuEntry;
using host::PredefinedKind;
using ::testing::ElementsAre;

// Maps each predefined kind to the short name used in the expected lines. The return after the
// switch is reached only for values outside the enumeration.
std::string predefined_name(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Separator: return "separator";
    case PredefinedKind::About: return "About";
    case PredefinedKind::Services: return "Services";
    case PredefinedKind::Hide: return "Hide";
    case PredefinedKind::HideOthers: return "HideOthers";
    case PredefinedKind::ShowAll: return "ShowAll";
    case PredefinedKind::Quit: return "Quit";
    case PredefinedKind::CloseWindow: return "CloseWindow";
    case PredefinedKind::Undo: return "Undo";
    case PredefinedKind::Redo: return "Redo";
    case PredefinedKind::Cut: return "Cut";
    case PredefinedKind::Copy: return "Copy";
    case PredefinedKind::Paste: return "Paste";
    case PredefinedKind::SelectAll: return "SelectAll";
  }
  return "?";
}

// One readable line per entry, so a mismatch shows exactly which field differs.
std::string describe(const MenuEntry& entry) {
  switch (entry.kind) {
    case MenuEntry::Kind::Custom:
      // Fields are joined with " | ", so an empty accelerator leaves a trailing separator, as the
      // Help item's expected line shows.
      return "custom " + entry.id + " | " + entry.label + " | " + entry.accelerator;
    case MenuEntry::Kind::Check:
      // The checked state goes last, so a wrong initial state shows up as one differing word.
      return "check " + entry.id + " | " + entry.label + " | " + entry.accelerator +
             (entry.checked ? " | checked" : " | unchecked");
    case MenuEntry::Kind::Predefined:
      return predefined_name(entry.predefined);
  }
  return "?";
}

std::vector<std::string> describe(const host::Submenu& submenu) {
  std::vector<std::string> lines;
  for (const MenuEntry& entry : submenu.entries) lines.push_back(describe(entry));
  return lines;
}

std::vector<std::string> titles(const host::MenuBar& bar) {
  std::vector<std::string> result;
  for (const host::Submenu& submenu : bar.submenus) result.push_back(submenu.title);
  return result;
}

TEST(MenuBar, HasTheFiveSubmenusInOrder) {
  EXPECT_THAT(titles(app_menu_bar()), ElementsAre("Jottique", "File", "Edit", "View", "Help"));
}

// The expected list has seven entries, three of them separators, with Settings as the third entry.
TEST(MenuBar, ApplicationMenuLeavesOutWhatThisDesktopHasNoUseFor) {
  // No Services, Hide Others or Show All; one separator where Services stood.
  EXPECT_THAT(describe(app_menu_bar().submenus.at(0)),
              ElementsAre("About", "separator", "custom settings | Settings\u2026 | CmdOrCtrl+,", "separator", "Hide",
                          "separator", "Quit"));
}

TEST(MenuBar, FileMenu) {
  EXPECT_THAT(describe(app_menu_bar().submenus.at(1)),
              ElementsAre("custom file-new | New Document | CmdOrCtrl+N", "custom file-open | Open\u2026 | CmdOrCtrl+O",
                          "separator", "custom file-save | Save | CmdOrCtrl+S",
                          "custom file-save-as | Save As\u2026 | CmdOrCtrl+Shift+S", "separator", "CloseWindow"));
}

TEST(MenuBar, EditMenu) {
  EXPECT_THAT(describe(app_menu_bar().submenus.at(2)),
              ElementsAre("Undo", "Redo", "separator", "Cut", "Copy", "Paste", "SelectAll"));
}

TEST(MenuBar, ViewMenuStartsWithDarkModeChecked) {
  EXPECT_THAT(describe(app_menu_bar().submenus.at(3)),
              ElementsAre("check toggle-dark-mode | Dark Mode | CmdOrCtrl+Shift+D | checked", "separator",
                          "custom toggle-sidebar | Toggle Sidebar | CmdOrCtrl+\\"));
}

TEST(MenuBar, HelpItemHasNoAccelerator) {
  EXPECT_THAT(describe(app_menu_bar().submenus.at(4)), ElementsAre("custom open-repo | Jottique on GitHub | "));
}

// Labels must use the single character U+2026, never three dots.
TEST(MenuBar, EllipsesAreTheSingleCharacter) {
  for (const host::Submenu& submenu : app_menu_bar().submenus) {
    for (const MenuEntry& entry : submenu.entries) {
      EXPECT_EQ(entry.label.find("..."), std::string::npos) << entry.label;
    }
  }
  // This checks the raw bytes E2 80 A6, which are the UTF-8 form of U+2026. Entry 2 of the first
  // submenu is Settings, as the application menu test lists it.
  EXPECT_EQ(app_menu_bar().submenus.at(0).entries.at(2).label, "Settings\xE2\x80\xA6");
}

TEST(MenuBar, IdsAreUniqueAndOnlyCustomItemsCarryLabels) {
  std::vector<std::string> ids;
  for (const host::Submenu& submenu : app_menu_bar().submenus) {
    for (const MenuEntry& entry : submenu.entries) {
      // Predefined entries must have no id, label or accelerator. The other entries add their ids
      // in menu order, so the expected list fixes that order, and a duplicate would show up as a
      // mismatch.
      if (entry.kind == MenuEntry::Kind::Predefined) {
        EXPECT_TRUE(entry.id.empty() && entry.label.empty() && entry.accelerator.empty()) << describe(entry);
      } else {
        ids.push_back(entry.id);
      }
    }
  }
  EXPECT_THAT(ids, ElementsAre("settings", "file-new", "file-open", "file-save", "file-save-as", "toggle-dark-mode",
                               "toggle-sidebar", "open-repo"));
}

TEST(MenuBar, NoSubmenuHasNeighbouringOrEdgeSeparators) {
  for (const host::Submenu& submenu : app_menu_bar().submenus) {
    const auto& entries = submenu.entries;
    // ASSERT_FALSE ends the whole test on an empty submenu, before front() and back() could be
    // called on an empty vector.
    ASSERT_FALSE(entries.empty()) << submenu.title;
    auto is_separator = [](const MenuEntry& e) {
      return e.kind == MenuEntry::Kind::Predefined && e.predefined == PredefinedKind::Separator;
    };
    EXPECT_FALSE(is_separator(entries.front())) << submenu.title;
    EXPECT_FALSE(is_separator(entries.back())) << submenu.title;
    // Starting at 1 keeps entries[i - 1] in range. For seven entries this checks the pairs (0,1)
    // through (5,6).
    for (size_t i = 1; i < entries.size(); ++i) {
      EXPECT_FALSE(is_separator(entries[i - 1]) && is_separator(entries[i])) << submenu.title << " at " << i;
    }
  }
}

}  // namespace
}  // namespace jottique
