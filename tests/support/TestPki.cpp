/*
 * Builds a throwaway PKI with OpenSSL and writes it as PEM files into a fresh temporary folder. It
 * makes two self-signed CAs and four server certificates that share one P-256 key. NewCert signs
 * both the CAs and the leaves, AddExtension attaches each X.509v3 extension, and WritePem writes
 * either a certificate or the unencrypted key. Every OpenSSL or file failure goes through Check
 * and becomes a std::runtime_error.
 */
#include "tests/support/TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vantrel::test {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  // Each failure message gets the prefix "test certificate: ", for example "test certificate:
  // sign".
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Check(key != nullptr, "key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // No config database is attached, so values cannot refer to config sections; naming the issuer
  // and subject lets extensions that refer to them resolve.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
  // X509_add_ext stores its own copy, so the local extension is freed here.
  X509_EXTENSION_free(ext);
}

// A certificate for `cn` valid from `fromDays` to `toDays` days from now,
// signed by `issuer` (self-signed when null).
CertPtr NewCert(const std::string& cn, const std::string& altNames, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                bool isCa, long fromDays, long toDays) {
  // Shared by every call in the process, so each certificate gets a new serial; the first
  // MakeTestPki numbers its six certificates 1 to 6.
  static long serial = 1;
  CertPtr cert(X509_new(), &X509_free);
  Check(cert != nullptr, "new");
  // The value is zero-based, so 2 means X.509 version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Offsets are in seconds from now: -1 and 30 days give a certificate valid since yesterday for a
  // month, while -30 and -1 give one that ended a day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // With no issuer, the certificate names itself as issuer and is signed with its own key.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    // altNames is read only for leaf certificates; CA calls pass "".
    AddExtension(cert.get(), signer, NID_subject_alt_name, altNames.c_str());
  }
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "open file");
  const bool ok =
      cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  Check(ok, "write file");
}

}  // namespace

TestPki MakeTestPki(const std::vector<std::string>& hosts) {
  TestPki pki;
  std::string templ = "/tmp/vantrel-pki-XXXXXX";
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
  Check(mkdtemp(templ.data()) != nullptr, "folder");
  pki.dir = templ;
  Check(!hosts.empty(), "no host");
  const std::string& host = hosts.front();
  std::string hostNames;
  for (const std::string& h : hosts) hostNames += "DNS:" + h + ",";
  hostNames += "IP:127.0.0.1";

  KeyPtr caKey = NewKey();
  CertPtr ca = NewCert("Vantrel Test CA", "", caKey.get(), nullptr, nullptr, true, -1, 30);
  KeyPtr otherKey = NewKey();
  CertPtr other = NewCert("Vantrel Other CA", "", otherKey.get(), nullptr, nullptr, true, -1, 30);
  KeyPtr serverKey = NewKey();
  // All four server certificates share serverKey, so one key file serves every TestTlsFiles.
  CertPtr valid = NewCert(host, hostNames, serverKey.get(), ca.get(), caKey.get(), false, -1, 30);
  CertPtr expired = NewCert(host, hostNames, serverKey.get(), ca.get(), caKey.get(), false, -30, -1);
  CertPtr wrongHost =
      NewCert("other.example.test", "DNS:other.example.test", serverKey.get(), ca.get(), caKey.get(), false, -1, 30);
  // Has the same names as valid but is chained to the second CA instead of the test CA.
  CertPtr unknown = NewCert(host, hostNames, serverKey.get(), other.get(), otherKey.get(), false, -1, 30);

  pki.caFile = pki.dir + "/ca.pem";
  pki.otherCaFile = pki.dir + "/other-ca.pem";
  const std::string keyFile = pki.dir + "/server-key.pem";
  WritePem(pki.caFile, ca.get(), nullptr);
  WritePem(pki.otherCaFile, other.get(), nullptr);
  WritePem(keyFile, nullptr, serverKey.get());
  const struct {
    TestTlsFiles* files;
    X509* cert;
    const char* name;
  } servers[] = {{&pki.valid, valid.get(), "valid"},
                 {&pki.expired, expired.get(), "expired"},
                 {&pki.wrongHost, wrongHost.get(), "wrong-host"},
                 {&pki.unknownCa, unknown.get(), "unknown-ca"}};
  // Each entry points into pki and fills its certFile and keyFile before pki is returned.
  for (const auto& s : servers) {
    s.files->certFile = pki.dir + "/" + s.name + ".pem";
    s.files->keyFile = keyFile;
    WritePem(s.files->certFile, s.cert, nullptr);
  }
  return pki;
}

}  // namespace vantrel::test
