/*
 * Tests setup_menu against FakeApp. On success the menu bar is installed and exactly one handler
 * is registered, and that handler maps ids to the same emissions and opens as handle_menu_event.
 * When set_menu fails, its error text comes back, and no handler or menu is left behind.
 */
#include "menu/setup_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_app.h"
#include "menu/menu_bar.h"

namespace jottique {
namespace {

using testing::Emission;
using testing::FakeApp;
using ::testing::ElementsAre;

TEST(SetupMenu, SetsTheMenuBarAndRegistersTheHandler) {
  FakeApp app;
  Outcome<void> result = setup_menu(app);
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(app.menu.has_value());
  ASSERT_EQ(app.menu->submenus.size(), app_menu_bar().submenus.size());
  EXPECT_EQ(app.menu->submenus[1].entries[0].id, "file-new");
  EXPECT_EQ(app.handlers_registered, 1);

  // Calling the stored handler fires menu events as the desktop would. file-new and
  // toggle-dark-mode emit, and open-repo opens one address.
  app.menu_handler("file-new");
  app.menu_handler("open-repo");
  app.menu_handler("toggle-dark-mode");
  EXPECT_THAT(app.emissions, ElementsAre(Emission{"file-new", "new"}, Emission{"dark-mode-toggle", "toggle"}));
  EXPECT_EQ(app.opened.size(), 1u);
}

TEST(SetupMenu, AFailureToSetTheMenuIsReturnedAndNoHandlerIsRegistered) {
  FakeApp app;
  app.set_menu_error = "menu facility refused";
  Outcome<void> result = setup_menu(app);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "menu facility refused");
  EXPECT_EQ(app.handlers_registered, 0);
  EXPECT_FALSE(app.menu.has_value());
}

}  // namespace
}  // namespace jottique
