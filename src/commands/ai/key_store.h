#pragma once
// ".ai-keys.enc": one AES-256-GCM sealed API key per provider, as compact
// JSON {"<provider>":{"ciphertext":"<b64>","nonce":"<b64>"},...}. Provider
// names are readable; only the keys are encrypted.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "commands/ai/machine_key.h"
#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique::ai {

inline constexpr const char* kKeyStoreFileName = ".ai-keys.enc";

struct EncryptedEntry {
  std::string ciphertext;  // base64 of encrypted bytes + 16-byte tag
  std::string nonce;       // base64 of the 12-byte nonce

  bool operator==(const EncryptedEntry&) const = default;
};

using AIKeyStore = std::map<std::string, EncryptedEntry>;

// Never fails: an absent, unreadable or malformed file (even one bad entry),
// or one that another user made, reads as an empty store.
AIKeyStore load_key_store(const host::AppHandle& app);

// Error: what makes the text no key store (one bad entry is enough).
Outcome<AIKeyStore> parse_key_store(std::string_view text);

// Compact JSON, "{}" for an empty store. Error: the JSON writer's message
// when a provider name is not valid UTF-8.
Outcome<std::string> serialize_key_store(const AIKeyStore& store);

// Seals with a fresh random nonce. Error: the cipher's description.
Outcome<EncryptedEntry> seal_api_key(const SealingKey& key, std::string_view api_key);

// The key text, or nothing for bad base64, a nonce that is not 12 bytes, a
// failed verification or a plaintext that is not UTF-8.
std::optional<std::string> open_api_key(const SealingKey& key, const EncryptedEntry& entry);

// The stored key of `provider` (exact bytes), or the empty text whenever it
// is missing or cannot be opened. Creates ".machine-key" on first use.
std::string decrypt_api_key(const host::AppHandle& app, const std::string& provider);

}  // namespace jottique::ai
