/*
 * Tests handle_menu_event, which turns a menu item id into at most one page event or one opened
 * address and logs through the logger in its outlets. Recorder supplies outlets that record
 * instead of delivering. The fixture attaches a CapturingSink for each test and keeps only the
 * lines of the menu module's logger. The tests fix the id-to-event table, the exact log lines and
 * levels, and exact matching of ids. They also check that missing outlets, silenced logging and
 * failed delivery change nothing that is sent.
 */
#include "menu/menu_events.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/logging.h"
#include "common/app_facts.h"
#include "capturing_sink.h"
#include "fake_app.h"

namespace jottique {
namespace {

using spdlog::level::debug;
using spdlog::level::info;
using testing::CapturingSink;
using testing::Emission;
using testing::LoggedLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what the handler sends and opens.
struct Recorder {
  std::vector<Emission> emissions;
  std::vector<std::string> opened;

  // The lambdas capture this, so the outlets must not outlive the Recorder. Every test calls
  // handle_menu_event while its Recorder is still in scope.
  MenuEventOutlets outlets(std::shared_ptr<spdlog::logger> logger) {
    return MenuEventOutlets{
        [this](const std::string& event, const nlohmann::json& payload) { emissions.push_back({event, payload}); },
        [this](const std::string& url) { opened.push_back(url); },
        std::move(logger),
    };
  }
};

class MenuEvents : public ::testing::Test {
 protected:
  // The sink is added for each test and removed in TearDown, so lines from one test never reach
  // another test's sink.
  void SetUp() override { add_log_sink(sink_); }
  void TearDown() override {
    remove_log_sink(sink_);
    // Sets the menu logger back to debug, so a test that raised it to info does not change what
    // later tests see.
    menu_logger()->set_level(debug);
  }

  // The lines of the menu module, with their level and target.
  std::vector<LoggedLine> lines() {
    std::vector<LoggedLine> mine;
    for (const LoggedLine& line : sink_->lines()) {
      // Lines from other loggers can reach the same sink, so only the menu module's target is
      // kept.
      if (line.target == "app_lib::menu") mine.push_back(line);
    }
    return mine;
  }

  std::shared_ptr<CapturingSink> sink_ = std::make_shared<CapturingSink>();
};

LoggedLine line(spdlog::level::level_enum level, std::string text) {
  // Expected lines have an empty source file, because without_source clears that field on the
  // actual lines before comparing.
  return LoggedLine{level, "app_lib::menu", std::move(text), ""};
}

// Compares level, target and text (the source file is checked separately).
std::vector<LoggedLine> without_source(std::vector<LoggedLine> lines) {
  for (LoggedLine& l : lines) l.source_file.clear();
  return lines;
}

struct Mapping {
  std::string id;
  std::string event;
  std::string payload;
};

// Each handled id with the event it emits and its JSON string payload. file-new and toggle-sidebar
// emit their own id as the event name, while the others are renamed, e.g. file-open emits
// file-open-request. open-repo is absent because it opens an address instead.
const std::vector<Mapping> kMappings = {
    {"file-new", "file-new", "new"},
    {"file-open", "file-open-request", "open"},
    {"file-save", "file-save-request", "save"},
    {"file-save-as", "file-save-as-request", "save-as"},
    {"settings", "show-settings", "settings"},
    {"toggle-dark-mode", "dark-mode-toggle", "toggle"},
    {"toggle-sidebar", "toggle-sidebar", "sidebar"},
};

TEST_F(MenuEvents, EachMappedIdSendsExactlyOneEventWithItsPayloadAndLogsTwoInfoLines) {
  for (const Mapping& m : kMappings) {
    SCOPED_TRACE(m.id);
    // A separate sink for each id, added beside the fixture's, holds only this call's lines, so
    // the two-line check is not disturbed by earlier iterations.
    auto sink = std::make_shared<CapturingSink>();
    add_log_sink(sink);
    Recorder recorder;
    handle_menu_event(m.id, recorder.outlets(menu_logger()));
    remove_log_sink(sink);

    ASSERT_THAT(recorder.emissions, ElementsAre(Emission{m.event, nlohmann::json(m.payload)}));
    // The payload is a JSON string, so the page's listener receives the text itself.
    EXPECT_EQ(recorder.emissions[0].payload.dump(), "\"" + m.payload + "\"");
    EXPECT_THAT(recorder.opened, IsEmpty());
    std::vector<LoggedLine> logged;
    for (const LoggedLine& l : sink->lines()) logged.push_back(l);
    EXPECT_THAT(without_source(logged), ElementsAre(line(info, "Menu event fired: " + m.id),
                                                    line(info, "Emitting " + m.event + " event")));
  }
}

TEST_F(MenuEvents, LinesNameTheMenuSourceFile) {
  Recorder recorder;
  handle_menu_event("file-save", recorder.outlets(menu_logger()));
  handle_menu_event("nope", recorder.outlets(menu_logger()));
  auto logged = lines();
  // file-save logs two info lines, and the unknown id logs one info line and one debug line, four
  // in all.
  ASSERT_EQ(logged.size(), 4u);
  for (const LoggedLine& l : logged) EXPECT_THAT(l.source_file, ::testing::HasSubstr("src/menu/")) << l.text;
}

TEST_F(MenuEvents, OpenRepoOpensTheRepositoryPageAndSendsNothing) {
  Recorder recorder;
  handle_menu_event("open-repo", recorder.outlets(menu_logger()));
  EXPECT_THAT(recorder.opened, ElementsAre(std::string(kRepositoryUrl)));
  EXPECT_THAT(recorder.emissions, IsEmpty());
  EXPECT_THAT(without_source(lines()), ElementsAre(line(info, "Menu event fired: open-repo")));
}

TEST_F(MenuEvents, RepositoryAddressIsHttps) { EXPECT_EQ(kRepositoryUrl.substr(0, 8), "https://"); }

TEST_F(MenuEvents, IdsThatDifferInCaseOrByABlankAreUnhandled) {
  // Matching is exact. A change of case, a leading or trailing blank or newline, an underscore,
  // the empty id, and an event name used as an id all count as unhandled. Each of these logs the
  // usual info line and then a debug line.
  const std::vector<std::string> unhandled = {
      "File-New", "FILE-SAVE", "Settings", " file-save", "file-save ", "toggle-sidebar\n",
      "open-repo ", "Open-Repo", "", "file_save", "file-save-as-request", "unknown",
  };
  for (const std::string& id : unhandled) {
    SCOPED_TRACE("[" + id + "]");
    auto sink = std::make_shared<CapturingSink>();
    add_log_sink(sink);
    Recorder recorder;
    handle_menu_event(id, recorder.outlets(menu_logger()));
    remove_log_sink(sink);

    EXPECT_THAT(recorder.emissions, IsEmpty());
    EXPECT_THAT(recorder.opened, IsEmpty());
    EXPECT_THAT(without_source(sink->lines()),
                ElementsAre(line(info, "Menu event fired: " + id), line(debug, "Unhandled menu event: " + id)));
  }
}

TEST_F(MenuEvents, DebugLineIsLeftOutWhenOnlyInfoIsAdmitted) {
  // At info, the unhandled debug line is dropped and the info line stays. TearDown restores debug
  // afterwards.
  menu_logger()->set_level(info);
  Recorder recorder;
  handle_menu_event("Unknown", recorder.outlets(menu_logger()));
  EXPECT_THAT(without_source(lines()), ElementsAre(line(info, "Menu event fired: Unknown")));
}

TEST_F(MenuEvents, DarkModeChosenFiveTimesSendsFiveToggles) {
  Recorder recorder;
  for (int i = 0; i < 5; ++i) handle_menu_event("toggle-dark-mode", recorder.outlets(menu_logger()));
  ASSERT_EQ(recorder.emissions.size(), 5u);
  // No state is kept between calls, so five choices give five identical toggles.
  for (const Emission& e : recorder.emissions) EXPECT_EQ(e, (Emission{"dark-mode-toggle", "toggle"}));
}

// Every id the menu bar knows, plus a few it does not.
std::vector<std::string> all_ids() {
  std::vector<std::string> ids;
  for (const Mapping& m : kMappings) ids.push_back(m.id);
  // open-repo opens an address, and the last three ids are unhandled. Of these eleven ids, seven
  // emit and one opens.
  for (const char* other : {"open-repo", "File-New", " settings", ""}) ids.emplace_back(other);
  return ids;
}

Recorder run_all(std::shared_ptr<spdlog::logger> logger) {
  Recorder recorder;
  for (const std::string& id : all_ids()) handle_menu_event(id, recorder.outlets(logger));
  return recorder;
}

TEST_F(MenuEvents, LoggingNeverChangesWhatIsSent) {
  Recorder with_sink = run_all(menu_logger());

  remove_log_sink(sink_);
  Recorder without_sink = run_all(menu_logger());

  // A logger with no sinks and its level off filters every call out. The nullptr run below has no
  // logger at all.
  auto silent = std::make_shared<spdlog::logger>("app_lib::menu");  // no sinks
  silent->set_level(spdlog::level::off);
  Recorder logging_off = run_all(silent);
  Recorder no_logger = run_all(nullptr);

  for (const Recorder* other : {&without_sink, &logging_off, &no_logger}) {
    EXPECT_EQ(other->emissions, with_sink.emissions);
    EXPECT_EQ(other->opened, with_sink.opened);
  }
  // The seven mapped ids give seven emissions, and open-repo gives the one opened address.
  EXPECT_EQ(with_sink.emissions.size(), kMappings.size());
  EXPECT_EQ(with_sink.opened.size(), 1u);
}

TEST_F(MenuEvents, MissingOutletsAreSkipped) {
  // Without any outlet nothing is sent, opened or logged, and nothing fails.
  MenuEventOutlets none{};
  for (const std::string& id : all_ids()) EXPECT_NO_THROW(handle_menu_event(id, none)) << id;
  EXPECT_THAT(lines(), IsEmpty());

  // With the logger alone, an event logs what it logs with every outlet:
  // the missing emit and open are skipped, not the steps around them.
  for (const std::string& id : all_ids()) {
    // Counting lines before, between and after the two calls separates the second call's lines, so
    // they can be compared with those of the first call, which had every outlet.
    const std::size_t start = lines().size();
    Recorder recorder;
    handle_menu_event(id, recorder.outlets(menu_logger()));
    const std::size_t middle = lines().size();
    handle_menu_event(id, MenuEventOutlets{nullptr, nullptr, menu_logger()});
    const std::vector<LoggedLine> logged = without_source(lines());
    ASSERT_EQ(logged.size() - middle, middle - start) << id;
    // std::equal compares the first call's lines, from start to middle, with the same number of
    // lines starting at middle.
    EXPECT_TRUE(std::equal(logged.begin() + start, logged.begin() + middle, logged.begin() + middle)) << id;
  }
}

TEST_F(MenuEvents, ThroughTheApplicationIgnoresFailedDelivery) {
  testing::FakeApp app;
  app.emit_succeeds = false;
  app.open_succeeds = false;
  // Each file-save logs two info lines and open-repo logs one, so five lines are expected even
  // though every delivery reports failure.
  handle_menu_event(app, "file-save");
  handle_menu_event(app, "file-save");
  handle_menu_event(app, "open-repo");
  EXPECT_THAT(app.emissions, ElementsAre(Emission{"file-save-request", "save"}, Emission{"file-save-request", "save"}));
  EXPECT_THAT(app.opened, ElementsAre(std::string(kRepositoryUrl)));
  // Nothing is logged about the failures themselves.
  EXPECT_EQ(lines().size(), 5u);
}

}  // namespace
}  // namespace jottique
