#pragma once
// An account's address book: checking and storing contacts, listing them a page at a time
// with search and a group filter, groups and their members, and importing and exporting
// vCard and CSV files.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "contacts/contact_file.h"
#include "storage/db.h"

namespace ov {

// How many contacts one account may hold, and groups.
constexpr size_t kMaxContacts = 20000;
constexpr size_t kMaxGroups = 200;
constexpr size_t kContactPage = 200;

// The stored record of a contact read from a file (the address book's field names).
nlohmann::json contact_record(const ParsedContact& v);
// The name the service shows for a record: display name, first and last name, nickname,
// organisation, first e-mail, first phone, else "(adsız)".
std::string contact_display_name(const nlohmann::json& rec);
// Checks a contact body from the client and answers the record to store (empty rows
// dropped) and the group ids it names; throws a 400 naming the field.
struct ContactInput {
  nlohmann::json record;
  std::optional<std::vector<std::string>> groups;
};
ContactInput check_contact(const nlohmann::json& body);
// Whether the address book already holds the contact: one of its e-mail addresses is known,
// or, for a contact without any, a contact of the same name.
bool contact_known(Conn& c, const std::string& account_id, const nlohmann::json& rec);
// Stores the record (source: "mail", "import", ...) and answers its new id; refuses past
// kMaxContacts.
std::string add_contact(Conn& c, const std::string& account_id, const nlohmann::json& rec, const std::string& source,
                        int64_t now_ms);
// Replaces a contact's record; false when the account holds no such contact.
bool update_contact(Conn& c, const std::string& account_id, const std::string& id, const nlohmann::json& rec, int64_t now_ms);
// Makes the contact a member of exactly these groups (each must be the account's).
void set_contact_groups(Conn& c, const std::string& account_id, const std::string& id, const std::vector<std::string>& groups);
// The full contact as the client reads it, or nothing.
std::optional<nlohmann::json> contact_by_id(Conn& c, const std::string& account_id, const std::string& id);
int64_t contact_count(Conn& c, const std::string& account_id);
// Gives contacts stored before search keys existed theirs.
void fill_contact_keys(Db& db, const std::string& account_id);

// A page of contacts: `q` matched against names, addresses, phones and organisation (Turkish
// fold), `group` an id, "none" for contacts in no group, or empty for all.
nlohmann::json list_contacts(Conn& c, const std::string& account_id, const std::string& q, const std::string& group,
                             int64_t offset, int64_t limit);

nlohmann::json list_groups(Conn& c, const std::string& account_id);
bool group_exists(Conn& c, const std::string& account_id, const std::string& id);
// A group's name checked: trimmed, 1 to 80 characters, no control characters.
std::string check_group_name(const nlohmann::json& body);
std::string create_group(Conn& c, const std::string& account_id, const std::string& name, int64_t now_ms);
// Adds and removes members; answers {added, removed}.
nlohmann::json change_members(Conn& c, const std::string& account_id, const std::string& group_id,
                              const std::vector<std::string>& add, const std::vector<std::string>& remove);

// Reads a vCard or CSV file (told apart by its content) and adds its new contacts to the
// address book, or with dry_run only counts what it would do. Answers the import report.
nlohmann::json import_contacts(Conn& c, const std::string& account_id, std::string_view bytes, const std::string& group_id,
                               bool dry_run, int64_t now_ms);

struct ExportRequest {
  std::string format;  // vcard or csv
  std::string style;   // google or outlook (csv)
  std::string group;   // a group id, "none" or empty for all
  std::optional<std::vector<std::string>> ids;
};
// Answers {filename, content, mime, count}.
nlohmann::json export_contacts(Conn& c, const std::string& account_id, const ExportRequest& r);

}  // namespace ov
