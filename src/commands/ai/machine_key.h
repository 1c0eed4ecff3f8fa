#pragma once
// ".machine-key": a per-installation secret of 64 random bytes, created on
// first need and never rewritten. The key that seals the stored API keys is
// SHA-256 over a fixed label followed by that secret.

#include <array>
#include <string>
#include <string_view>

#include "common/outcome.h"
#include "host/invocation.h"

namespace jottique::ai {

inline constexpr const char* kMachineKeyFileName = ".machine-key";

// Fixed for all installations: changing it makes every stored key unreadable.
inline constexpr std::string_view kKeyDerivationLabel = "jottique-ai-keys-derivation-v1";
static_assert(kKeyDerivationLabel.size() == 30);

// A 32-byte AES-256 key that wipes itself when it goes away.
class SealingKey {
 public:
  explicit SealingKey(const std::array<unsigned char, 32>& bytes) : bytes_(bytes) {}
  SealingKey(const SealingKey&) = default;
  SealingKey& operator=(const SealingKey&) = default;
  ~SealingKey();

  const unsigned char* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return 32; }

 private:
  std::array<unsigned char, 32> bytes_;
};

// SHA-256(label || secret).
SealingKey derive_sealing_key(std::string_view secret);

// Reads the secret, creating it when (and only when) the file does not
// exist. Errors: the folder texts of ensure_config_dir,
// "Failed to write machine key: ", "Failed to read machine key: ".
Outcome<SealingKey> load_machine_key(const host::AppHandle& app);

}  // namespace jottique::ai
