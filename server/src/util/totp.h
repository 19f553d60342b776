#pragma once
// RFC 4226 / RFC 6238 one-time codes (HMAC-SHA1, 6 digits, 30-second steps).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

std::string base32_encode(std::string_view bytes);
std::optional<std::string> base32_decode(std::string_view text);

std::string hotp(std::string_view key, uint64_t counter, int digits = 6);
inline uint64_t totp_step(int64_t now_ms) { return static_cast<uint64_t>(now_ms / 1000 / 30); }
std::string totp(std::string_view key, int64_t now_ms);

// Checks a code against the steps now-1, now and now+1. Returns the matching step.
std::optional<uint64_t> totp_match(std::string_view key, std::string_view code, int64_t now_ms);

}  // namespace ov
