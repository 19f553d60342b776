#pragma once
// The spam and risk classifier of incoming mail: decides, from what the message itself and
// the upstream checks say, whether it is held in the quarantine, why, and how risky it is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime.h"

namespace ov {

struct ClassifyInput {
  const ParsedMessage& message;
  std::string_view headers;                     // the raw header block
  const std::vector<AttachmentContent>& attachments;
  bool sender_trusted = false, sender_blocked = false;
  std::vector<std::string> bad_domains;         // lower case; a link or sender at or below one is bad
};

struct Verdict {
  std::vector<std::string> reasons;  // reason keys, most serious first
  std::string risk;                  // high, medium, low ("" when not held)
  std::optional<std::string> virus_name;
  bool held() const { return !reasons.empty(); }
};

// The trusted list wins over every finding; a blocked sender alone is not a reason to hold
// (such mail is filed in Junk), it raises the risk of mail held for another reason.
Verdict classify(const ClassifyInput& in);

// Attachment names that run as programs when opened.
bool is_dangerous_name(std::string_view filename);
// Host names of the http(s) links in a text or HTML body (lower case, at most 500).
std::vector<std::string> link_hosts(std::string_view text);
// The default list of known-bad link domains.
const std::vector<std::string>& default_bad_domains();
// Whether a host is the domain or below it ("giris.banka.example" is within "banka.example").
bool host_within(const std::string& host, const std::string& domain);

}  // namespace ov
