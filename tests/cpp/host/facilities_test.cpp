/*
 * Checks the facilities that provide plugin commands: dialog and shell, installed on a desktop,
 * plus the event, app and window commands built directly. Each yields FacilityParts, a list of
 * named command functions plus scripts for the page. The call helper runs one command with a
 * recording responder and turns an exception into a rejection, the way the router does.
 * FakeDesktop stands in for the desktop, recording dialog options, opened addresses, scripts,
 * drags and maximize toggles, and returning preset choices.
 */
#include <gtest/gtest.h>

#include <map>

#include "fakes.h"
#include "host/context.h"
#include "host/core_facilities.h"
#include "host/facility.h"

namespace {

using host_test::FakeDesktop;
using host_test::RecordingResponder;
using nlohmann::json;

// Runs one command of a facility's parts and returns its only answer.
RecordingResponder::Answer call(const host::FacilityParts& parts, const std::string& name, const json& args) {
  // Searches the parts by name and runs the first match; if none matches, the test fails and an
  // empty answer is returned.
  for (const auto& [command_name, command] : parts.commands) {
    if (command_name != name) continue;
    auto responder = std::make_shared<RecordingResponder>();
    try {
      command(args, responder);
    } catch (const std::exception& e) {
      responder->reject(e.what());
    }
    EXPECT_EQ(responder->answers.size(), 1u) << name;
    // at(0) throws if the command never answered, so a missing answer is not read as an empty one.
    return responder->answers.at(0);
  }
  ADD_FAILURE() << "no command " << name;
  return {};
}

TEST(DialogFacility, OpenPassesOptionsAndAnswersAPathOrNull) {
  FakeDesktop desktop;
  auto parts = host::dialog_facility().install(desktop);
  json args = {{"options", {{"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}}, {"defaultPath", "/tmp"},
                            {"title", "Open notes"}}}};
  // The fake desktop has no file to choose yet, so the dialog counts as cancelled and the answer
  // is null.
  EXPECT_EQ(call(parts, "plugin:dialog|open", args).value, nullptr);  // cancelled
  ASSERT_TRUE(desktop.last_open);
  ASSERT_EQ(desktop.last_open->filters.size(), 1u);
  EXPECT_EQ(desktop.last_open->filters[0].name, "JSON");
  EXPECT_EQ(desktop.last_open->filters[0].extensions, std::vector<std::string>{"json"});
  EXPECT_EQ(desktop.last_open->default_path, "/tmp");
  EXPECT_EQ(desktop.last_open->title, "Open notes");
  EXPECT_FALSE(desktop.last_open->multiple);

  desktop.files_to_choose = std::vector<std::string>{"/home/u/notes.json"};
  EXPECT_EQ(call(parts, "plugin:dialog|open", args).value, "/home/u/notes.json");
  desktop.files_to_choose = std::vector<std::string>{"/a", "/b"};
  // With multiple set, the answer is an array of every chosen path instead of a single string.
  EXPECT_EQ(call(parts, "plugin:dialog|open", {{"options", {{"multiple", true}}}}).value, json({"/a", "/b"}));
}

TEST(DialogFacility, SaveProposesTheDefaultName) {
  FakeDesktop desktop;
  auto parts = host::dialog_facility().install(desktop);
  desktop.save_path = "/home/u/notes.json";
  auto answer = call(parts, "plugin:dialog|save",
                     {{"options", {{"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}},
                                   {"defaultPath", "notes.json"}}}});
  EXPECT_EQ(answer.value, "/home/u/notes.json");
  EXPECT_EQ(desktop.last_save->default_path, "notes.json");
}

TEST(DialogFacility, MessageShowsABoxAndRejectsBadArguments) {
  FakeDesktop desktop;
  auto parts = host::dialog_facility().install(desktop);
  auto answer = call(parts, "plugin:dialog|message", {{"message", "Error: disk full"}, {"kind", "error"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].message, "Error: disk full");
  EXPECT_EQ(desktop.messages[0].kind, "error");
  // A non-string message and a filter name that is a number are both refused with a rejection.
  EXPECT_FALSE(call(parts, "plugin:dialog|message", {{"message", 5}}).ok);
  EXPECT_FALSE(call(parts, "plugin:dialog|open", {{"options", {{"filters", {{{"name", 1}}}}}}}).ok);
}

TEST(DialogFacility, ReplacesAlertButNotConfirm) {
  FakeDesktop desktop;
  auto parts = host::dialog_facility().install(desktop);
  ASSERT_EQ(parts.page_scripts.size(), 1u);
  // The single page script replaces window.alert and leaves confirm alone.
  EXPECT_NE(parts.page_scripts[0].find("window.alert"), std::string::npos);
  EXPECT_EQ(parts.page_scripts[0].find("confirm"), std::string::npos);
}

TEST(ShellFacility, AddressCheck) {
  // Only the http, https, mailto and tel schemes pass, and even those fail with an empty or
  // unsuitable host, a leading space, or upper-case letters.
  std::map<std::string, bool> cases = {
      {"https://example.com", true},  {"http://a.b/c", true},     {"mailto:someone@x.org", true},
      {"tel:12345", true},            {"http://", false},         {"https://", false},
      {"http://x", false},            {"https://-x.com", false},  {"file:///etc/passwd", false},
      {"javascript:alert(1)", false}, {"ftp://host/x", false},    {"mailto:", false},
      {" https://example.com", false}, {"HTTPS://EXAMPLE.COM", false}, {"", false},
  };
  for (const auto& [address, allowed] : cases) EXPECT_EQ(host::shell_open_allowed(address), allowed) << address;
}

TEST(ShellFacility, OpenChecksThenUsesTheDesktop) {
  FakeDesktop desktop;
  auto parts = host::shell_facility().install(desktop);
  EXPECT_TRUE(call(parts, "plugin:shell|open", {{"path", "https://example.com/x"}}).ok);
  EXPECT_FALSE(call(parts, "plugin:shell|open", {{"path", "file:///etc/passwd"}}).ok);
  // A call with no path is refused.
  EXPECT_FALSE(call(parts, "plugin:shell|open", {{"with", "firefox"}}).ok);
  desktop.open_succeeds = false;
  EXPECT_FALSE(call(parts, "plugin:shell|open", {{"path", "https://example.com/y"}}).ok);
  // Only addresses that passed the check reach the desktop, so the refused file address is absent,
  // while the failed open of y is still recorded.
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://example.com/x", "https://example.com/y"}));
}

TEST(CoreFacilities, EventsListenUnlistenAndEmit) {
  FakeDesktop desktop;
  host::EventBus bus;
  auto parts = host::event_commands(bus, desktop);
  // listen answers with an unsigned listener id, which unlisten takes back as eventId.
  auto listened = call(parts, "plugin:event|listen", {{"event", "file-new"}, {"target", {{"kind", "Any"}}},
                                                      {"handler", 12}});
  ASSERT_TRUE(listened.ok);
  ASSERT_TRUE(listened.value.is_number_unsigned());
  EXPECT_TRUE(call(parts, "plugin:event|emit", {{"event", "file-new"}, {"payload", 1}}).ok);
  // emit produced one script because a listener for file-new exists.
  EXPECT_EQ(desktop.scripts.size(), 1u);
  EXPECT_EQ(call(parts, "plugin:event|unlisten", {{"event", "file-new"}, {"eventId", listened.value}}).value,
            nullptr);
  EXPECT_TRUE(bus.listeners("file-new").empty());
  // An event name with a space, or a missing handler, is refused.
  EXPECT_FALSE(call(parts, "plugin:event|listen", {{"event", "bad name"}, {"handler", 1}}).ok);
  EXPECT_FALSE(call(parts, "plugin:event|listen", {{"event", "ok"}}).ok);
}

TEST(CoreFacilities, AppQueriesAndWindowDragging) {
  FakeDesktop desktop;
  auto context = host::build_context({});
  auto app = host::app_commands(context);
  EXPECT_EQ(call(app, "plugin:app|name", json::object()).value, "Jottique");
  EXPECT_EQ(call(app, "plugin:app|version", json::object()).value, "4.0.0");
  EXPECT_EQ(call(app, "plugin:app|identifier", json::object()).value, "com.torvek.jottique");
  auto window = host::window_commands(desktop);
  // The answers are not checked here; only the counts recorded by the fake desktop show that each
  // command ran once.
  call(window, "plugin:window|start_dragging", json::object());
  call(window, "plugin:window|internal_toggle_maximize", json::object());
  EXPECT_EQ(desktop.drags, 1);
  EXPECT_EQ(desktop.toggles, 1);
}

}  // namespace
