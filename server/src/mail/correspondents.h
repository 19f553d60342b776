#pragma once
// Recent correspondents: the people an account wrote to (To, Cc and Bcc of its Sent mail)
// and the people who wrote to it, kept in a table that every stored message updates, so
// suggestions never scan the mailbox.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "mail/mime.h"
#include "storage/db.h"

namespace ov {

// What one stored message adds. folder_role is the role of the folder it went into (none for
// user folders); own_address is the account's own address, which is never recorded.
struct CorrespondentSource {
  std::optional<std::string> folder_role;
  std::string own_address, category;
  std::vector<MailAddress> from, to, cc, bcc;
  int64_t date_ms = 0;
};
void note_correspondents(Conn& c, const std::string& account_id, const CorrespondentSource& src);

// Fills the table from the mail stored before it existed (once per database).
void backfill_correspondents(Db& db);

struct Correspondent {
  std::string address, name;
};
// Newest first; q_folded (already folded with fold_turkish) must appear in the folded name or
// the address. The own address and the hidden `addr` suggestions are left out.
std::vector<Correspondent> recent_correspondents(Conn& c, const std::string& account_id,
                                                 const std::string& own_address, const std::string& q_folded,
                                                 size_t limit);

}  // namespace ov
