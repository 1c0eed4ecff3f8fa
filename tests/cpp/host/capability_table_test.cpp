/*
 * Checks the capability table built into the app context. It holds 93 grants, all for the main
 * window, spread over eleven plugins, and allows() matches a command name together with a window
 * label and a flag for local content. Names the page calls are allowed; other commands, malformed
 * names and the program's own command names are refused. One context is built lazily and shared by
 * every test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "host/context.h"

namespace {

const host::AppContext& context() {
  // Built once on first use from empty embedded assets, since the capability table does not depend
  // on them.
  static const host::AppContext c = host::build_context({});
  return c;
}

// Takes the text between the colon and the bar; for plugin:event|listen, start is 7 and the bar is
// at 12, which gives substr(7, 5), the text event.
std::string plugin_of(std::string_view command) {
  auto start = command.find(':') + 1;
  return std::string(command.substr(start, command.find('|') - start));
}

TEST(CapabilityTable, GrantsExactly93CommandsToTheMainWindow) {
  const auto& table = context().capabilities;
  EXPECT_EQ(table.size(), 93u);
  for (const auto& grant : table.grants()) EXPECT_EQ(grant.window_label, "main") << grant.command;
}

TEST(CapabilityTable, CountsPerPlugin) {
  std::map<std::string, int> counts;
  for (const auto& grant : context().capabilities.grants()) ++counts[plugin_of(grant.command)];
  // These counts add up to 93, so together with the size check above they rule out grants
  // belonging to a plugin outside this list.
  std::map<std::string, int> expected = {{"app", 7},  {"dialog", 3}, {"event", 4},     {"image", 5},
                                         {"menu", 22}, {"path", 8},   {"resources", 1}, {"shell", 1},
                                         {"tray", 11}, {"webview", 4}, {"window", 27}};
  EXPECT_EQ(counts, expected);
}

TEST(CapabilityTable, AllowsTheCommandsThePageCalls) {
  const auto& table = context().capabilities;
  for (const char* name : {"plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open", "plugin:dialog|save",
                           "plugin:dialog|message", "plugin:shell|open", "plugin:window|start_dragging",
                           "plugin:window|internal_toggle_maximize", "plugin:app|name", "plugin:app|version",
                           "plugin:app|identifier"}) {
    EXPECT_TRUE(table.allows(name, "main", true)) << name;
  }
}

TEST(CapabilityTable, RefusesWhatNoGrantAllows) {
  const auto& table = context().capabilities;
  for (const char* name : {"plugin:window|close", "plugin:window|set_title", "plugin:webview|create_webview_window",
                           "plugin:shell|execute", "plugin:shell|spawn", "plugin:shell|kill",
                           "plugin:shell|stdin_write", "plugin:dialog|confirm", "plugin:dialog|ask", "plugin:log|log",
                           "plugin:app|app_hide", "plugin:app|default_window_icon", "plugin:window|toggle_maximize",
                           "plugin:fs|read_file", "plugin:window|", "plugin:", "open_document"}) {
    EXPECT_FALSE(table.allows(name, "main", true)) << name;
  }
}

TEST(CapabilityTable, GrantsOnlyTheMainWindowAndLocalContent) {
  const auto& table = context().capabilities;
  // A granted command is refused for another window label, and also for the main window when the
  // content is not local.
  EXPECT_FALSE(table.allows("plugin:app|name", "settings", true));
  EXPECT_FALSE(table.allows("plugin:app|name", "main", false));
}

}  // namespace
