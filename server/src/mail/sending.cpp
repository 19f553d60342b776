#include "mail/sending.h"

#include "storage/settings.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

std::string account_key(const std::string& id) { return "sending.account." + id; }
std::string domain_key(const std::string& d) { return "sending.domain." + d; }

// A stored value that is not an object reads as no controls at all, because value() on another
// JSON type would throw.
json controls(Conn& c, const std::string& key) {
  json j = setting_get(c, key, json::object());
  return j.is_object() ? j : json::object();
}

int64_t count_since(Stmt&& s) {
  // COUNT(*) yields one row even when nothing matches, so the step result needs no test.
  s.step();
  return s.i64(0);
}

}  // namespace

SendingState sending_state(Conn& c, const Account& a, int64_t now_ms) {
  SendingState st;
  st.domain = domain_of(a.email);
  json acc = controls(c, account_key(a.id));
  json dom = controls(c, domain_key(st.domain));
  st.suspend_email = acc.value("suspended", false);
  st.suspend_domain = dom.value("suspended", false);
  // The account's kind wins over the domain's. If the account is suspended without a kind, the
  // domain's kind is used, provided the domain is suspended too.
  if (st.suspend_email && acc.contains("suspendKind") && acc["suspendKind"].is_string())
    st.suspend_kind = acc["suspendKind"].get<std::string>();
  else if (st.suspend_domain && dom.contains("suspendKind") && dom["suspendKind"].is_string())
    st.suspend_kind = dom["suspendKind"].get<std::string>();
  // A missing or non-integer limit leaves the field at its default from SendingState.
  if (acc.contains("dailyLimit") && acc["dailyLimit"].is_number_integer()) st.email_limit = acc["dailyLimit"].get<int64_t>();
  if (dom.contains("dailyLimit") && dom["dailyLimit"].is_number_integer()) st.domain_limit = dom["dailyLimit"].get<int64_t>();
  // The window slides with now_ms instead of starting at midnight. A send exactly kSendWindowMs
  // old no longer counts, which matches the <= in record_send's delete.
  int64_t from = now_ms - kSendWindowMs;
  st.email_sent = count_since(
      std::move(c.prepare("SELECT COUNT(*) FROM send_log WHERE account_id = ? AND sent_at > ?").args(a.id, from)));
  // Counts the sends of every account in the domain, as each row stores its domain.
  st.domain_sent = count_since(
      std::move(c.prepare("SELECT COUNT(*) FROM send_log WHERE domain = ? AND sent_at > ?").args(st.domain, from)));
  return st;
}

json sending_status(Conn& c, const Account& a, int64_t now_ms) {
  SendingState st = sending_state(c, a, now_ms);
  json held = json::array();
  auto s = c.prepare("SELECT reason, COUNT(*) FROM outgoing_held WHERE account_id = ? AND created_at > ? "
                     "GROUP BY reason ORDER BY reason");
  // Held mail is counted over seven send windows, longer than the one used for the sent counts.
  s.args(a.id, static_cast<int64_t>(now_ms - 7 * kSendWindowMs));
  while (s.step()) held.push_back({{"reason", s.text(0)}, {"count", s.i64(1)}});
  return {{"suspended", {{"email", st.suspend_email}, {"domain", st.suspend_domain}}},
          {"email", {{"sent", st.email_sent}, {"limit", st.email_limit}}},
          {"domain", {{"sent", st.domain_sent}, {"limit", st.domain_limit}}},
          {"suspendKind", st.suspend_kind ? json(*st.suspend_kind) : json(nullptr)},
          {"nightHours", nullptr},
          {"held", held}};
}

void record_send(Conn& c, const Account& a, int64_t now_ms) {
  // Removes expired rows of all accounts, not just this one. sending_state would ignore them
  // anyway, so this only keeps the table small.
  c.prepare("DELETE FROM send_log WHERE sent_at <= ?").args(now_ms - kSendWindowMs).run();
  c.prepare("INSERT INTO send_log(account_id, domain, sent_at) VALUES (?,?,?)").args(a.id, domain_of(a.email), now_ms).run();
}

void hold_outgoing(Conn& c, const std::string& account_id, const std::string& reason,
                   const std::vector<std::string>& recipients, const std::string& subject, const std::string& raw,
                   int64_t now_ms) {
  // qid: the handle the quarantine view releases it by.
  c.prepare("INSERT INTO outgoing_held(account_id, reason, recipients, subject, raw, created_at, qid) VALUES (?,?,?,?,?,?,?)")
      .args(account_id, reason, json(recipients).dump(), subject, std::string_view(raw), now_ms, "o" + random_alnum(24))
      .run();
}

// Changes only what the body names: an absent field keeps its stored value. The checks work on
// local copies and throw before the first setting_put, so a rejected request stores nothing.
void set_sending_controls(Conn& c, const json& body) {
  // A misspelt field is reported here; otherwise it would be ignored and the caller would think it
  // had been applied.
  for (auto& [k, v] : body.items())
    if (k != "email" && k != "suspendEmail" && k != "suspendDomain" && k != "suspendKind" && k != "dailyLimit" &&
        k != "domainDailyLimit")
      throw bad_input("Bilinmeyen alan: '" + k + "'.", "Unknown field: '" + k + "'.");
  if (!body.contains("email") || !body["email"].is_string()) throw bad_input("'email' gerekli.", "'email' is required.");
  auto acc = account_by_email(c, lower_ascii(trim(body["email"].get<std::string>())));
  if (!acc) throw api_error(404, "no_account");
  // Absent and null both mean "leave as it is"; false is a real value that lifts a suspension.
  auto flag = [&](const char* k) -> std::optional<bool> {
    if (!body.contains(k) || body[k].is_null()) return std::nullopt;
    if (!body[k].is_boolean()) throw bad_input(std::string("'") + k + "' true ya da false olmalı.", std::string("'") + k + "' must be true or false.");
    return body[k].get<bool>();
  };
  // Both limits are stored as "dailyLimit", each in its own record, so k names only the request
  // field. Null removes the limit, while 0 is stored as a limit of zero.
  auto limit = [&](const char* k, json& target) {
    if (!body.contains(k)) return;
    if (body[k].is_null()) {
      target.erase("dailyLimit");
      return;
    }
    if (!body[k].is_number_integer() || body[k].get<int64_t>() < 0 || body[k].get<int64_t>() > 100000000)
      throw bad_input(std::string("'") + k + "' 0 ya da pozitif bir tam sayı olmalı.", std::string("'") + k + "' must be a non-negative integer.");
    target["dailyLimit"] = body[k].get<int64_t>();
  };
  std::optional<std::string> kind;
  // The length is checked in bytes, so non-ASCII text reaches 40 sooner.
  if (body.contains("suspendKind") && !body["suspendKind"].is_null()) {
    if (!body["suspendKind"].is_string() || body["suspendKind"].get<std::string>().size() > 40)
      throw bad_input("'suspendKind' kısa bir metin olmalı.", "'suspendKind' must be a short string.");
    kind = body["suspendKind"].get<std::string>();
  }
  std::string dkey = domain_key(domain_of(acc->email)), akey = account_key(acc->id);
  json a = controls(c, akey), d = controls(c, dkey);
  // The kind is kept only together with a suspension set in the same request. Suspending without
  // one, or lifting the suspension, erases the old kind; sending suspendKind alone changes
  // nothing.
  if (auto v = flag("suspendEmail")) {
    a["suspended"] = *v;
    if (*v && kind) a["suspendKind"] = *kind;
    else a.erase("suspendKind");
  }
  if (auto v = flag("suspendDomain")) {
    d["suspended"] = *v;
    if (*v && kind) d["suspendKind"] = *kind;
    else d.erase("suspendKind");
  }
  limit("dailyLimit", a);
  limit("domainDailyLimit", d);
  setting_put(c, akey, a);
  setting_put(c, dkey, d);
}

bool is_send_id(const std::string& s) {
  // Length is 8 to 64 bytes, so an empty id fails here.
  if (s.size() < 8 || s.size() > 64) return false;
  for (unsigned char ch : s)
    if (!isalnum(ch) && ch != '_' && ch != '-') return false;
  return true;
}

// Returns nullopt when the caller now holds the id and should send. A PriorSend means the id was
// taken before; with no status set, that attempt has not recorded a result. Lookup and insert
// belong in one db.write: apart, two requests with the same id could both find no row.
std::optional<PriorSend> claim_send_id(Db& db, const std::string& account_id, const std::string& send_id,
                                       int64_t now_ms) {
  return db.write([&](Conn& c) -> std::optional<PriorSend> {
    // Runs before the lookup, so an id older than the window can be claimed afresh.
    c.prepare("DELETE FROM send_ids WHERE account_id = ? AND created_at <= ?").args(account_id, now_ms - kSendWindowMs).run();
    auto s = c.prepare("SELECT status, answer FROM send_ids WHERE account_id = ? AND send_id = ?");
    s.args(account_id, send_id);
    if (s.step()) {
      PriorSend p;
      if (!s.is_null(0)) p.status = static_cast<int>(s.i64(0));
      // With exceptions off, unreadable text gives a discarded JSON value instead of a throw.
      if (!s.is_null(1)) p.answer = json::parse(s.text(1), nullptr, false);
      return p;
    }
    c.prepare("INSERT INTO send_ids(account_id, send_id, created_at) VALUES (?,?,?)").args(account_id, send_id, now_ms).run();
    return std::nullopt;
  });
}

// Once status is set, later claims get this answer back and release_send_id no longer matches the
// row. If the claim has been deleted meanwhile, the update changes nothing.
void finish_send_id(Db& db, const std::string& account_id, const std::string& send_id, int status,
                    const json& answer) {
  db.write([&](Conn& c) {
    c.prepare("UPDATE send_ids SET status = ?, answer = ? WHERE account_id = ? AND send_id = ?")
        .args(static_cast<int64_t>(status), answer.dump(), account_id, send_id)
        .run();
  });
}

void release_send_id(Db& db, const std::string& account_id, const std::string& send_id) {
  db.write([&](Conn& c) {
    // Only an unfinished claim is removed, so a retry can use the id again while a recorded answer
    // stays.
    c.prepare("DELETE FROM send_ids WHERE account_id = ? AND send_id = ? AND status IS NULL").args(account_id, send_id).run();
  });
}

}  // namespace ov
