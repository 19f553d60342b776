#include "mail/store.h"

#include <algorithm>

#include "auth/accounts.h"
#include "mail/correspondents.h"
#include "mail/followups.h"
#include "mail/mailbox.h"
#include "mail/mute.h"
#include "mail/suppression.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

// The role is the word find_folder looks up and the path is what create_default_folders creates,
// so both depend on this table. It is built on first use and shared afterwards.
const std::vector<RoleFolder>& role_folders() {
  static const std::vector<RoleFolder> r = {{"inbox", "INBOX"},   {"drafts", "Drafts"},
                                            {"sent", "Sent"},     {"archive", "Archive"},
                                            {"junk", "Junk"},     {"trash", "Trash"}};
  return r;
}

// The match is case-sensitive: "sent" is a role word, "Sent" is not and gets looked up as a path.
bool is_role_word(const std::string& s) {
  for (auto& r : role_folders())
    if (s == r.role) return true;
  return false;
}

// uid validity values only grow, so a folder deleted and made again never reuses one.
static int64_t next_uid_validity(Conn& c) {
  int64_t now_s = server_clock().now_ms() / 1000;
  int64_t last = setting_get(c, "uid_validity_last", 0).get<int64_t>();
  // Takes the clock in seconds or one more than the last value, whichever is larger. With the last
  // value at 1700000000 and the clock at the same second, the result is 1700000001, so two folders
  // made within one second still differ. The modulo keeps the clock part below 4000000000, which
  // fits the 32 bits IMAP gives a uid validity.
  int64_t v = std::max<int64_t>(now_s % 4000000000LL, last + 1);
  // Saved before use, since the next call needs it to keep the sequence growing.
  setting_put(c, "uid_validity_last", v);
  return v;
}

void create_default_folders(Conn& c, const std::string& account_id) {
  for (auto& r : role_folders()) ensure_folder(c, account_id, r.path, std::string(r.role));
}

// Steps the statement once and reads columns by position, so each SELECT passed here must list id,
// account_id, path, role, uid_validity, uid_next in that order. No row gives nullopt.
static std::optional<Folder> folder_row(Stmt& s) {
  if (!s.step()) return std::nullopt;
  return Folder{s.i64(0), s.text(1), s.text(2), s.opt_text(3), s.i64(4), s.i64(5)};
}

// The role is used only when the folder is created; an existing folder keeps the role it has.
Folder ensure_folder(Conn& c, const std::string& account_id, const std::string& path,
                     const std::optional<std::string>& role) {
  {
    auto s = c.prepare("SELECT id, account_id, path, role, uid_validity, uid_next FROM folders "
                       "WHERE account_id = ? AND path = ?");
    s.args(account_id, path);
    if (auto f = folder_row(s)) return *f;
  }
  auto dot = path.rfind('.');
  // Parents are made first, by recursion and without a role: "A.B.C" ensures "A.B", which ensures
  // "A". A dot at position 0 names no parent, so the recursion stops there.
  if (dot != std::string::npos && dot > 0) ensure_folder(c, account_id, path.substr(0, dot));
  int64_t uv = next_uid_validity(c);
  c.prepare("INSERT INTO folders(account_id, path, role, uid_validity, created_at) VALUES (?,?,?,?,?)")
      .args(account_id, path, role, uv, server_clock().now_ms())
      .run();
  // The insert does not set uid_next, so the 1 reported here must agree with the default in the
  // table.
  return Folder{c.last_insert_id(), account_id, path, role, uv, 1};
}

std::optional<Folder> find_folder(Conn& c, const std::string& account_id, const std::string& name) {
  // "INBOX" is the one path spelled as a role here; other names pass through unchanged.
  std::string role = name == "INBOX" ? "inbox" : name;
  if (is_role_word(role)) {
    auto s = c.prepare("SELECT id, account_id, path, role, uid_validity, uid_next FROM folders "
                       "WHERE account_id = ? AND role = ?");
    s.args(account_id, role);
    // If the account has no folder with that role, the search goes on below, so a folder whose
    // path is itself a role word can still be found.
    if (auto f = folder_row(s)) return f;
  }
  auto s = c.prepare("SELECT id, account_id, path, role, uid_validity, uid_next FROM folders "
                     "WHERE account_id = ? AND path = ?");
  s.args(account_id, name);
  return folder_row(s);
}

// Joins a message to the thread of its nearest stored ancestor, or else derives a thread id from
// the root of the conversation.
static std::string thread_for(Conn& c, const std::string& account_id, const ParsedMessage& p,
                              const std::string& fallback_id) {
  std::vector<std::string> parents = p.references;
  if (!p.in_reply_to.empty()) parents.push_back(p.in_reply_to);
  // Walks from the closest ancestor to the farthest. References a, b with In-Reply-To c are tried
  // as c, b, a, and the first one stored in this account decides the thread.
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    auto s = c.prepare("SELECT thread_id FROM messages WHERE account_id = ? AND message_id = ? LIMIT 1");
    s.args(account_id, *it);
    if (s.step()) return s.text(0);
  }
  // A reply may arrive before its parent: threads are named after their root, so both land
  // in the same thread when the References header is complete.
  std::string root = !p.references.empty()      ? p.references.front()
                     : !p.in_reply_to.empty()   ? p.in_reply_to
                     : !p.message_id.empty()    ? p.message_id
                                                : fallback_id;
  // The account id is part of the hash, so the same conversation gets a different thread id in
  // each account. A reply whose first reference is "a" and a parent whose Message-ID is "a", with
  // no ancestors of its own, hash to the same id whichever arrives first.
  return "t" + sha256_hex(account_id + "\n" + root).substr(0, 20);
}

static std::string addresses_text(const std::vector<MailAddress>& v) {
  std::string out;
  for (auto& a : v) out += a.name + " " + a.address + " ";
  return out;
}

namespace {
StoredHook& stored_hook() {
  static StoredHook h;
  return h;
}
}  // namespace

void set_stored_hook(StoredHook hook) { stored_hook() = std::move(hook); }

Stored store_message(Conn& c, const std::string& account_id, const std::string& raw,
                     const StoreOptions& opt) {
  auto parsed = parse_message(raw);
  if (!parsed)
    throw bad_input("Gönderilen veri bir e-posta iletisi değil.", "The data is not an email message.");
  auto& p = *parsed;
  std::string folder_name = opt.folder;
  // Mail from a blocked sender goes to Junk instead of the inbox.
  if (!p.from.empty() && (folder_name == "inbox" || folder_name == "INBOX") &&
      sender_listed(c, account_id, "blocked", p.from.front().address))
    folder_name = "junk";
  // A reply in a muted conversation goes straight to Archive.
  if ((folder_name == "inbox" || folder_name == "INBOX") && (!p.in_reply_to.empty() || !p.references.empty()) &&
      muted_reply(c, account_id, p.message_id, p.in_reply_to, p.references))
    folder_name = "archive";
  auto folder = find_folder(c, account_id, folder_name);
  if (!folder) throw ApiError(404, "not_found", "Klasör bulunamadı.", "Folder not found.");

  auto acc = account_by_id(c, account_id);
  if (!acc) throw api_error(404, "no_account");
  if (acc->quota_bytes > 0) {
    auto s = c.prepare("SELECT COALESCE(SUM(size), 0) FROM messages WHERE account_id = ?");
    s.args(account_id);
    s.step();
    if (s.i64(0) + static_cast<int64_t>(raw.size()) > acc->quota_bytes)
      throw ApiError(507, "mailbox_full", error_text("mailbox_full", Lang::tr),
                     error_text("mailbox_full", Lang::en));
  }

  int64_t now = server_clock().now_ms();
  int64_t received = opt.received_ms.value_or(now);
  int64_t date = p.date_ms.value_or(received);
  std::string body_text = !p.text.empty() ? p.text : html_to_text(p.html);
  // Attached messages are what a forward or a digest is about: their text is searched, and is
  // the preview of a message that has none of its own.
  std::string attached_text;
  for (auto& e : p.embedded) attached_text += "\n" + (!e.text.empty() ? e.text : html_to_text(e.html));
  std::string preview = make_preview(body_text);
  if (preview.empty()) preview = make_preview(attached_text);
  std::string thread = thread_for(c, account_id, p, sha256_hex(raw));
  const std::string& category = p.category;
  auto refs = nlohmann::json(p.references).dump();
  std::string from_name = p.from.empty() ? "" : p.from.front().name;
  std::string from_addr = p.from.empty() ? "" : p.from.front().address;
  bool has_att = false;
  for (auto& a : p.attachments)
    if (!a.is_inline) has_att = true;

  int64_t uid = folder->uid_next;
  c.prepare("UPDATE folders SET uid_next = uid_next + 1 WHERE id = ?").args(folder->id).run();
  c.prepare(
       "INSERT INTO messages(account_id, folder_id, uid, message_id, in_reply_to, refs, thread_id, "
       "subject, from_name, from_addr, to_json, cc_json, bcc_json, reply_to_json, date_ms, "
       "received_ms, size, preview, has_attachments, seen, flagged, answered, "
       "draft, category, priority, read_receipt_to, list_unsubscribe, list_id, sort_from, sort_subject) "
       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
      .args(account_id, folder->id, uid, p.message_id, p.in_reply_to, refs, thread, p.subject,
            from_name, from_addr, to_json(p.to).dump(), to_json(p.cc).dump(), to_json(p.bcc).dump(),
            to_json(p.reply_to).dump(), date, received, static_cast<int64_t>(raw.size()), preview,
            has_att, opt.seen, opt.flagged, opt.answered, opt.draft, category,
            p.priority, p.read_receipt_to, p.list_unsubscribe, p.list_id,
            turkish_sort_key(from_name.empty() ? from_addr : from_name), subject_sort_key(p.subject))
      .run();
  int64_t pk = c.last_insert_id();
  c.prepare("INSERT INTO message_bodies(message_pk, text_body, html_body) VALUES (?, ?, ?)").args(pk, p.text, p.html).run();
  c.prepare("INSERT INTO message_raw(message_pk, raw) VALUES (?, ?)").bind(1, pk).bind_blob(2, raw).run();
  std::string names;
  for (size_t i = 0; i < p.attachments.size(); ++i) {
    auto& a = p.attachments[i];
    c.prepare("INSERT INTO attachments(message_pk, idx, filename, content_type, size, content_id, inline) "
              "VALUES (?,?,?,?,?,?,?)")
        .args(pk, static_cast<int64_t>(i), a.filename, a.content_type, static_cast<int64_t>(a.size),
              a.content_id.empty() ? std::optional<std::string>() : std::optional<std::string>(a.content_id),
              a.is_inline)
        .run();
    names += a.filename + " ";
  }
  c.prepare("INSERT INTO messages_fts(rowid, subject, sender, recipients, body, attachment_names) "
            "VALUES (?,?,?,?,?,?)")
      .args(pk, p.subject, addresses_text(p.from), addresses_text(p.to) + addresses_text(p.cc),
            utf8_truncate(body_text + attached_text, 200000), names)
      .run();
  note_correspondents(c, account_id, {folder->role, acc->email, category, p.from, p.to, p.cc, p.bcc, date});
  if (!p.in_reply_to.empty() || !p.references.empty())
    note_reply(c, account_id, folder->role.value_or(""), p.in_reply_to, p.references, uid, now);
  Stored st;
  st.account_id = account_id;
  st.folder = folder->path;
  st.uid = uid;
  st.uid_validity = folder->uid_validity;
  st.message_pk = pk;
  st.thread_id = thread;
  if (stored_hook()) stored_hook()(c, account_id, raw, st, now);
  return st;
}

Inbound MailStore::incoming(Conn& c, const std::string& account_id, const std::string& raw, const StoreOptions& opt) {
  Inbound in;
  if (inbound_ && (opt.folder == "inbox" || opt.folder == "INBOX")) in = inbound_(c, account_id, raw, opt);
  else in.stored = store_message(c, account_id, raw, opt);
  if (!in.forwards.empty() || (on_delivered_ && !opt.draft)) in.raw = raw;
  return in;
}

Stored MailStore::deliver(const std::string& address, const std::string& raw, StoreOptions opt) {
  std::string addr = lower_ascii(trim(address));
  Delivered d;
  db_.write([&](Conn& c) {
    auto acc = account_by_email(c, addr);
    if (!acc) throw api_error(404, "no_account");
    d.inbound.push_back(incoming(c, acc->id, raw, opt));
  });
  announce(d);
  return d.inbound.front().stored;
}

std::vector<RouteResult> MailStore::route_in(Conn& c, const std::string& from_account_id, const std::string& raw,
                                             const std::vector<std::string>& recipients, Delivered& out,
                                             const RouteHook& hook) {
  std::vector<RouteResult> results;
  auto from = account_by_id(c, from_account_id);
  if (!from) throw api_error(404, "no_account");
  std::vector<std::string> outside, unknown;
  for (auto& r : recipients) {
    std::string addr = lower_ascii(trim(r));
    if (!looks_like_address(addr))
      throw bad_input("Geçersiz alıcı adresi: " + r, "Invalid recipient address: " + r);
    if (domain_state(c, domain_of(addr)) == "hosted") {
      auto to = account_by_email(c, addr);
      if (!to) {
        // Our own domain has no such mailbox: the address goes on the suppression list
        // and the sender gets a delivery-status message below.
        results.push_back({addr, "no_such_user"});
        if (std::find(unknown.begin(), unknown.end(), addr) == unknown.end()) unknown.push_back(addr);
        continue;
      }
      out.inbound.push_back(incoming(c, to->id, raw, {}));
      results.push_back({addr, "internal"});
    } else {
      outside.push_back(addr);
      results.push_back({addr, "outbound"});
    }
  }
  int64_t outbound_id = 0;
  if (!outside.empty()) {
    auto p = parse_message(raw);
    c.prepare("INSERT INTO outbound(account_id, mail_from, recipients, subject, raw, created_at) "
              "VALUES (?,?,?,?,?,?)")
        .args(from->id, from->email, nlohmann::json(outside).dump(), p ? p->subject : std::string(),
              std::string_view(raw), server_clock().now_ms())
        .run();
    outbound_id = c.last_insert_id();
  }
  if (hook) hook(c, results, outbound_id);
  if (!unknown.empty()) {
    int64_t now = server_clock().now_ms();
    for (auto& u : unknown) add_suppression(c, u, kReasonNoSuchUser, now);
    store_message(c, from->id, bounce_message(from->email, unknown, raw, now), {});
    out.accounts.push_back(from->id);
  }
  return results;
}

std::vector<RouteResult> MailStore::route(const std::string& from_account_id, const std::string& raw,
                                          const std::vector<std::string>& recipients, const RouteHook& hook) {
  Delivered d;
  auto results = db_.write([&](Conn& c) { return route_in(c, from_account_id, raw, recipients, d, hook); });
  announce(d);
  return results;
}

void MailStore::announce(const Delivered& d) {
  std::vector<std::string> told;
  auto tell = [&](const std::string& id, const std::string& type) {
    if (!on_mail_ || type.empty()) return;
    if (type == "new") {
      if (std::find(told.begin(), told.end(), id) != told.end()) return;
      told.push_back(id);
    }
    on_mail_(id, type);
  };
  for (auto& in : d.inbound) tell(in.stored.account_id, in.event);
  for (auto& id : d.accounts) tell(id, "new");
  // The account's own after-delivery work (a vacation reply, its forwarding) for what reached it.
  if (on_delivered_)
    for (auto& in : d.inbound)
      if (in.event == "new" && !in.raw.empty()) on_delivered_(in.stored.account_id, in.raw);
  // Forwards go out after the events: each is a send of its own, in a transaction of its own.
  if (forward_)
    for (auto& in : d.inbound)
      if (!in.forwards.empty()) forward_(in.stored.account_id, in.raw, in.forwards);
}

}  // namespace ov
