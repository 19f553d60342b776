#pragma once
// Minisign signatures, verified with libsodium: the public key in its file
// form (or the Base64 of that file, as the build settings keep it) and the
// four-line signature file. Both the plain Ed25519 signature ("Ed") and the
// prehashed one ("ED", Ed25519 over the BLAKE2b-512 hash of the file) are
// read; the trusted comment is checked by its global signature.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The key file's text (a comment line, then the key line), or the key line alone.
std::optional<MinisignKey> parse_minisign_key(std::string_view text);
// The build setting: the Base64 text of the whole key file.
std::optional<MinisignKey> parse_minisign_key_setting(std::string_view base64);

enum class SignatureCheck {
  Good,
  Malformed,        // not a minisign signature file
  OtherKey,         // made with another key (the key ids differ)
  BadSignature,     // the file is not the one that was signed
  BadTrustedComment // the trusted comment was changed
};

// Verifies bytes held in memory.
SignatureCheck verify_minisign(const MinisignKey& key, std::string_view signature_text, std::string_view data);
// Verifies a file on disk; a prehashed signature reads it piece by piece.
SignatureCheck verify_minisign_file(const MinisignKey& key, std::string_view signature_text, const std::string& path);

}  // namespace orvane
