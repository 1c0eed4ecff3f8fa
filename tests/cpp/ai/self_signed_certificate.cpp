#include "self_signed_certificate.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace ai_test {
namespace {

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("cannot make certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

}  // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::string& folder) {
  key_ = EVP_EC_gen("P-256");
  if (key_ == nullptr) throw std::runtime_error("cannot make key");
  certificate_ = X509_new();
  X509_set_version(certificate_, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate_), 24 * 3600);
  X509_set_pubkey(certificate_, key_);
  X509_NAME* name = X509_get_subject_name(certificate_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                             -1, 0);
  X509_set_issuer_name(certificate_, name);
  add_extension(certificate_, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate_, NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(certificate_, NID_subject_alt_name, "IP:127.0.0.1");
  add_extension(certificate_, NID_subject_key_identifier, "hash");
  if (X509_sign(certificate_, key_, EVP_sha256()) == 0) throw std::runtime_error("cannot sign certificate");

  ca_file_ = folder + "/mock-ca.pem";
  FILE* out = std::fopen(ca_file_.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write certificate");
  PEM_write_X509(out, certificate_);
  std::fclose(out);
}

SelfSignedCertificate::~SelfSignedCertificate() {
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

}  // namespace ai_test
