/*
 * Converts Base32 text and computes and checks one-time codes. totp() and totp_match() both turn a
 * time in milliseconds into a step number and hand it to hotp() as the counter, so a code is
 * accepted by matching it against freshly computed ones.
 */
#include "util/totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "util/crypto.h"

namespace ov {

static const char* kB32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::string base32_encode(std::string_view bytes) {
  std::string out;
  uint32_t buf = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buf = (buf << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out += kB32[(buf >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Leftover bits are filled with zeros on the right and no '=' is added: the byte 0x66 gives
  // 01100 and 11000, hence "MY".
  if (bits > 0) out += kB32[(buf << (5 - bits)) & 31];
  return out;
}

std::optional<std::string> base32_decode(std::string_view text) {
  std::string out;
  uint32_t buf = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == ' ' || c == '-') continue;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a';
    else if (c >= '2' && c <= '7') v = c - '2' + 26;
    else return std::nullopt;
    buf = (buf << 5) | static_cast<uint32_t>(v);
    bits += 5;
    // Bits that don't fill a byte at the end are dropped: "MY" carries 10 bits and yields the
    // single byte 0x66.
    if (bits >= 8) {
      out += static_cast<char>((buf >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

std::string hotp(std::string_view key, uint64_t counter, int digits) {
  unsigned char msg[8];
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xFF);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), msg, sizeof msg, mac, &len);
  // The offset is 0 to 15, so the four bytes read from it stay within the 20 bytes of a SHA-1
  // result.
  int off = mac[len - 1] & 0x0F;
  uint32_t bin = ((mac[off] & 0x7F) << 24) | (mac[off + 1] << 16) | (mac[off + 2] << 8) | mac[off + 3];
  uint32_t mod = 1;
  // digits can be at most 9, since 10^10 doesn't fit in 32 bits.
  for (int i = 0; i < digits; ++i) mod *= 10;
  std::string s = std::to_string(bin % mod);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  return s;
}

std::string totp(std::string_view key, int64_t now_ms) { return hotp(key, totp_step(now_ms)); }

std::optional<uint64_t> totp_match(std::string_view key, std::string_view code, int64_t now_ms) {
  if (code.size() != 6) return std::nullopt;
  uint64_t step = totp_step(now_ms);
  for (int d = -1; d <= 1; ++d) {
    uint64_t s = step + static_cast<uint64_t>(static_cast<int64_t>(d));
    if (const_time_equal(hotp(key, s), code)) return s;
  }
  return std::nullopt;
}

}  // namespace ov
