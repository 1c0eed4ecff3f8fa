#include "commands/ai/machine_key.h"

#include <cerrno>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/os_error.h"
#include "storage/app_folder.h"
#include "storage/file_descriptor.h"
#include "storage/text_file.h"

namespace jottique::ai {
namespace {

constexpr std::size_t kSecretLength = 64;

// The secret, written whole and on the disk.
Outcome<void> write_secret(int fd, const unsigned char* secret, std::size_t size) {
  OUTCOME_CHECK(write_all(fd, std::string_view(reinterpret_cast<const char*>(secret), size)));
  if (::fsync(fd) != 0) return fail(last_os_error_text());
  return {};
}

// Writes `secret` to a fresh file (mode 0600) and links it in under `path`
// only if nothing is there yet, so a reader never sees a half-written secret
// and two first uses cannot both install one. Returns false (without error)
// when another secret was installed first.
Outcome<bool> install_secret(const std::string& folder, const std::string& path,
                             const unsigned char* secret, std::size_t size) {
  std::string temp = file_in_folder(folder, ".machine-key.XXXXXX");
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return fail(last_os_error_text());
  Outcome<void> written = write_secret(fd, secret, size);
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return fail(written.error());
  }
  const int linked = ::link(temp.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return true;
  if (link_error == EEXIST) return false;
  if (link_error != EPERM && link_error != ENOTSUP && link_error != EOPNOTSUPP) {
    return fail(os_error_text(link_error));
  }
  // Folder on a file system without hard links: exclusive creation instead.
  const int direct = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (direct < 0) {
    if (errno == EEXIST) return false;
    return fail(last_os_error_text());
  }
  written = write_secret(direct, secret, size);
  ::close(direct);
  if (!written) {
    ::unlink(path.c_str());
    return fail(written.error());
  }
  return true;
}

}  // namespace

SealingKey::~SealingKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

SealingKey derive_sealing_key(std::string_view secret) {
  std::array<unsigned char, 32> digest{};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  unsigned int length = 0;
  const bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, kKeyDerivationLabel.data(), kKeyDerivationLabel.size()) == 1 &&
                  EVP_DigestUpdate(context, secret.data(), secret.size()) == 1 &&
                  EVP_DigestFinal_ex(context, digest.data(), &length) == 1;
  EVP_MD_CTX_free(context);
  if (!ok || length != digest.size()) throw std::runtime_error("SHA-256 is not available");
  SealingKey key(digest);
  OPENSSL_cleanse(digest.data(), digest.size());
  return key;
}

Outcome<SealingKey> load_machine_key(const host::AppHandle& app) {
  OUTCOME_TRY(folder, ensure_config_dir(app.identifier));
  Outcome<std::string> file = private_file_in_folder(folder, kMachineKeyFileName);
  if (!file) return fail("Failed to read machine key: " + file.error());
  const std::string& path = file.value();

  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    // Only a file that is truly not there is created; any other failure to
    // look at it must not lead to replacing an existing secret.
    if (error != ENOENT) return fail("Failed to read machine key: " + os_error_text(error));

    std::array<unsigned char, kSecretLength> secret{};
    if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1) {
      return fail("Failed to write machine key: the random source failed");
    }
    Outcome<bool> installed = install_secret(folder, path, secret.data(), secret.size());
    if (!installed) {
      OPENSSL_cleanse(secret.data(), secret.size());
      return fail("Failed to write machine key: " + installed.error());
    }
    if (installed.value()) {
      SealingKey key = derive_sealing_key(
          std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
      OPENSSL_cleanse(secret.data(), secret.size());
      return key;
    }
    OPENSSL_cleanse(secret.data(), secret.size());
    // Another caller installed its secret first: use that one.
  }

  Outcome<std::string> secret = read_file_bytes(path);
  if (!secret) return fail("Failed to read machine key: " + secret.error());
  SealingKey key = derive_sealing_key(secret.value());
  OPENSSL_cleanse(secret.value().data(), secret.value().size());
  return key;
}

}  // namespace jottique::ai
