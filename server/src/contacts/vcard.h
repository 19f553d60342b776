#pragma once
// Reading vCard files (2.1, 3.0 and 4.0): folded lines, property groups, escapes, quoted-
// printable values with their charset, and TYPE labels, into the address book's fields; and
// writing vCard 3.0 with lines folded at 75 octets.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_file.h"

namespace ov {

constexpr size_t kMaxVCardFileBytes = kMaxContactFileBytes;
constexpr size_t kMaxVCards = kMaxFileContacts;
constexpr size_t kMaxVCardLineBytes = 64u << 10;
constexpr size_t kMaxVCardProperties = 500;

ContactFile parse_vcards(std::string_view text);

// One stored contact record (the address book's field names) and the names of its groups,
// as a vCard 3.0 card ending in CRLF.
std::string write_vcard(const nlohmann::json& rec, const std::vector<std::string>& groups);

}  // namespace ov
