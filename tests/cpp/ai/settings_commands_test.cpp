#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "commands/ai/ai_settings_commands.h"
#include "commands/ai/key_store.h"
#include "test_support.h"

namespace {

using jottique::AIConfigInput;
using jottique::get_ai_config;
using jottique::read_ai_config_input;
using jottique::set_ai_config;
using jottique::write_ai_config_view;

class SettingsCommandsTest : public ai_test::TempConfigHome {
 protected:
  void save(const std::string& provider, const std::string& model, const std::string& key) {
    auto saved = set_ai_config(app(), {provider, model, key});
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
  jottique::AIConfigView view() {
    auto loaded = get_ai_config(app());
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return loaded.ok() ? loaded.value() : jottique::AIConfigView{};
  }
  std::string store_text() { return ai_test::read_file(file(".ai-keys.enc")); }
};

TEST_F(SettingsCommandsTest, FreshFolderAnswersDefaultsAndLeavesOnlyTheMachineKey) {
  const auto answer = view();
  EXPECT_EQ(write_ai_config_view(answer).dump(),
            R"({"provider":"openai","model":"","apiKey":"","providers":[)"
            R"({"id":"openai","name":"OpenAI","defaultModel":"gpt-4o"},)"
            R"({"id":"anthropic","name":"Anthropic","defaultModel":"claude-sonnet-5"},)"
            R"({"id":"openrouter","name":"OpenRouter","defaultModel":"openai/gpt-4o"}]})");
  EXPECT_TRUE(ai_test::file_exists(file(".machine-key")));
  EXPECT_FALSE(ai_test::file_exists(file(".ai-keys.enc")));
  EXPECT_FALSE(ai_test::file_exists(file("ai-config.json")));
}

TEST_F(SettingsCommandsTest, SavedSettingsComeBack) {
  save("anthropic", "", "sk-ant-1");
  const auto answer = view();
  EXPECT_EQ(answer.provider, "anthropic");
  EXPECT_EQ(answer.model, "");
  EXPECT_EQ(answer.apiKey, "sk-ant-1");
  EXPECT_EQ(ai_test::read_file(file("ai-config.json")),
            "{\n  \"provider\": \"anthropic\",\n  \"model\": \"\"\n}");
  EXPECT_EQ(ai_test::file_mode(file("ai-config.json")), 0600u);
  EXPECT_EQ(ai_test::file_mode(file(".ai-keys.enc")), 0600u);
}

TEST_F(SettingsCommandsTest, FilesOpenToOthersAreNarrowedToTheOwner) {
  save("openai", "", "sk");
  ASSERT_EQ(::chmod(file("ai-config.json").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(file(".ai-keys.enc").c_str(), 0666), 0);
  save("openai", "", "sk-2");
  EXPECT_EQ(ai_test::file_mode(file("ai-config.json")), 0600u);
  EXPECT_EQ(ai_test::file_mode(file(".ai-keys.enc")), 0600u);
}

TEST_F(SettingsCommandsTest, EachProviderKeepsItsOwnKey) {
  save("openai", "gpt-4o-mini", "sk-openai");
  save("anthropic", "claude-x", "sk-ant");
  EXPECT_EQ(view().apiKey, "sk-ant");
  save("openai", "", "sk-openai-2");
  EXPECT_EQ(view().apiKey, "sk-openai-2");
  EXPECT_EQ(jottique::ai::decrypt_api_key(app(), "anthropic"), "sk-ant");
}

TEST_F(SettingsCommandsTest, EmptyKeyRemovesOnlyThatEntry) {
  save("openai", "", "sk-openai");
  save("anthropic", "", "sk-ant");
  save("anthropic", "m", "");
  const auto answer = view();
  EXPECT_EQ(answer.provider, "anthropic");
  EXPECT_EQ(answer.model, "m");
  EXPECT_EQ(answer.apiKey, "");
  const auto store = jottique::ai::parse_key_store(store_text());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store.value().size(), 1u);
  EXPECT_EQ(store.value().count("openai"), 1u);
}

TEST_F(SettingsCommandsTest, EmptyKeyWithoutEntryStillWritesBothFiles) {
  save("openai", "", "");
  EXPECT_EQ(store_text(), "{}");
  EXPECT_TRUE(ai_test::file_exists(file("ai-config.json")));
}

TEST_F(SettingsCommandsTest, AnyProviderTextAndBlankKeysAreStoredAsGiven) {
  save("foo", "", " ");
  const auto answer = view();
  EXPECT_EQ(answer.provider, "foo");
  EXPECT_EQ(answer.apiKey, " ");
}

TEST_F(SettingsCommandsTest, SettingsFileThatCannotBeWrittenKeepsTheStoredKey) {
  save("openai", "", "");
  ASSERT_EQ(::unlink(file("ai-config.json").c_str()), 0);
  ASSERT_EQ(::mkdir(file("ai-config.json").c_str(), 0700), 0);
  auto saved = set_ai_config(app(), {"anthropic", "", "sk-kept"});
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Failed to write AI config: ")) << saved.error();
  EXPECT_EQ(jottique::ai::decrypt_api_key(app(), "anthropic"), "sk-kept");
}

TEST_F(SettingsCommandsTest, StoreThatCannotBeWrittenLeavesTheSettingsAlone) {
  ASSERT_TRUE(get_ai_config(app()).ok());
  ASSERT_EQ(::mkdir(file(".ai-keys.enc").c_str(), 0700), 0);
  auto saved = set_ai_config(app(), {"anthropic", "", "sk"});
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Failed to write key store: ")) << saved.error();
  EXPECT_FALSE(ai_test::file_exists(file("ai-config.json")));
}

TEST_F(SettingsCommandsTest, FolderThatCannotBeCreatedIsReported) {
  ai_test::write_file(app_folder(), "in the way");
  auto loaded = get_ai_config(app());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Failed to create config dir: Not a directory (os error 20)");
  auto saved = set_ai_config(app(), {"openai", "", "sk"});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to create config dir: Not a directory (os error 20)");
}

TEST(AiConfigInputReader, AcceptsObjectAndArray) {
  auto object = read_ai_config_input(
      nlohmann::json::parse(R"({"apiKey":"k","model":"m","provider":"p","other":1})"));
  ASSERT_TRUE(object.ok());
  EXPECT_EQ(object.value().provider, "p");
  EXPECT_EQ(object.value().model, "m");
  EXPECT_EQ(object.value().apiKey, "k");
  auto array = read_ai_config_input(nlohmann::json::parse(R"(["p","m","k"])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array.value().apiKey, "k");
}

TEST(AiConfigInputReader, DescribesWhatIsWrong) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"provider":"p","model":"m"})", "missing field `apiKey`"},
      {R"({"apiKey":"k"})", "missing field `provider`"},
      {R"({"provider":"p","model":5,"apiKey":"k"})", "invalid type: integer `5`, expected a string"},
      {R"({"provider":null,"model":"m","apiKey":"k"})", "invalid type: null, expected a string"},
      // Members are read in the byte order of their names before a missing
      // one is named, so an ill-typed model wins over a missing provider,
      // and of two ill-typed members the one whose name sorts first.
      {R"({"model":5,"apiKey":"k"})", "invalid type: integer `5`, expected a string"},
      {R"({"provider":1,"model":true,"apiKey":"k"})", "invalid type: boolean `true`, expected a string"},
      {R"({"model":"m"})", "missing field `provider`"},
      {R"("openai")", "invalid type: string \"openai\", expected struct AIConfigInput"},
      {R"(["p","m"])", "invalid length 2, expected struct AIConfigInput with 3 elements"},
      {R"(["p","m","k","x"])", "invalid length 4, expected fewer elements in array"},
      {R"(["p",true,"k"])", "invalid type: boolean `true`, expected a string"},
  };
  for (const auto& [text, message] : cases) {
    auto read = read_ai_config_input(nlohmann::json::parse(text));
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error(), message) << text;
  }
}

}  // namespace
