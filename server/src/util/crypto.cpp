/*
 * Wraps libsodium for random values, digests, password hashing and sealing short texts with a
 * server key. crypto_init has to run first, and set_secret_key before keyed_hash_hex and seal,
 * which throw without a key. The key and the Argon2id cost are process-wide globals read without a
 * lock, so they should be set before other threads start using them.
 */
#include "util/crypto.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>
#include <condition_variable>
#include <stdexcept>

#include "util/text.h"

namespace ov {

namespace {
ArgonCost g_cost{"interactive", crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
std::string g_dummy_hash;
std::once_flag g_dummy_once;
unsigned char g_key[crypto_secretbox_KEYBYTES];
bool g_key_set = false;

// Argon2id needs its memory for every hash; bound how many run at once so a burst of
// sign-ins cannot exhaust memory.
std::mutex g_hash_mu;
std::condition_variable g_hash_cv;
int g_hash_running = 0;
constexpr int kMaxParallelHashes = 4;

// Holds one of the four hashing places for its lifetime; a fifth caller waits in the constructor
// until a destructor frees one. A thread must not take a second slot while holding one, or four
// such threads could wait for each other forever.
struct HashSlot {
  HashSlot() {
    std::unique_lock lk(g_hash_mu);
    g_hash_cv.wait(lk, [] { return g_hash_running < kMaxParallelHashes; });
    ++g_hash_running;
  }
  ~HashSlot() {
    {
      std::lock_guard lk(g_hash_mu);
      --g_hash_running;
    }
    g_hash_cv.notify_one();
  }
};
}  // namespace

void crypto_init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  // An unset or empty variable keeps the interactive cost; an unknown name throws and so stops
  // startup.
  if (const char* e = std::getenv("ORVANE_SERVER_ARGON"); e && *e) set_argon_cost(e);
}

void set_argon_cost(const std::string& name) {
  if (name == "interactive")
    g_cost = {name, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
  else if (name == "moderate")
    g_cost = {name, crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
  else if (name == "test")
    g_cost = {name, crypto_pwhash_OPSLIMIT_MIN, 1u << 16};
  else
    throw std::runtime_error("unknown Argon2id cost '" + name + "' (interactive, moderate, test)");
}

ArgonCost argon_cost() { return g_cost; }

std::string random_bytes(size_t n) {
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string random_token(size_t n) { return base64url_encode(random_bytes(n)); }

std::string random_alnum(size_t n) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(n, 'a');
  // randombytes_uniform gives an even spread over the 62 characters, which a plain remainder would
  // not.
  for (auto& c : out) c = alphabet[randombytes_uniform(62)];
  return out;
}

uint32_t random_u32() { return randombytes_random(); }

std::string sha256_hex(std::string_view data) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return hex_encode(std::string_view(reinterpret_cast<char*>(out), sizeof out));
}

// Hashes with the server key mixed in, giving 64 hex characters. A different key changes each
// result, so stored values match only while the key stays the same.
std::string keyed_hash_hex(std::string_view data) {
  if (!g_key_set) throw std::runtime_error("server key not loaded");
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(data.data()), data.size(), g_key,
                     sizeof g_key);
  return hex_encode(std::string_view(reinterpret_cast<char*>(out), sizeof out));
}

bool const_time_equal(std::string_view a, std::string_view b) {
  // Different lengths return at once, so only the contents are compared in constant time, not the
  // length.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string password_hash(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  HashSlot slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), g_cost.ops, g_cost.mem) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

// The cost and salt are read from the stored hash, so hashes made under an earlier cost setting
// still verify. The copy supplies the terminating NUL that a string_view may lack.
bool password_verify(std::string_view hash, std::string_view password) {
  std::string h(hash);
  HashSlot slot;
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

// Spends the time of a real check when there is no stored hash to compare with. The first call
// also creates the dummy hash; password_hash gives its slot back before password_verify takes one.
void password_burn(std::string_view password) {
  std::call_once(g_dummy_once, [] { g_dummy_hash = password_hash(random_token(16)); });
  (void)password_verify(g_dummy_hash, password);
}

void set_secret_key(std::string_view key32) {
  if (key32.size() != crypto_secretbox_KEYBYTES) throw std::runtime_error("bad server key");
  std::copy(key32.begin(), key32.end(), g_key);
  g_key_set = true;
}

// The result encodes nonce, then MAC, then ciphertext: 5 bytes of text become 24 + 16 + 5 = 45
// before encoding. A fresh random nonce makes equal texts seal differently.
std::string seal(std::string_view plain) {
  if (!g_key_set) throw std::runtime_error("server key not loaded");
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(o, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(o + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), o, g_key);
  return base64url_encode(out);
}

bool unseal(std::string_view sealed, std::string& plain) {
  if (!g_key_set) return false;
  // Decoded data is shorter than its base64 form, so the input length is room enough.
  std::string raw(sealed.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), sealed.data(),
                        sealed.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return false;
  // Rejects anything too short for a nonce and MAC, which also keeps the subtraction below from
  // wrapping around. Exactly 40 bytes is a sealed empty text.
  if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return false;
  auto* r = reinterpret_cast<const unsigned char*>(raw.data());
  // plain is overwritten before the MAC is checked, so callers must ignore it when the result is
  // false.
  plain.assign(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  return crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                    r + crypto_secretbox_NONCEBYTES,
                                    len - crypto_secretbox_NONCEBYTES, r, g_key) == 0;
}

}  // namespace ov
