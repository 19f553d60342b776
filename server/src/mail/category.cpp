// The rules that sort incoming mail into the inbox tabs, in the order they are tried:
//   1. Auto-Submitted with any value but "no" (auto-generated, auto-replied, ...) -> notifications
//   2. Precedence: junk (vacation replies and similar)                          -> notifications
//   3. a sender local part that machines use: no-reply, noreply, do-not-reply, donotreply,
//      notification(s), notify, alert(s), bildirim, uyari, mailer-daemon, postmaster,
//      bounce(s) (also with a suffix such as "noreply-billing" or "alerts.tr")  -> notifications
//   4. a List-Unsubscribe or List-Id header, or Precedence: bulk / list        -> updates
//   5. everything else                                                         -> primary
// Notifications come before list headers because services that send one mail per event
// usually add List-Id and List-Unsubscribe as well.
#include "mail/category.h"

#include "util/text.h"

namespace ov {

bool is_machine_sender(const std::string& address) {
  std::string local = lower_ascii(address.substr(0, address.find('@')));
  // Compare the part before the first separator, and the whole part without separators.
  std::string head = local.substr(0, local.find_first_of(".+_-"));
  std::string joined;
  for (char ch : local)
    if (ch != '.' && ch != '-' && ch != '_') joined += ch;
  static const char* words[] = {"noreply",      "donotreply", "notification", "notifications", "notify",
                                "alert",        "alerts",     "bildirim",     "bildirimler",   "uyari",
                                "mailerdaemon", "postmaster", "bounce",       "bounces"};
  for (auto* w : words) {
    std::string word = w;
    if (head == word || joined == word) return true;
    // "noreply-fatura", "no-reply.tr", "notifications+abc"
    if (joined.rfind(word, 0) == 0 && (word == "noreply" || word == "donotreply" || word == "notifications" ||
                                       word == "notification" || word == "mailerdaemon"))
      return true;
  }
  return false;
}

std::string classify_category(const CategoryInput& in) {
  if (!in.auto_submitted.empty() && in.auto_submitted != "no") return "notifications";
  if (in.precedence == "junk") return "notifications";
  if (!in.from_address.empty() && is_machine_sender(in.from_address)) return "notifications";
  if (in.list_unsubscribe || in.list_id || in.precedence == "bulk" || in.precedence == "list") return "updates";
  return "primary";
}

bool is_category(const std::string& s) { return s == "primary" || s == "updates" || s == "notifications"; }

}  // namespace ov
