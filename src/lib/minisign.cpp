#include "lib/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/base64.h"

namespace orvane {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

struct ParsedSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

std::optional<ParsedSignature> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return std::nullopt;
  auto sig = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return std::nullopt;
  ParsedSignature p;
  if (sig->compare(0, 2, "ED") == 0) p.prehashed = true;
  else if (sig->compare(0, 2, "Ed") != 0) return std::nullopt;
  std::memcpy(p.key_id.data(), sig->data() + 2, 8);
  std::memcpy(p.signature.data(), sig->data() + 10, 64);
  p.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(p.global_signature.data(), global->data(), 64);
  return p;
}

// `message` is the file itself, or its BLAKE2b-512 hash for a prehashed signature.
SignatureCheck check(const MinisignKey& key, const ParsedSignature& p, std::string_view message) {
  if (p.key_id != key.key_id) return SignatureCheck::OtherKey;
  if (crypto_sign_verify_detached(p.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.public_key.data()) != 0)
    return SignatureCheck::BadSignature;
  std::string global(reinterpret_cast<const char*>(p.signature.data()), p.signature.size());
  global += p.trusted_comment;
  if (crypto_sign_verify_detached(p.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.public_key.data()) != 0)
    return SignatureCheck::BadTrustedComment;
  return SignatureCheck::Good;
}

std::string blake2b_512(std::string_view data) {
  std::string out(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::optional<MinisignKey> parse_minisign_key(std::string_view text) {
  auto lines = lines_of(text);
  std::string_view key_line;
  if (lines.size() == 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted) key_line = lines[1];
  else if (lines.size() == 1) key_line = lines[0];
  else return std::nullopt;
  auto raw = decode_base64(key_line);
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.public_key.data(), raw->data() + 10, 32);
  return k;
}

std::optional<MinisignKey> parse_minisign_key_setting(std::string_view base64) {
  auto text = decode_base64(base64);
  if (!text) return std::nullopt;
  return parse_minisign_key(*text);
}

SignatureCheck verify_minisign(const MinisignKey& key, std::string_view signature_text, std::string_view data) {
  auto p = parse_signature(signature_text);
  if (!p) return SignatureCheck::Malformed;
  if (p->prehashed) return check(key, *p, blake2b_512(data));
  return check(key, *p, data);
}

SignatureCheck verify_minisign_file(const MinisignKey& key, std::string_view signature_text, const std::string& path) {
  auto p = parse_signature(signature_text);
  if (!p) return SignatureCheck::Malformed;
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return SignatureCheck::BadSignature;
  std::vector<char> buf(1 << 16);
  if (p->prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()), n);
    if (std::ferror(f.get())) return SignatureCheck::BadSignature;
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return check(key, *p, hash);
  }
  // A plain signature covers the bytes themselves, so the file is read whole.
  std::string data;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) data.append(buf.data(), n);
  if (std::ferror(f.get())) return SignatureCheck::BadSignature;
  return check(key, *p, data);
}

}  // namespace orvane
