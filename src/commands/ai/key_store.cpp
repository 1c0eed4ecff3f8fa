/*
 * Reads, writes, seals and opens the API-key store. parse_key_store checks every provider entry as
 * a ciphertext/nonce record before it builds the map, and load_key_store turns any failure into an
 * empty store. seal_api_key and open_api_key use AES-256-GCM with a 12-byte nonce, with the
 * 16-byte tag appended to the ciphertext, and store both as base64. decrypt_api_key loads the
 * machine key first, then the store, and then opens one provider's entry.
 */
#include "commands/ai/key_store.h"

#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "commands/ai/base64.h"
#include "commands/ai/json_reading.h"
#include "common/utf8.h"
#include "storage/app_folder.h"
#include "storage/folders.h"
#include "storage/text_file.h"

namespace jottique::ai {
namespace {

constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_cipher_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// Takes the oldest queued OpenSSL error and clears the rest, so none of them shows up in a later
// call. When the queue is empty, a generic text is returned.
std::string openssl_error_text() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "the cipher refused the text";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

Outcome<AIKeyStore> parse_key_store(std::string_view text) {
  OUTCOME_TRY(parsed, parse_json_text(text));
  if (!parsed.value.is_object()) return fail("the key store is not an object");
  // Every entry must read, also one that a later entry of the same provider
  // replaces: one bad entry empties the whole store.
  for (const nlohmann::json& value : parsed.top_level_member_values) {
    // Depth 2 is the entry's own object, so a ciphertext or nonce named twice inside one provider
    // fails here.
    OUTCOME_CHECK(read_two_text_record(value, parsed, 2, "ciphertext", "nonce"));
  }
  AIKeyStore store;
  // A provider named twice keeps its later entry: the JSON reader already
  // kept the last value of a repeated member.
  for (const auto& [provider, value] : parsed.value.items()) {
    // nlohmann::json keeps object members in a sorted map, so providers come in name order and a
    // repeated provider appears once, with its last value.
    OUTCOME_TRY(record, read_two_text_record(value, parsed, 2, "ciphertext", "nonce"));
    store[provider] = EncryptedEntry{std::move(record.first), std::move(record.second)};
  }
  return store;
}

AIKeyStore load_key_store(const host::AppHandle& app) {
  Outcome<std::string> folder = ensure_config_dir(app.identifier);
  if (!folder) return {};
  Outcome<std::string> file = private_file_in_folder(folder.value(), kKeyStoreFileName);
  if (!file) return {};
  const std::string& path = file.value();
  // An absent file is not an error; it only means nothing has been stored yet.
  if (!path_exists(path)) return {};
  // Unreadable or not UTF-8: the empty text, which reads as no store.
  Outcome<std::string> text = read_text_file(path);
  // A failed read is parsed as the empty text, which does not parse, so both kinds of failure end
  // in an empty store.
  Outcome<AIKeyStore> store = parse_key_store(text ? text.value() : std::string());
  return store ? std::move(store).value() : AIKeyStore{};
}

Outcome<std::string> serialize_key_store(const AIKeyStore& store) {
  // ordered_json keeps members in insertion order: ciphertext then nonce within each entry, and
  // providers in the map's sorted order.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [provider, entry] : store) {
    nlohmann::ordered_json member;
    member["ciphertext"] = entry.ciphertext;
    member["nonce"] = entry.nonce;
    object[provider] = std::move(member);
  }
  try {
    // Under the default error handler, dump throws on a string that is not valid UTF-8, and that
    // message becomes the error here.
    return object.dump();
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

Outcome<EncryptedEntry> seal_api_key(const SealingKey& key, std::string_view api_key) {
  unsigned char nonce[kNonceLength];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return fail(openssl_error_text());
  // Refuses any length that, with this margin added, would not fit the int that EVP_EncryptUpdate
  // takes.
  if (api_key.size() > static_cast<std::size_t>(INT32_MAX - 64)) return fail("the cipher refused the text");

  CipherContext context = new_cipher_context();
  // One buffer holds the ciphertext followed by the tag. GCM output is as long as its input, so a
  // 40-byte key gives 56 bytes, with the tag at offset 40.
  std::string sealed(api_key.size() + kTagLength, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  int length = 0;
  int final_length = 0;
  // The order is cipher, then IV length, then key and nonce, because the 12-byte IV length must be
  // set before the IV is given. The && chain stops at the first step that fails.
  const bool ok =
      context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1 &&
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
      EVP_EncryptUpdate(context.get(), out, &length, bytes_of(api_key), static_cast<int>(api_key.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), out + length, &final_length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, out + api_key.size()) == 1;
  if (!ok) {
    // Wipes any partial ciphertext before returning the error.
    OPENSSL_cleanse(sealed.data(), sealed.size());
    return fail(openssl_error_text());
  }
  return EncryptedEntry{base64_encode(sealed),
                        base64_encode(std::string_view(reinterpret_cast<const char*>(nonce), sizeof nonce))};
}

std::optional<std::string> open_api_key(const SealingKey& key, const EncryptedEntry& entry) {
  std::optional<std::string> sealed = base64_decode_strict(entry.ciphertext);
  if (!sealed) return std::nullopt;
  std::optional<std::string> nonce = base64_decode_strict(entry.nonce);
  if (!nonce || nonce->size() != kNonceLength) return std::nullopt;
  // Anything shorter than a tag cannot be a sealed text. The INT32_MAX bound keeps the int cast
  // below exact.
  if (sealed->size() < kTagLength) return std::nullopt;
  if (sealed->size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;

  const std::size_t text_length = sealed->size() - kTagLength;
  std::string plain(text_length, '\0');
  // The last 16 bytes are the tag; the bytes before them are the ciphertext.
  std::string tag = sealed->substr(text_length);
  CipherContext context = new_cipher_context();
  int length = 0;
  int final_length = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // The tag is set before DecryptFinal, where GCM verifies it. A wrong key, a wrong nonce or any
  // changed byte makes that step fail.
  const bool ok =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1 &&
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytes_of(*nonce)) == 1 &&
      EVP_DecryptUpdate(context.get(), out, &length, bytes_of(*sealed), static_cast<int>(text_length)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + length, &final_length) > 0;
  // Clears the errors that a failed verification queues, so they do not appear in a later
  // openssl_error_text.
  ERR_clear_error();
  // The plaintext is wiped on every failure, including a verified one that is not UTF-8.
  if (!ok || !is_valid_utf8(plain)) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

std::string decrypt_api_key(const host::AppHandle& app, const std::string& provider) {
  // The machine key comes first so that the first call creates it even when
  // nothing is stored yet.
  Outcome<SealingKey> key = load_machine_key(app);
  if (!key) return {};
  const AIKeyStore store = load_key_store(app);
  const auto found = store.find(provider);
  if (found == store.end()) return {};
  // Any failure to open becomes the empty text, the same result as a missing entry.
  return open_api_key(key.value(), found->second).value_or(std::string{});
}

}  // namespace jottique::ai
