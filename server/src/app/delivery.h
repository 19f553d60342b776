#pragma once
// The road of incoming mail into an inbox: the quarantine's classifier first, then the
// account's rules in order, then the store; forwards that rules ask for go out afterwards
// as real sends from the account, within its sending limits.
#include "mail/store.h"
#include "storage/db.h"

namespace ov {

// Installs that road on the store (the server and the stand-alone `deliver` both use it).
void install_inbound_delivery(Db& db, MailStore& store);

}  // namespace ov
