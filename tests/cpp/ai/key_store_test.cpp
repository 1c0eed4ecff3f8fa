/*
 * Tests at-rest storage of API keys: a per-install secret in .machine-key, a sealing key derived
 * from it, and the JSON file .ai-keys.enc mapping each provider to a base64 ciphertext and nonce.
 * Keys are written through set_ai_config and read through decrypt_api_key, which returns an empty
 * string for any key it cannot produce. Tests edit both files directly between these calls to
 * check that rule. Other tests cover the store parser's accepted shapes and error texts, file
 * permissions, and keeping keys out of logs.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/ai/ai_settings_commands.h"
#include "commands/ai/base64.h"
#include "commands/ai/key_store.h"
#include "commands/ai/machine_key.h"
#include "storage/app_folder.h"
#include "test_support.h"

namespace {

using namespace jottique::ai;

class KeyStoreTest : public ai_test::TempConfigHome {
 protected:
  // The model is left empty; set_ai_config reads the machine key and rewrites the store file, so
  // it also fails when the machine key cannot be read.
  void store_key(const std::string& provider, const std::string& key) {
    auto saved = jottique::set_ai_config(app(), {provider, "", key});
    ASSERT_TRUE(saved.ok()) << saved.error();
  }
  // Reads the store file as it is on disk, so tests see exactly what was written.
  nlohmann::json store_file() { return nlohmann::json::parse(ai_test::read_file(file(".ai-keys.enc"))); }
  void write_store(const nlohmann::json& store) { ai_test::write_file(file(".ai-keys.enc"), store.dump()); }
};

TEST_F(KeyStoreTest, FirstUseCreatesOnlyTheMachineKey) {
  // Asking for a key when no files exist creates the machine key (64 bytes, mode 0600) but not the
  // store.
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "");
  ASSERT_TRUE(ai_test::file_exists(file(".machine-key")));
  EXPECT_EQ(ai_test::read_file(file(".machine-key")).size(), 64u);
  EXPECT_EQ(ai_test::file_mode(file(".machine-key")), 0600u);
  EXPECT_FALSE(ai_test::file_exists(file(".ai-keys.enc")));
}

TEST_F(KeyStoreTest, MachineKeyIsNeverRewritten) {
  // The secret from the first load stays byte-identical across a later save and a second load.
  ASSERT_TRUE(load_machine_key(app()).ok());
  const std::string secret = ai_test::read_file(file(".machine-key"));
  store_key("openai", "sk-1");
  ASSERT_TRUE(load_machine_key(app()).ok());
  EXPECT_EQ(ai_test::read_file(file(".machine-key")), secret);
}

TEST_F(KeyStoreTest, ConcurrentFirstUsesAgreeOnOneSecret) {
  std::vector<std::thread> threads;
  std::vector<std::string> derived(8);
  for (std::size_t i = 0; i < derived.size(); ++i) {
    threads.emplace_back([&, i] {
      // Eight threads race on a first load; each copies its derived key out as 32 raw bytes.
      auto key = load_machine_key(app());
      if (key) derived[i] = std::string(reinterpret_cast<const char*>(key.value().data()), 32);
    });
  }
  for (auto& thread : threads) thread.join();
  // Every thread must hold the key derived from the one secret that ended up on disk, so no thread
  // kept a secret that another thread overwrote.
  const SealingKey on_disk = derive_sealing_key(ai_test::read_file(file(".machine-key")));
  for (const std::string& key : derived) {
    EXPECT_EQ(key, std::string(reinterpret_cast<const char*>(on_disk.data()), 32));
  }
}

TEST_F(KeyStoreTest, MachineKeyThatCannotBeExaminedIsNotReplaced) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  // A link that points at itself: examining it fails, but it is not absent.
  ASSERT_EQ(::symlink(".machine-key", file(".machine-key").c_str()), 0);
  // A link that cannot be examined is an error, not absence. Loading fails with the OS error,
  // decrypt gives "", and a save fails with the same error without writing a store.
  auto key = load_machine_key(app());
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), "Failed to read machine key: Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "");
  auto saved = jottique::set_ai_config(app(), {"openai", "", "sk"});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to read machine key: Too many levels of symbolic links (os error 40)");
  EXPECT_FALSE(ai_test::file_exists(file(".ai-keys.enc")));
}

TEST_F(KeyStoreTest, DanglingLinkIsNeitherFollowedNorReplaced) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  // A dangling link: the secret is absent, but nothing may be created
  // through the link or in its place.
  ASSERT_EQ(::symlink("missing-folder/secret", file(".machine-key").c_str()), 0);
  // Reading through the dangling link reports a missing file, yet the link's target folder must
  // not appear afterwards: the secret is not created through the link.
  auto key = load_machine_key(app());
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), "Failed to read machine key: No such file or directory (os error 2)");
  EXPECT_FALSE(ai_test::file_exists(file("missing-folder")));
}

TEST_F(KeyStoreTest, SealedKeyOpensToTheSameText) {
  // The same label always derives the same key. Round trips are checked for ordinary, blank-only
  // and multibyte text.
  const SealingKey key = derive_sealing_key("secret");
  for (const std::string text : {"sk-test-123", " ", "caf\xC3\xA9 \xF0\x9F\x94\x91"}) {
    auto sealed = seal_api_key(key, text);
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(open_api_key(key, sealed.value()), text);
  }
}

TEST_F(KeyStoreTest, EachSealingDrawsAFreshNonce) {
  const SealingKey key = derive_sealing_key("secret");
  auto first = seal_api_key(key, "same key");
  auto second = seal_api_key(key, "same key");
  ASSERT_TRUE(first.ok() && second.ok());
  // Two seals of the same text differ in both nonce and ciphertext, yet both open to the original.
  EXPECT_NE(first.value().nonce, second.value().nonce);
  EXPECT_NE(first.value().ciphertext, second.value().ciphertext);
  EXPECT_EQ(open_api_key(key, first.value()), "same key");
  EXPECT_EQ(open_api_key(key, second.value()), "same key");
}

TEST_F(KeyStoreTest, EntrySizes) {
  // Sealing 10 bytes gives 26 raw bytes (16 bytes of overhead), which base64 writes as 36
  // characters. The nonce is 16 base64 characters, which is 12 bytes.
  auto sealed = seal_api_key(derive_sealing_key(""), "0123456789");
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed.value().ciphertext.size(), 36u);
  EXPECT_EQ(base64_decode_strict(sealed.value().ciphertext)->size(), 26u);
  EXPECT_EQ(sealed.value().nonce.size(), 16u);
}

TEST_F(KeyStoreTest, EmptyMachineKeyIsUsedAsItIs) {
  ASSERT_TRUE(jottique::ensure_config_dir(app().identifier).ok());
  // An empty secret file is used as it is, not regenerated.
  ai_test::write_file(file(".machine-key"), "");
  store_key("openai", "sk-empty-secret");
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "sk-empty-secret");
  // The key is SHA-256 over the label alone.
  const auto entry = store_file()["openai"];
  // Opening directly with derive_sealing_key("") shows the empty secret really was the one used.
  EXPECT_EQ(open_api_key(derive_sealing_key(""), {entry["ciphertext"], entry["nonce"]}), "sk-empty-secret");
}

TEST_F(KeyStoreTest, TamperedEntriesOpenToTheEmptyText) {
  store_key("openai", "sk-live-abcdefg");
  const nlohmann::json original = store_file();
  const std::string ciphertext = original["openai"]["ciphertext"];
  const std::string nonce = original["openai"]["nonce"];

  std::string flipped = ciphertext;
  // Swapping one character for another valid base64 letter keeps the text decodable but changes
  // the sealed bytes.
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
  std::string unpadded = ciphertext;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // A 15-byte key plus 16 bytes of overhead is 31 bytes; 31 is not a multiple of 3, so the
  // ciphertext ends in padding and stripping it must change the text.
  ASSERT_NE(unpadded, ciphertext);
  std::string other_nonce = nonce;
  other_nonce[0] = other_nonce[0] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    std::string ciphertext;
    std::string nonce;
  };
  // Each case breaks exactly one thing: the sealed bytes, strict padding, strict alphabet, nonce
  // length, the nonce itself, or a length below the overhead. All of them must give "".
  const std::vector<Case> cases = {
      {"one ciphertext character changed", flipped, nonce},
      {"padding stripped", unpadded, nonce},
      {"line break inside", ciphertext.substr(0, 8) + "\n" + ciphertext.substr(8), nonce},
      {"nonce of 8 bytes", ciphertext, base64_encode("12345678")},
      {"other nonce", ciphertext, other_nonce},
      {"shorter than a tag", base64_encode("short"), nonce},
  };
  for (const Case& c : cases) {
    nlohmann::json store = original;
    store["openai"] = {{"ciphertext", c.ciphertext}, {"nonce", c.nonce}};
    write_store(store);
    EXPECT_EQ(decrypt_api_key(app(), "openai"), "") << c.what;
  }
  // Restoring the original file brings the key back, so the empty results came from the edits and
  // not from lasting damage.
  write_store(original);
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "sk-live-abcdefg");
}

TEST_F(KeyStoreTest, PlaintextThatIsNotUtf8OpensToTheEmptyText) {
  auto key = load_machine_key(app());
  ASSERT_TRUE(key.ok());
  // Sealing with the real machine key lets authentication pass, so only the text check on the
  // opened bytes can reject this entry.
  auto sealed = seal_api_key(key.value(), "\xFF\xFE");
  ASSERT_TRUE(sealed.ok());
  write_store({{"openai", {{"ciphertext", sealed.value().ciphertext}, {"nonce", sealed.value().nonce}}}});
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "");
}

TEST_F(KeyStoreTest, OneBadEntryEmptiesTheWholeStore) {
  store_key("openai", "sk-openai");
  store_key("anthropic", "sk-ant");
  nlohmann::json store = store_file();
  // Removing one member from one entry makes the whole file unreadable, so even the intact entry
  // yields "".
  store["anthropic"].erase("nonce");
  write_store(store);
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "");
  EXPECT_EQ(decrypt_api_key(app(), "anthropic"), "");

  // The next save keeps only the provider it was called for.
  store_key("openrouter", "sk-or");
  // The unreadable store is replaced, not merged, so the earlier two entries are gone.
  const nlohmann::json rewritten = store_file();
  EXPECT_EQ(rewritten.size(), 1u);
  EXPECT_TRUE(rewritten.contains("openrouter"));
}

TEST_F(KeyStoreTest, StoreReaderRules) {
  // An entry is either an object with ciphertext and nonce in any order (extra members ignored) or
  // a two-text array [ciphertext, nonce]; whitespace around the JSON is allowed.
  EXPECT_EQ(parse_key_store("{}").value(), AIKeyStore{});
  EXPECT_EQ(parse_key_store(" {\"a\" : [\"c\",\"n\"] }\r\n").value(), (AIKeyStore{{"a", {"c", "n"}}}));
  EXPECT_EQ(parse_key_store(R"({"a":{"nonce":"n","ciphertext":"c","extra":[1,{"x":2}]}})").value(),
            (AIKeyStore{{"a", {"c", "n"}}}));
  // A provider named twice keeps its later entry.
  EXPECT_EQ(parse_key_store(R"({"a":["c1","n1"],"a":["c2","n2"]})").value(), (AIKeyStore{{"a", {"c2", "n2"}}}));
  // The reader rejects empty text, non-object roots, missing or non-text members, a member
  // repeated inside an entry, arrays of the wrong length, a bare string, trailing content and a
  // leading byte-order mark. An invalid earlier entry is rejected even when a later duplicate
  // replaces it.
  for (const char* bad : {
           "",
           "[]",
           "null",
           R"({"a":{"ciphertext":"c"}})",
           R"({"a":{"ciphertext":"c","nonce":1}})",
           R"({"a":{"ciphertext":"c","ciphertext":"d","nonce":"n"}})",
           // The replaced first entry of a provider named twice is still read.
           R"({"a":{"ciphertext":"c"},"a":["c2","n2"]})",
           R"({"a":5,"b":["c","n"],"a":["c2","n2"]})",
           R"({"a":["c"]})",
           R"({"a":["c","n","x"]})",
           R"({"a":"c"})",
           R"({"a":["c","n"]} {})",
           "\xEF\xBB\xBF{}",
       }) {
    EXPECT_FALSE(parse_key_store(bad).ok()) << bad;
  }
}

TEST_F(KeyStoreTest, StoreReaderSaysWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "the key store is not an object"},
      {R"({"a":{"ciphertext":"c"}})", "missing member nonce"},
      {R"({"a":{"ciphertext":"c","nonce":1}})", "member nonce is not a text"},
      {R"({"a":{"ciphertext":"c","ciphertext":"d","nonce":"n"}})", "member ciphertext given twice"},
      {R"({"a":["c"]})", "an array that is not exactly two texts"},
      {R"({"a":"c"})", "a string where an object or an array was expected"},
      {"\xEF\xBB\xBF{}", "the text starts with a byte-order mark"},
  };
  // Each rejected input must come back with its own cause text.
  for (const auto& [text, cause] : cases) EXPECT_EQ(parse_key_store(text).error(), cause) << text;
  // Empty input fails in the JSON parser itself, whose message contains "parse error".
  EXPECT_NE(parse_key_store("").error().find("parse error"), std::string::npos);
}

TEST_F(KeyStoreTest, StoreFileIsCompactPrivateJson) {
  store_key("openai", "sk-1");
  store_key("anthropic", "sk-2");
  const std::string text = ai_test::read_file(file(".ai-keys.enc"));
  // The file contains no whitespace, neither key appears in clear text, and the mode is 0600.
  EXPECT_EQ(text.find_first_of(" \n\r\t"), std::string::npos);
  EXPECT_EQ(text.find("sk-1"), std::string::npos);
  EXPECT_EQ(text.find("sk-2"), std::string::npos);
  EXPECT_EQ(ai_test::file_mode(file(".ai-keys.enc")), 0600u);
  const auto parsed = parse_key_store(text);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().size(), 2u);
  // Inside each entry, ciphertext is written before nonce; an empty store serializes to "{}".
  EXPECT_LT(text.find("\"ciphertext\""), text.find("\"nonce\""));
  EXPECT_EQ(serialize_key_store({}).value(), "{}");
}

TEST_F(KeyStoreTest, LookupIsByExactProviderBytes) {
  store_key("openai", "sk-1");
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "sk-1");
  // Providers are matched byte for byte, so a different case finds nothing.
  EXPECT_EQ(decrypt_api_key(app(), "OpenAI"), "");
}

TEST_F(KeyStoreTest, ReplacedMachineSecretMakesEveryKeyEmpty) {
  store_key("openai", "sk-1");
  store_key("anthropic", "sk-2");
  const std::string store_before = ai_test::read_file(file(".ai-keys.enc"));
  // With a replaced secret no entry opens, so each read gives "", and reading neither rewrites nor
  // deletes the store.
  ai_test::write_file(file(".machine-key"), std::string(64, 'x'));
  EXPECT_EQ(decrypt_api_key(app(), "openai"), "");
  EXPECT_EQ(decrypt_api_key(app(), "anthropic"), "");
  EXPECT_EQ(ai_test::read_file(file(".ai-keys.enc")), store_before);
}

TEST_F(KeyStoreTest, TheKeyNeverReachesALogLine) {
  // The capture spans the save, the decrypt and get_ai_config: the save confirmation must be
  // logged, the key never.
  ai_test::LogCapture capture;
  const std::string secret = "sk-never-log-me-4711";
  store_key("openai", secret);
  EXPECT_EQ(decrypt_api_key(app(), "openai"), secret);
  auto view = jottique::get_ai_config(app());
  ASSERT_TRUE(view.ok());
  EXPECT_TRUE(capture.any_line_contains("AI config saved (API key encrypted at rest)"));
  EXPECT_FALSE(capture.any_line_contains(secret));
}

}  // namespace
