#pragma once
// Randomness, hashing and password hashing.
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

void crypto_init();

std::string random_bytes(size_t n);
// A random token of url-safe Base64 text made from n random bytes.
std::string random_token(size_t n = 32);
std::string random_alnum(size_t n);
uint32_t random_u32();
// SHA-256 of the input, hex encoded. Used for high-entropy tokens only.
std::string sha256_hex(std::string_view data);
bool const_time_equal(std::string_view a, std::string_view b);
// BLAKE2b keyed with the server key, hex encoded: for low-entropy secrets (backup codes) that
// must not be guessable from a copy of the database alone.
std::string keyed_hash_hex(std::string_view data);

// Argon2id cost profile, chosen by ORVANE_SERVER_ARGON (interactive | moderate | test).
struct ArgonCost {
  std::string name;
  unsigned long long ops;
  size_t mem;
};
ArgonCost argon_cost();
void set_argon_cost(const std::string& name);  // throws on an unknown name

std::string password_hash(std::string_view password);
bool password_verify(std::string_view hash, std::string_view password);
// Runs a verification against a fixed dummy hash, so that an unknown address costs as much
// as a wrong password.
void password_burn(std::string_view password);

// Symmetric encryption of small secrets at rest (XSalsa20-Poly1305 with the server key).
void set_secret_key(std::string_view key32);
std::string seal(std::string_view plain);
bool unseal(std::string_view sealed, std::string& plain);

}  // namespace ov
