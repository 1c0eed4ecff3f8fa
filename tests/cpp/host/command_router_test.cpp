/*
 * Checks how CommandRouter answers calls. Names registered with add are plugin commands that must
 * first pass the capability table; other names go to the single handler set with
 * set_command_handler, which returns false for names it does not know. Table refusals, calls from
 * another window or from non-local content, unknown names and thrown exceptions each become
 * exactly one rejection with a fixed text. Members the transport could not read reach the
 * program's handler as a list, but stop a plugin command.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "fakes.h"
#include "host/command_router.h"
#include "host/context.h"

namespace {

using host_test::RecordingResponder;

class CommandRouterTest : public ::testing::Test {
 protected:
  // The fixture registers only app|name and event|emit, so any other plugin name has no registered
  // handler here.
  CommandRouterTest() : context_(host::build_context({})), router_(context_.capabilities, app()) {
    router_.add("plugin:app|name", [](const nlohmann::json&, std::shared_ptr<host::Responder> r) {
      r->resolve("Jottique");
    });
    router_.add("plugin:event|emit", [](const nlohmann::json&, std::shared_ptr<host::Responder>) {
      throw std::invalid_argument("invalid args `event` for command `emit`");
    });
    // Every name that reaches the handler is recorded, so tests can prove that plugin names and
    // refused calls never get this far.
    router_.set_command_handler([this](host::Invocation&& call) {
      handled.push_back(call.command);
      if (call.command == "open_document") {
        call.responder->resolve(call.app.identifier);
        return true;
      }
      if (call.command == "save_document") {
        nlohmann::json names = nlohmann::json::array();
        for (const auto& unreadable : call.unreadable) names.push_back(unreadable.name + ": " + unreadable.cause);
        call.responder->resolve(names);
        return true;
      }
      if (call.command == "throws") throw std::runtime_error("boom");
      // Returning false makes the router answer with the not-found text.
      return false;
    });
  }

  static host::AppHandle app() { return host::AppHandle{"com.torvek.jottique", "Jottique", "4.0.0", nullptr}; }

  RecordingResponder::Answer route(const std::string& command,
                                   host::CallOrigin origin = host::CallOrigin{"main", true}) {
    auto responder = std::make_shared<RecordingResponder>();
    router_.route(command, nlohmann::json::object(), origin, responder);
    EXPECT_EQ(responder->answers.size(), 1u) << command;  // exactly once
    // An empty Answer is returned when nothing answered, so the test reports the failed count
    // check above instead of crashing on front().
    return responder->answers.empty() ? RecordingResponder::Answer{} : responder->answers.front();
  }

  host::AppContext context_;
  host::CommandRouter router_;
  std::vector<std::string> handled;
};

TEST_F(CommandRouterTest, PluginCommandsGoThroughTheCapabilityList) {
  struct Case {
    const char* command;
    bool ok;
    const char* error;
  } cases[] = {
      {"plugin:app|name", true, ""},
      {"plugin:shell|execute", false, "Command plugin:shell|execute not allowed by ACL"},
      {"plugin:dialog|confirm", false, "Command plugin:dialog|confirm not allowed by ACL"},
      {"plugin:log|log", false, "Command plugin:log|log not allowed by ACL"},
      {"plugin:window|close", false, "Command plugin:window|close not allowed by ACL"},
      {"plugin:path|join", false, "Command plugin:path|join not found"},
      {"plugin:tray|new", false, "Command plugin:tray|new not found"},
  };
  // shell|execute and similar names get not-allowed even though no handler is registered for them,
  // so the table check runs before the lookup; path|join and tray|new pass the table and then get
  // not-found.
  for (const auto& c : cases) {
    auto answer = route(c.command);
    EXPECT_EQ(answer.ok, c.ok) << c.command;
    EXPECT_EQ(answer.error, c.error) << c.command;
  }
  EXPECT_TRUE(handled.empty());  // plugin names never reach the program's handler
}

TEST_F(CommandRouterTest, OwnCommandsGoToTheHandlerWithTheHostsAppHandle) {
  auto answer = route("open_document");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "com.torvek.jottique");
  // A name differing from a handled command by one trailing letter is not handled and gets the
  // not-found text.
  auto unknown = route("open_documents");
  EXPECT_EQ(unknown.error, "Command open_documents not found");
}

TEST_F(CommandRouterTest, RefusesCallsFromOtherOriginsOrWindows) {
  // A call is refused if either the window label or the local-content flag is wrong, and this
  // applies to the program's own commands as well as plugin commands.
  for (const auto& origin : {host::CallOrigin{"main", false}, host::CallOrigin{"other", true}}) {
    EXPECT_EQ(route("open_document", origin).error, "Command open_document not allowed by ACL");
    EXPECT_EQ(route("plugin:app|name", origin).error, "Command plugin:app|name not allowed by ACL");
  }
  EXPECT_TRUE(handled.empty());
}

TEST_F(CommandRouterTest, AThrowingCommandIsAnsweredWithItsText) {
  EXPECT_EQ(route("throws").error, "boom");
  // An invalid_argument thrown by a plugin command is answered with its text just like the
  // handler's runtime_error.
  EXPECT_EQ(route("plugin:event|emit").error, "invalid args `event` for command `emit`");
}

// A member the transport could not read: the program's commands decide when
// they read it; a facility command, which would see it as absent, refuses.
TEST_F(CommandRouterTest, UnreadableMembersReachOwnCommandsAndStopFacilityCommands) {
  const std::vector<host::UnreadableArgument> unreadable = {{"content", "the text holds a lone surrogate"}};
  auto own = std::make_shared<RecordingResponder>();
  // The unreadable list is passed as an extra route argument; the program's handler receives it
  // and here simply echoes each name and cause.
  router_.route("save_document", nlohmann::json::object(), {"main", true}, own, unreadable);
  ASSERT_EQ(own->answers.size(), 1u);
  EXPECT_EQ(own->answers.front().value, nlohmann::json::array({"content: the text holds a lone surrogate"}));
  auto facility = std::make_shared<RecordingResponder>();
  router_.route("plugin:app|name", nlohmann::json::object(), {"main", true}, facility, unreadable);
  ASSERT_EQ(facility->answers.size(), 1u);
  // The error names the command by the part after the bar, even though the registered command
  // never reads that member.
  EXPECT_EQ(facility->answers.front().error, "invalid args `content` for command `name`: the text holds a lone surrogate");
}

TEST(CommandRouterTexts, NotFoundAndNotAllowed) {
  EXPECT_EQ(host::not_found_text("x"), "Command x not found");
  EXPECT_EQ(host::not_allowed_text("plugin:a|b"), "Command plugin:a|b not allowed by ACL");
}

}  // namespace
