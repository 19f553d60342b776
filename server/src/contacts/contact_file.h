#pragma once
// A contact as read from an address-book file (vCard or CSV), before it becomes a stored
// record, and what one file yielded.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ov {

// What is read of one file at most; the rest is cut and reported as truncated.
constexpr size_t kMaxContactFileBytes = 5u << 20;
constexpr size_t kMaxFileContacts = 5000;

struct LabeledValue {
  std::string label, value;
};

struct PostalAddress {
  std::string label, street, city, region, postcode, country;
};

struct ParsedContact {
  std::string display_name, first_name, last_name, nickname, organization, department, job_title;
  std::vector<LabeledValue> emails, phones, urls;
  std::vector<PostalAddress> addresses;
  std::string birthday;  // YYYY-MM-DD or --MM-DD
  std::string notes;
  std::vector<std::string> categories;  // group names
};

struct ContactFile {
  std::vector<ParsedContact> contacts;
  size_t invalid = 0;      // entries that held nothing a contact can be made of
  bool truncated = false;  // contacts past kMaxFileContacts or bytes past kMaxContactFileBytes were not read
  bool cut = false;        // a value, a line or a card was cut at a bound (an embedded photo, a hostile file)
};

// Bytes of a text in its charset (the declared one, else UTF-8 when the bytes are valid
// UTF-8, else the Turkish Windows code page older programs write) as UTF-8.
std::string text_to_utf8(std::string_view bytes, const std::string& charset = "");

// The label word for a type name a file gives ("CELL", "Work Fax", "* Home", ...): one of
// home, work, mobile, fax, pager, main, other, or the name itself (at most 40 characters).
std::string label_word(std::string_view type, bool phone);

// ASCII upper case (vCard names and parameters).
std::string upper_ascii(std::string_view s);
// A value as stored: control characters other than line breaks and tabs dropped, outer
// spaces trimmed, at most max_chars characters.
std::string clean_value(std::string_view s, size_t max_chars);
// A string member of a stored record, or "".
std::string text_of(const nlohmann::json& rec, const char* key);

// Whether a parsed contact holds anything to keep (a name, organisation, e-mail or phone).
bool has_content(const ParsedContact& c);

}  // namespace ov
