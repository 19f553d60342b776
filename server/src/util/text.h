#pragma once
// Small text helpers shared by the whole server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

std::string trim(std::string_view s);
std::string lower_ascii(std::string_view s);
bool is_valid_utf8(std::string_view s);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitize_utf8(std::string_view s);
// Whether the text holds a control character: U+0000-U+001F, U+007F or U+0080-U+009F.
bool has_control_chars(std::string_view s);
// Number of Unicode code points (assumes valid UTF-8).
size_t utf8_length(std::string_view s);
// Cuts to at most n code points without splitting a sequence.
std::string utf8_truncate(std::string_view s, size_t n);

std::string hex_encode(std::string_view bytes);
std::string base64url_encode(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
std::optional<std::string> base64url_decode(std::string_view text);  // no padding

// Account id: 8-64 characters of [A-Za-z0-9-].
bool is_account_id(std::string_view s);
// Address check used for sign-in: one '@', non-empty local part and a domain with a dot.
bool looks_like_address(std::string_view s);
std::string domain_of(std::string_view address);

// Compares dotted version numbers ("1.0.50"); non-numeric parts compare as 0.
int compare_versions(std::string_view a, std::string_view b);

std::vector<std::string> split(std::string_view s, char sep);
std::string percent_decode(std::string_view s);
// %XX for every byte but the unreserved ones (letters, digits, - . _ ~) and those in `keep`.
std::string percent_encode(std::string_view s, std::string_view keep = "");

// Keys that order names and subjects the Turkish way under plain byte comparison.
std::string turkish_sort_key(std::string_view s);
// The subject without reply and forward prefixes ("Re:", "YNT:", "Fwd:", "İLT:" ...).
std::string subject_sort_key(std::string_view subject);
// Lower case the Turkish way with the Turkish letters and common accents folded to ASCII
// ("İstanbul", "ISTANBUL" and "istanbul" all become "istanbul"); used to match typed text.
std::string fold_turkish(std::string_view s);

}  // namespace ov
