#pragma once
// Standard Base64 (RFC 4648 section 4) over libsodium's codec.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// With its padding.
std::string encode_base64(std::string_view bytes);
// Accepts the text with or without its padding; nullopt when it is not
// standard Base64 (other characters, white space, a wrong length).
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace orvane
