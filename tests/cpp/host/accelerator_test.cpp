/*
 * Checks that parse_accelerator turns menu shortcut texts into a GDK key value and modifier mask,
 * and that texts it cannot read give an empty result. CmdOrCtrl and Ctrl map to the Control mask
 * and Alt to MOD1. Letters come back as the lower-case key value, Enter as Return, and both a
 * literal plus after the separator and the word Plus give the plus key.
 */
#include <gtest/gtest.h>

#include "host/gtk/menu_bar.h"

namespace {

using host::gtk::parse_accelerator;

TEST(Accelerator, CmdOrCtrlNotation) {
  // Each case pairs an input text with the exact key value and modifier mask expected back.
  struct Case {
    const char* text;
    guint key;
    GdkModifierType modifiers;
  } cases[] = {
      {"CmdOrCtrl+S", GDK_KEY_s, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Shift+S", GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {"CmdOrCtrl+,", GDK_KEY_comma, GDK_CONTROL_MASK},
      {"CmdOrCtrl+\\", GDK_KEY_backslash, GDK_CONTROL_MASK},
      {"CmdOrCtrl+O", GDK_KEY_o, GDK_CONTROL_MASK},
      {"Ctrl+Alt+N", GDK_KEY_n, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK)},
      {"CmdOrCtrl++", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"F5", GDK_KEY_F5, GdkModifierType(0)},
      {"CmdOrCtrl+Enter", GDK_KEY_Return, GDK_CONTROL_MASK},
  };
  for (const auto& c : cases) {
    auto accel = parse_accelerator(c.text);
    // Stops this case if parsing failed, because the two checks below dereference the result.
    ASSERT_TRUE(accel) << c.text;
    EXPECT_EQ(accel->key, c.key) << c.text;
    EXPECT_EQ(accel->modifiers, c.modifiers) << c.text;
  }
}

TEST(Accelerator, UnreadableTextsGiveNothing) {
  // An empty text, an unknown modifier name and an unknown key name each give an empty result
  // rather than a partial shortcut.
  for (const char* text : {"", "Hyper+S", "CmdOrCtrl+NoSuchKey"}) EXPECT_FALSE(parse_accelerator(text)) << text;
}

}  // namespace
