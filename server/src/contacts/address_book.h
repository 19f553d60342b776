#pragma once
// Adding contacts to an account's address book and finding whether one is already there.
#include <nlohmann/json.hpp>

#include <string>

#include "contacts/vcard.h"
#include "storage/db.h"

namespace ov {

// The stored record of a contact read from a vCard (the address book's field names).
nlohmann::json contact_record(const VCardContact& v);
// The name the service shows for a record: display name, first and last name, nickname,
// organisation, first e-mail, first phone, else "(adsız)".
std::string contact_display_name(const nlohmann::json& rec);
// Whether the address book already holds the contact: one of its e-mail addresses is known,
// or, for a contact without any, a contact of the same name.
bool contact_known(Conn& c, const std::string& account_id, const nlohmann::json& rec);
// Stores the record (source: "mail", "import", ...) and answers its new id.
std::string add_contact(Conn& c, const std::string& account_id, const nlohmann::json& rec, const std::string& source,
                        int64_t now_ms);

}  // namespace ov
