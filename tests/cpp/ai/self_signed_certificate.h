#pragma once
// A throw-away self-signed certificate for 127.0.0.1, made at test time, so
// the loopback mock speaks real TLS and the client keeps verifying.

#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace ai_test {

class SelfSignedCertificate {
 public:
  // Writes the certificate (PEM) to `folder`/mock-ca.pem.
  explicit SelfSignedCertificate(const std::string& folder);
  ~SelfSignedCertificate();
  SelfSignedCertificate(const SelfSignedCertificate&) = delete;
  SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

  X509* certificate() const { return certificate_; }
  EVP_PKEY* key() const { return key_; }
  const std::string& ca_file() const { return ca_file_; }

 private:
  X509* certificate_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::string ca_file_;
};

}  // namespace ai_test
