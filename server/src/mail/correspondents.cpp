#include "mail/correspondents.h"

#include "mail/category.h"
#include "storage/settings.h"
#include "util/text.h"

namespace ov {

namespace {

// own must already be lower case, since it is compared with the lowered address. If the row holds
// a name and last_ms 200, a message of time 100 changes nothing, while a named one of time 200 or
// later replaces name and search key together.
void note_one(Conn& c, const std::string& account_id, const std::string& own, const MailAddress& a, int64_t when) {
  std::string addr = lower_ascii(trim(a.address));
  if (addr.empty() || addr == own || !looks_like_address(addr) || addr.size() > 254) return;
  std::string name = utf8_truncate(trim(a.name), 200);
  // A name that is only the address again says nothing.
  if (lower_ascii(name) == addr) name.clear();
  // The line break keeps a search text without one from matching across the end of the name and
  // the start of the address.
  std::string key = fold_turkish(name) + "\n" + addr;
  // The newest message decides the name; an empty name never replaces a known one.
  c.prepare(
       "INSERT INTO correspondents(account_id, address, name, search_key, last_ms) VALUES (?,?,?,?,?) "
       "ON CONFLICT(account_id, address) DO UPDATE SET "
       "name = CASE WHEN excluded.name <> '' AND (name = '' OR excluded.last_ms >= last_ms) THEN excluded.name ELSE name END, "
       "search_key = CASE WHEN excluded.name <> '' AND (name = '' OR excluded.last_ms >= last_ms) "
       "THEN excluded.search_key ELSE search_key END, "
       "last_ms = max(last_ms, excluded.last_ms)")
      .args(account_id, addr, name, key, when)
      .run();
}

// Text that does not parse comes back as a discarded value, which is not an array, so it gives an
// empty list. Entries without a string address are skipped.
std::vector<MailAddress> addresses_of(const std::string& json_text) {
  std::vector<MailAddress> out;
  auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (!j.is_array()) return out;
  for (auto& e : j)
    if (e.is_object() && e.contains("address") && e["address"].is_string())
      out.push_back({e.value("name", std::string()), e["address"].get<std::string>()});
  return out;
}

}  // namespace

void note_correspondents(Conn& c, const std::string& account_id, const CorrespondentSource& src) {
  const std::string& role = src.folder_role.value_or("");
  std::string own = lower_ascii(src.own_address);
  if (role == "sent") {
    for (auto* list : {&src.to, &src.cc, &src.bcc})
      for (auto& a : *list) note_one(c, account_id, own, a, src.date_ms);
    return;
  }
  // Drafts were never sent; junk and trash are not people the account deals with.
  if (role == "drafts" || role == "junk" || role == "trash") return;
  // Newsletters and machine mail are not correspondents.
  if (src.from.empty() || src.category != "primary" || is_machine_sender(src.from.front().address)) return;
  // A folder without a role gets here too, so mail filed into a user folder counts. The other
  // recipients of received mail are not recorded.
  note_one(c, account_id, own, src.from.front(), src.date_ms);
}

void backfill_correspondents(Db& db) {
  if (setting_get(db, "correspondents_filled", false).get<bool>()) return;
  db.write([](Conn& c) {
    // A page of rows at a time, gathered first: the upserts use their own statements on this
    // connection.
    for (int64_t after = 0;;) {
      auto s = c.prepare(
          "SELECT m.account_id, f.role, a.email, m.category, m.from_name, m.from_addr, m.to_json, m.cc_json, m.bcc_json, "
          "m.date_ms, m.id FROM messages m JOIN folders f ON f.id = m.folder_id JOIN accounts a ON a.id = m.account_id "
          "WHERE m.id > ? ORDER BY m.id LIMIT 5000");
      s.args(after);
      std::vector<std::pair<std::string, CorrespondentSource>> rows;
      while (s.step()) {
        CorrespondentSource src;
        src.folder_role = s.opt_text(1);
        src.own_address = s.text(2);
        src.category = s.text(3);
        if (!s.text(5).empty()) src.from.push_back({s.text(4), s.text(5)});
        src.to = addresses_of(s.text(6));
        src.cc = addresses_of(s.text(7));
        src.bcc = addresses_of(s.text(8));
        src.date_ms = s.i64(9);
        after = s.i64(10);
        rows.emplace_back(s.text(0), std::move(src));
      }
      if (rows.empty()) break;
      for (auto& [acc, src] : rows) note_correspondents(c, acc, src);
    }
    setting_put(c, "correspondents_filled", true);
  });
}

std::vector<Correspondent> recent_correspondents(Conn& c, const std::string& account_id,
                                                 const std::string& own_address, const std::string& q_folded,
                                                 size_t limit) {
  std::vector<Correspondent> out;
  // An empty q_folded matches every key, because instr finds an empty string at position 1.
  auto s = c.prepare(
      "SELECT address, name FROM correspondents WHERE account_id = ?1 AND address <> ?2 AND instr(search_key, ?3) > 0 "
      "AND address NOT IN (SELECT value FROM suggest_hidden WHERE account_id = ?1 AND kind = 'addr') "
      "ORDER BY last_ms DESC LIMIT ?4");
  s.args(account_id, lower_ascii(own_address), q_folded, static_cast<int64_t>(limit));
  while (s.step()) out.push_back({s.text(0), s.text(1)});
  return out;
}

}  // namespace ov
