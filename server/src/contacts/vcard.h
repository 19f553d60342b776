#pragma once
// Reading vCard files (2.1, 3.0 and 4.0): folded lines, property groups, escapes, quoted-
// printable values with their charset, and TYPE labels, into the address book's fields.
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// What is read of one file at most; the rest is cut and reported as truncated.
constexpr size_t kMaxVCardFileBytes = 5u << 20;
constexpr size_t kMaxVCards = 5000;
constexpr size_t kMaxVCardLineBytes = 64u << 10;
constexpr size_t kMaxVCardProperties = 500;

struct LabeledValue {
  std::string label, value;
};

struct PostalAddress {
  std::string label, street, city, region, postcode, country;
};

struct VCardContact {
  std::string display_name, first_name, last_name, nickname, organization, department, job_title;
  std::vector<LabeledValue> emails, phones, urls;
  std::vector<PostalAddress> addresses;
  std::string birthday;  // YYYY-MM-DD or --MM-DD
  std::string notes;
};

struct VCardFile {
  std::vector<VCardContact> contacts;
  bool truncated = false;  // a bound above was reached
};

VCardFile parse_vcards(std::string_view text);

}  // namespace ov
