/*
 * Gives the server a TLS identity for the local machine and keeps it on disk between runs.
 * ensure_tls reuses the stored files when it finds them; otherwise it makes a self-signed
 * authority, signs a localhost certificate with it and writes the keys and certificates. The
 * authority has to be built first, because the second certificate takes its issuer name, key
 * identifier and signature from it. OpenSSL objects are owned by small wrappers, and a failed key,
 * signature or write ends in an exception.
 */
#include "http/tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace ov {

namespace fs = std::filesystem;

namespace {

// Owns one key and frees it on leaving the scope, also when a later step throws. Functions that
// take p only borrow it.
struct Pkey {
  EVP_PKEY* p = nullptr;
  ~Pkey() { EVP_PKEY_free(p); }
};
struct Cert {
  X509* p = nullptr;
  ~Cert() { X509_free(p); }
};

EVP_PKEY* new_key() {
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!k) throw std::runtime_error("could not make a TLS key");
  return k;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets "hash" and "keyid:always" be worked out from the two certificates. The
  // subject's public key must therefore be set before this call, and the issuer must already have
  // its key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ex = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ex) throw std::runtime_error("bad certificate extension");
  // The certificate takes a copy, so the extension made here is still ours to free.
  X509_add_ext(cert, ex, -1);
  X509_EXTENSION_free(ex);
}

X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long days) {
  X509* c = X509_new();
  // The field counts from zero: 2 means version 3, the version that allows extensions.
  X509_set_version(c, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, the positive number fits in 16 bytes and needs no leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
  BN_free(bn);
  // Starting an hour in the past lets a client whose clock is a little behind accept a new
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), days * 24 * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orvane Server"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // A null issuer means self-signed: the certificate names itself here and is signed with its own
  // key below.
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : c;
  if (!issuer) {
    // A path length of 0 lets this authority sign server certificates but no further authorities.
    add_ext(c, iss, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    add_ext(c, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(c, iss, NID_subject_key_identifier, "hash");
  } else {
    add_ext(c, iss, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(c, iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_ext(c, iss, NID_ext_key_usage, "serverAuth");
    // Clients match the host against this list, so a new name or IP must be added here; changing
    // the CN is not enough.
    add_ext(c, iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:0:0:0:0:0:0:0:1");
    add_ext(c, iss, NID_subject_key_identifier, "hash");
    add_ext(c, iss, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (!X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256())) {
    X509_free(c);
    throw std::runtime_error("could not sign a certificate");
  }
  return c;
}

// Writes beside the target and renames at the end, so a reader finds the old file or the complete
// new one. On a failed write the target stays as it was.
void write_pem(const fs::path& p, bool secret, const std::function<bool(FILE*)>& w) {
  fs::path tmp = p;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + tmp.string());
  // The mode is set while the file is still empty, and the rename carries it over to the final
  // name.
  if (secret) ::chmod(tmp.c_str(), 0600);
  bool ok = w(f);
  // fclose stands first so that it runs even after w has failed. It also reports errors that
  // appear only when buffered data is flushed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + tmp.string());
  fs::rename(tmp, p);
}

}  // namespace

TlsFiles ensure_tls(const std::string& data_dir) {
  fs::path dir = fs::path(data_dir) / "tls";
  fs::create_directories(dir);
  TlsFiles t{(dir / "ca.pem").string(), (dir / "server.pem").string(), (dir / "server.key").string()};
  // If one of the three is missing, everything is made anew, the authority too, so clients that
  // trusted the old one must be given the new ca.pem.
  if (fs::exists(t.ca_cert) && fs::exists(t.server_cert) && fs::exists(t.server_key)) return t;

  Pkey ca_key{new_key()}, srv_key{new_key()};
  Cert ca{make_cert(ca_key.p, "Orvane Server Local CA", nullptr, nullptr, 3650)};
  Cert srv{make_cert(srv_key.p, "localhost", ca.p, ca_key.p, 825)};
  write_pem(dir / "ca.key", true, [&](FILE* f) {
    return PEM_write_PrivateKey(f, ca_key.p, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  write_pem(t.server_key, true, [&](FILE* f) {
    return PEM_write_PrivateKey(f, srv_key.p, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  write_pem(t.server_cert, false, [&](FILE* f) {
    // The server's own certificate must come first, followed by its issuer, which is the order TLS
    // uses for a chain.
    return PEM_write_X509(f, srv.p) == 1 && PEM_write_X509(f, ca.p) == 1;
  });
  write_pem(t.ca_cert, false, [&](FILE* f) { return PEM_write_X509(f, ca.p) == 1; });
  return t;
}

}  // namespace ov
