#pragma once
// What a remote server's refusal means: the category the sent folder shows for an SMTP reply,
// and the reason a delivery status notification's recipient carries.
#include <string>

namespace ov {

// One of no_such_user, mailbox_full, too_large, spam_rejected, sender_auth, reputation, relay,
// dns, temporary, virus, other. `code` 0 means the hop could not be reached.
std::string failure_category(int code, const std::string& reply);

// One of no_user, bad_domain, mailbox_full, disabled, too_big, auth, spam, policy, network,
// loop, bad_address, other, from a DSN's Status (x.y.z) and Diagnostic-Code.
std::string report_reason(const std::string& status, const std::string& diagnostic);

// The enhanced status code (x.y.z) at the start of an SMTP reply's text, or "".
std::string enhanced_code(const std::string& reply);

}  // namespace ov
