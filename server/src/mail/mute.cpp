#include "mail/mute.h"

#include <algorithm>

#include "mail/store.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using nlohmann::json;

namespace {

std::vector<std::string> ids_of(const std::string& text) {
  std::vector<std::string> out;
  json j = json::parse(text, nullptr, false);
  if (j.is_array())
    for (auto& v : j)
      if (v.is_string() && !v.get<std::string>().empty()) out.push_back(v.get<std::string>());
  return out;
}

void add_id(std::vector<std::string>& ids, const std::string& id) {
  if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) return;
  ids.push_back(id);
  // The oldest ids go first: replies name the newest ones.
  if (ids.size() > kMutedIdsLimit) ids.erase(ids.begin(), ids.begin() + static_cast<long>(ids.size() - kMutedIdsLimit));
}

// The entry whose ids hold any of `wanted`, as (name, ids).
std::optional<std::pair<std::string, std::vector<std::string>>> entry_with(Conn& c, const std::string& account_id,
                                                                          const std::vector<std::string>& wanted) {
  if (wanted.empty()) return std::nullopt;
  auto s = c.prepare("SELECT name, ids_json FROM muted_conversations WHERE account_id = ? AND EXISTS "
                     "(SELECT 1 FROM json_each(ids_json) WHERE value IN (SELECT value FROM json_each(?))) LIMIT 1");
  s.args(account_id, json(wanted).dump());
  if (!s.step()) return std::nullopt;
  return std::make_pair(s.text(0), ids_of(s.text(1)));
}

void store_ids(Conn& c, const std::string& account_id, const std::string& name, const std::vector<std::string>& ids) {
  c.prepare("UPDATE muted_conversations SET ids_json = ? WHERE account_id = ? AND name = ?")
      .args(json(ids).dump(), account_id, name)
      .run();
}

}  // namespace

MuteResult mute_conversation(Conn& c, const std::string& account_id, const Folder& f, int64_t uid) {
  auto m = c.prepare("SELECT message_id, in_reply_to, refs, thread_id, subject FROM messages WHERE folder_id = ? AND uid = ?");
  m.args(f.id, uid);
  if (!m.step()) throw ApiError(404, "not_found", "Bu posta artık yok.", "This message no longer exists.");
  std::string thread = m.text(3), subject = m.text(4);
  std::vector<std::string> ids = ids_of(m.text(2));
  add_id(ids, m.text(1));
  add_id(ids, m.text(0));
  // Every message of the conversation this account holds.
  auto t = c.prepare("SELECT message_id FROM messages WHERE account_id = ? AND thread_id = ? AND message_id <> '' LIMIT 1000");
  t.args(account_id, thread);
  while (t.step()) add_id(ids, t.text(0));
  if (ids.empty())
    throw ApiError(409, "not_possible", "Bu postanın konuşması tanınamadı; sessize alınamaz.",
                   "This message's conversation cannot be recognised, so it cannot be muted.");

  MuteResult out;
  if (auto have = entry_with(c, account_id, ids)) {
    out.name = have->first;
    for (auto& id : ids) add_id(have->second, id);
    store_ids(c, account_id, out.name, have->second);
  } else {
    auto n = c.prepare("SELECT COUNT(*) FROM muted_conversations WHERE account_id = ?");
    n.args(account_id);
    n.step();
    if (n.i64(0) >= kMutedLimit)
      throw ApiError(409, "list_full", "Sessize alınan konuşma listesi dolu.", "The list of muted conversations is full.");
    out.name = "mute-" + lower_ascii(random_alnum(12));
    c.prepare("INSERT INTO muted_conversations(account_id, name, subject, ids_json, created_at) VALUES (?,?,?,?,?)")
        .args(account_id, out.name, subject, json(ids).dump(), server_clock().now_ms())
        .run();
  }

  // The conversation's messages in the inbox go to Archive now.
  Folder inbox = require_folder(c, account_id, "inbox");
  Folder archive = require_folder(c, account_id, "archive");
  std::vector<int64_t> uids;
  auto q = c.prepare("SELECT uid FROM messages WHERE folder_id = ? AND (thread_id = ? OR message_id IN "
                     "(SELECT value FROM json_each(?))) LIMIT 5000");
  q.args(inbox.id, thread, json(ids).dump());
  while (q.step()) uids.push_back(q.i64(0));
  if (!uids.empty()) out.moved = move_messages(c, account_id, inbox, uids, archive);
  return out;
}

json muted_list(Conn& c, const std::string& account_id) {
  json out = json::array();
  auto s = c.prepare("SELECT name, ids_json, subject FROM muted_conversations WHERE account_id = ? ORDER BY created_at, name LIMIT ?");
  s.args(account_id, static_cast<int64_t>(kMutedLimit));
  while (s.step()) out.push_back({{"name", s.text(0)}, {"ids", ids_of(s.text(1))}, {"subject", s.text(2)}});
  return out;
}

bool unmute(Conn& c, const std::string& account_id, const std::string& name) {
  c.prepare("DELETE FROM muted_conversations WHERE account_id = ? AND name = ?").args(account_id, name).run();
  return c.changes() > 0;
}

bool muted_reply(Conn& c, const std::string& account_id, const std::string& message_id, const std::string& in_reply_to,
                 const std::vector<std::string>& references) {
  std::vector<std::string> wanted = references;
  if (!in_reply_to.empty()) wanted.push_back(in_reply_to);
  auto e = entry_with(c, account_id, wanted);
  if (!e) return false;
  if (!message_id.empty() && std::find(e->second.begin(), e->second.end(), message_id) == e->second.end()) {
    add_id(e->second, message_id);
    store_ids(c, account_id, e->first, e->second);
  }
  return true;
}

}  // namespace ov
