/*
 * Drives dispatch_command the way the page does, through bridge_test::invoke, and checks which
 * names it claims, the exact rejection text for bad arguments, and the answers of the eleven
 * commands in the command table. Each test runs in a scratch folder from ScratchTest, so a test
 * can prove that a rejected call wrote nothing by finding root_ empty. A handled call resolves or
 * rejects exactly once through the CapturingResponder. An unknown name is not handled and gets no
 * answer, which leaves it to the host. Paths that hold a NUL are refused before any file is
 * touched.
 */
#include "lib/dispatch_command.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "bridge_calls.h"
#include "lib/command_table.h"
#include "scratch_folder.h"

namespace jottique {
namespace {

using bridge_test::Call;
using bridge_test::invoke;
using nlohmann::json;
using scratch::read_bytes;
using scratch::write_bytes;

// Adds nothing to ScratchTest, so the fixture tests below share one name and one scratch set-up.
class BridgeTest : public scratch::ScratchTest {};

// --- names ---------------------------------------------------------------

class UnknownName : public BridgeTest, public ::testing::WithParamInterface<const char*> {};

// Names must match exactly: a change of case, spacing or separator, or a longer or shorter name,
// must leave the call unclaimed (handled is false) and unanswered.
TEST_P(UnknownName, IsLeftUnansweredForTheHost) {
  Call call = invoke(GetParam(), "{}");
  EXPECT_FALSE(call.handled);
  EXPECT_EQ(call.responder->answers, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownName,
                         ::testing::Values("Open_document", "open_document ", " open_document", "open-document",
                                           "open_documents", "open", "", "GET_APP_CONFIG", "AI_process",
                                           "get_ai_config "));

TEST(CommandTable, HoldsTheElevenCommandsOnlyAiProcessOnAWorker) {
  std::vector<std::string> names;
  // The == between the two booleans requires ai_process to be the only row with runs_on set to
  // worker, checked row by row.
  for (const CommandRow& row : command_table()) {
    names.emplace_back(row.name);
    EXPECT_EQ(row.runs_on == RunsOn::worker, row.name == "ai_process") << row.name;
  }
  // Sorting makes the check independent of table order, and comparing whole lists catches missing,
  // extra and duplicated rows.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"add_recent_file", "ai_process", "get_ai_config", "get_app_config",
                                              "get_last_opened_file", "get_recent_files", "open_document",
                                              "save_document", "save_last_opened_file", "set_ai_config",
                                              "set_app_config"}));
}

// --- argument errors -------------------------------------------------------

struct ArgumentCase {
  const char* name;
  const char* command;
  const char* body;  // nullptr: a bytes payload
  const char* error;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class ArgumentError : public BridgeTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentError, RejectsWithExactText) {
  const ArgumentCase& c = GetParam();
  // A null body sends the two bytes of "{}" as a raw bytes payload, which every command that reads
  // a key must reject rather than parse.
  Call call = c.body ? invoke(c.command, c.body) : invoke(c.command, host::RawBytes{'{', '}'});
  EXPECT_TRUE(call.handled);
  EXPECT_EQ(call.responder->answers, 1);
  ASSERT_TRUE(call.responder->rejected.has_value());
  EXPECT_EQ(*call.responder->rejected, c.error);
  // The body never ran: nothing was written anywhere.
  EXPECT_TRUE(names_in(root_).empty());
}

// Each error gives the argument name and the command, then the reason. A body that is not an
// object, or a key in the wrong case, counts as a missing key. When both are missing,
// save_document reports path, so path is checked before content.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentError,
    ::testing::Values(
        ArgumentCase{"OpenMissingPath", "open_document", "{}",
                     "invalid args `path` for command `open_document`: "
                     "command open_document missing required key path"},
        ArgumentCase{"OpenPathInteger", "open_document", R"({"path":5})",
                     "invalid args `path` for command `open_document`: invalid type: integer `5`, expected a string"},
        ArgumentCase{"OpenPathNull", "open_document", R"({"path":null})",
                     "invalid args `path` for command `open_document`: invalid type: null, expected a string"},
        ArgumentCase{"OpenPathWrongCaseKey", "open_document", R"({"Path":"/tmp/x"})",
                     "invalid args `path` for command `open_document`: "
                     "command open_document missing required key path"},
        ArgumentCase{"OpenBodyNotObject", "open_document", R"(["/tmp/x"])",
                     "invalid args `path` for command `open_document`: "
                     "command open_document missing required key path"},
        ArgumentCase{"OpenBytes", "open_document", nullptr,
                     "invalid args `path` for command `open_document`: "
                     "command open_document expected a value for key path but the IPC call used a bytes payload"},
        ArgumentCase{"SaveMissingContent", "save_document", R"({"path":"never-written.json"})",
                     "invalid args `content` for command `save_document`: "
                     "command save_document missing required key content"},
        ArgumentCase{"SaveMissingBoth", "save_document", "{}",
                     "invalid args `path` for command `save_document`: "
                     "command save_document missing required key path"},
        ArgumentCase{"SaveMissingPath", "save_document", R"({"content":"x"})",
                     "invalid args `path` for command `save_document`: "
                     "command save_document missing required key path"},
        ArgumentCase{"SaveContentNumber", "save_document", R"({"path":"never-written.json","content":1.5})",
                     "invalid args `content` for command `save_document`: "
                     "invalid type: floating point `1.5`, expected a string"},
        ArgumentCase{"AddRecentBool", "add_recent_file", R"({"path":true})",
                     "invalid args `path` for command `add_recent_file`: "
                     "invalid type: boolean `true`, expected a string"},
        ArgumentCase{"AddRecentBytes", "add_recent_file", nullptr,
                     "invalid args `path` for command `add_recent_file`: command add_recent_file expected a value "
                     "for key path but the IPC call used a bytes payload"},
        ArgumentCase{"SaveLastOpenedArray", "save_last_opened_file", R"({"path":["a"]})",
                     "invalid args `path` for command `save_last_opened_file`: "
                     "invalid type: sequence, expected a string"},
        ArgumentCase{"SaveLastOpenedObject", "save_last_opened_file", R"({"path":{}})",
                     "invalid args `path` for command `save_last_opened_file`: "
                     "invalid type: map, expected a string"},
        ArgumentCase{"SetConfigMissing", "set_app_config", "{}",
                     "invalid args `config` for command `set_app_config`: "
                     "command set_app_config missing required key config"},
        ArgumentCase{"SetConfigNull", "set_app_config", R"({"config":null})",
                     "invalid args `config` for command `set_app_config`: "
                     "invalid type: null, expected struct AppConfig"},
        ArgumentCase{"SetConfigMissingField", "set_app_config", R"({"config":{"theme":"dark"}})",
                     "invalid args `config` for command `set_app_config`: missing field `font_size`"},
        ArgumentCase{"SetConfigShortArray", "set_app_config", R"({"config":["dark"]})",
                     "invalid args `config` for command `set_app_config`: "
                     "invalid length 1, expected struct AppConfig with 2 elements"},
        ArgumentCase{"SetConfigBytes", "set_app_config", nullptr,
                     "invalid args `config` for command `set_app_config`: command set_app_config expected a value "
                     "for key config but the IPC call used a bytes payload"}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing file keeps its bytes when content is missing, so save_document checks its arguments
// before it opens the file for writing.
TEST_F(BridgeTest, SaveWithoutContentTouchesNoFile) {
  const std::string file = path("doc.json");
  write_bytes(file, "old");
  Call call = invoke("save_document", json{{"path", file}});
  ASSERT_TRUE(call.responder->rejected.has_value());
  EXPECT_EQ(read_bytes(file), "old");
}

// --- commands that read no argument ----------------------------------------

class NoArgumentCommand : public BridgeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoArgumentCommand, AcceptsAnyBody) {
  // An empty object, unrelated members, JSON null and raw bytes must each still resolve exactly
  // once, because these commands read no argument.
  for (std::variant<json, host::RawBytes> body : {std::variant<json, host::RawBytes>(json::object()),
                                                  std::variant<json, host::RawBytes>(json{{"path", 5}, {"x", nullptr}}),
                                                  std::variant<json, host::RawBytes>(json(nullptr)),
                                                  std::variant<json, host::RawBytes>(host::RawBytes{1, 2})}) {
    Call call = invoke(GetParam(), body);
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(call.responder->answers, 1);
    EXPECT_TRUE(call.responder->resolved.has_value()) << call.responder->rejected.value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NoArgumentCommand,
                         ::testing::Values("get_recent_files", "get_last_opened_file", "get_app_config"));

// --- answers ---------------------------------------------------------------

TEST_F(BridgeTest, AppConfigIsFixedAndSetChangesNothing) {
  // get_app_config answers fixed values. set_app_config accepts a valid config in object or array
  // form, even with extra members, and answers null, yet the next get still shows the fixed values
  // and nothing is written under root_.
  const json expected = {{"theme", "system"}, {"font_size", 14}};
  Call get = invoke("get_app_config", "{}");
  EXPECT_EQ(get.responder->resolved, expected);
  // resolved_text keeps the written member order, which the json comparison above ignores.
  EXPECT_EQ(get.responder->resolved_text, R"({"theme":"system","font_size":14})");

  Call set = invoke("set_app_config", R"({"config":{"theme":"dark","font_size":16}})");
  EXPECT_EQ(set.responder->resolved, json(nullptr));
  Call set_array = invoke("set_app_config", R"({"config":["dark",16],"other":1})");
  EXPECT_EQ(set_array.responder->resolved, json(nullptr));

  EXPECT_EQ(invoke("get_app_config", "{}").responder->resolved, expected);
  EXPECT_TRUE(names_in(root_).empty());
}

TEST_F(BridgeTest, DocumentRoundTripIgnoresExtraMembers) {
  const std::string file = path("notes/doc.json");
  // The content has a byte order mark, CRLF line ends and trailing spaces, so the round trip shows
  // that save and open keep the bytes exactly; the notes folder does not exist before the save.
  const std::string content = "\xEF\xBB\xBF{\r\n  \"version\": \"1.0\"\r\n}  ";
  Call save = invoke("save_document", json{{"path", file}, {"content", content}, {"extra", {1, 2}}});
  EXPECT_EQ(save.responder->answers, 1);
  EXPECT_EQ(save.responder->resolved, json(nullptr));

  // An extra content member on open_document is ignored rather than type-checked.
  Call open = invoke("open_document", json{{"path", file}, {"content", 5}});
  ASSERT_TRUE(open.responder->resolved.has_value());
  EXPECT_EQ(*open.responder->resolved, json(content));
  // Comparing the dumps as well checks that the text comes back as the same JSON string with the
  // same escaping.
  EXPECT_EQ(open.responder->resolved->dump(), json(content).dump());
}

TEST_F(BridgeTest, BodyErrorReachesPageUnchanged) {
  Call open = invoke("open_document", json{{"path", path("missing.json")}});
  EXPECT_TRUE(open.handled);
  EXPECT_EQ(open.responder->answers, 1);
  // The system error text follows the command's own prefix and nothing else is added.
  EXPECT_EQ(open.responder->rejected, "Failed to read file: No such file or directory (os error 2)");
}

TEST_F(BridgeTest, HistoryThroughTheBridge) {
  const std::string file = path("a.json");
  write_bytes(file, "{}");
  // With no history files, the recent list is empty and the last opened file is null rather than
  // an error.
  EXPECT_EQ(invoke("get_recent_files", "{}").responder->resolved, json::array());
  EXPECT_EQ(invoke("get_last_opened_file", "{}").responder->resolved, json(nullptr));

  EXPECT_EQ(invoke("add_recent_file", json{{"path", file}}).responder->resolved, json(nullptr));
  EXPECT_EQ(invoke("save_last_opened_file", json{{"path", file}}).responder->resolved, json(nullptr));

  EXPECT_EQ(invoke("get_recent_files", "{}").responder->resolved, json::array({file}));
  EXPECT_EQ(invoke("get_last_opened_file", "{}").responder->resolved, json(file));
}

TEST_F(BridgeTest, UnresolvableFolderIsAnError) {
  // With XDG_CONFIG_HOME and HOME both removed, the folder cannot be resolved, and commands that
  // read and commands that write reject with the same text.
  scratch::Env xdg("XDG_CONFIG_HOME", std::nullopt);
  scratch::Env home("HOME", std::nullopt);
  for (const char* command : {"get_recent_files", "get_last_opened_file"}) {
    EXPECT_EQ(invoke(command, "{}").responder->rejected, "Failed to resolve config dir: unknown path") << command;
  }
  for (const char* command : {"add_recent_file", "save_last_opened_file"}) {
    EXPECT_EQ(invoke(command, R"({"path":"/x"})").responder->rejected, "Failed to resolve config dir: unknown path")
        << command;
  }
}

// --- paths holding a NUL -------------------------------------------------

// The system calls end a path at its first NUL: "a.json\0.bak" would name
// "a.json". Commands given such a path refuse it and touch nothing; stored
// history entries holding one count as files that do not exist.
struct NulPathCase {
  const char* name;
  const char* command;
  std::string path;   // relative to the scratch root; "" for commands without a path
  const char* error;  // nullptr: the call is answered with `answer`
  // Builds the expected answer from the document's full path; used only when error is null.
  json (*answer)(const std::string& document) = nullptr;
};

void PrintTo(const NulPathCase& c, std::ostream* out) { *out << c.name; }

class NulInPath : public BridgeTest, public ::testing::WithParamInterface<NulPathCase> {};

TEST_P(NulInPath, IsRefusedOrCountsAsMissing) {
  using namespace std::string_literals;
  const NulPathCase& c = GetParam();
  const std::string document = path("a.json");
  write_bytes(document, "old");
  // The history holds the document once with a NUL-cut name and once as it is.
  const std::string cut = document + "\0.bak"s;
  // The folder is made directly so that the planted files exist before the command runs; their
  // text is kept so the test can show nothing rewrote them.
  std::filesystem::create_directories(app_folder());
  const std::string recent_text = json::array({cut, document}).dump(2);
  write_bytes(app_folder() + "/recent_files.json", recent_text);
  write_bytes(app_folder() + "/last_opened.txt", cut);

  json body = json::object();
  // Commands that take a path get the NUL path joined to root_, plus content. The others get an
  // empty object, which they ignore.
  if (!c.path.empty()) body = {{"path", root_ + "/" + c.path}, {"content", "new"}};
  Call call = invoke(c.command, body);
  EXPECT_EQ(call.responder->answers, 1);
  if (c.error != nullptr) {
    EXPECT_EQ(call.outcome(), c.error);
  } else {
    EXPECT_EQ(call.outcome(), "answered " + c.answer(document).dump());
  }

  // The document keeps its old bytes, root_ holds only a.json and config, and both history files
  // are unchanged, so nothing was written through the cut name.
  EXPECT_EQ(read_bytes(document), "old");
  EXPECT_EQ(names_in(root_), (std::vector<std::string>{"a.json", "config"}));
  EXPECT_EQ(names_in(app_folder()), (std::vector<std::string>{"last_opened.txt", "recent_files.json"}));
  EXPECT_EQ(read_bytes(app_folder() + "/recent_files.json"), recent_text);
  EXPECT_EQ(read_bytes(app_folder() + "/last_opened.txt"), cut);
}

// Refusing commands reject with their own prefix and the NUL reason. get_recent_files drops the
// cut entry and keeps the real one, and get_last_opened_file answers null because its only entry
// is the cut name. The lengths include the NUL: 6 + 1 + 4 = 11, and 3 + 1 + 9 = 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, NulInPath,
    ::testing::Values(
        NulPathCase{"Open", "open_document", std::string("a.json\0.bak", 11),
                    "Failed to read file: path contains a NUL character"},
        NulPathCase{"Save", "save_document", std::string("a.json\0.bak", 11),
                    "Failed to write file: path contains a NUL character"},
        NulPathCase{"SaveIntoFolder", "save_document", std::string("new\0/doc.json", 13),
                    "Failed to write file: path contains a NUL character"},
        NulPathCase{"AddRecent", "add_recent_file", std::string("a.json\0.bak", 11),
                    "Failed to save recent files: path contains a NUL character"},
        NulPathCase{"SaveLastOpened", "save_last_opened_file", std::string("a.json\0.bak", 11),
                    "Failed to save last opened: path contains a NUL character"},
        NulPathCase{"RecentEntries", "get_recent_files", "", nullptr,
                    [](const std::string& document) { return json::array({document}); }},
        NulPathCase{"LastOpened", "get_last_opened_file", "", nullptr,
                    [](const std::string&) { return json(nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jottique
