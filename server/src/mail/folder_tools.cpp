#include "mail/folder_tools.h"

#include <algorithm>

#include "mail/mailbox.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

ApiError snapshot_changed() {
  return ApiError(409, "snapshot_changed", "Klasör bu arada değişti; postalar yeniden sayıldı. Lütfen yeniden deneyin.",
                  "The folder changed in the meantime; the messages were counted again. Please try again.");
}

bool in_trash(const Folder& f) { return f.role == "trash"; }

// The uids the selection takes below uid_next, oldest first.
std::vector<int64_t> selected_uids(Conn& c, const Folder& f, const BulkSelection& sel, int64_t uid_next, int64_t now_ms) {
  std::vector<int64_t> uids;
  if (sel.kind == "cleanup") {
    auto s = c.prepare("SELECT uid FROM messages WHERE folder_id = ? AND uid < ? AND received_ms < ? ORDER BY uid LIMIT 1000000");
    s.args(f.id, uid_next, now_ms - sel.days * int64_t{86400000});
    while (s.step()) uids.push_back(s.i64(0));
    return uids;
  }
  auto s = c.prepare("SELECT uid FROM messages WHERE folder_id = ? AND uid < ? AND lower(from_addr) = ? "
                     "ORDER BY date_ms DESC, uid DESC LIMIT 1000000");
  s.args(f.id, uid_next, sel.from);
  bool first = true;
  while (s.step()) {
    if (first && sel.keep_latest) {
      first = false;
      continue;
    }
    first = false;
    uids.push_back(s.i64(0));
  }
  std::sort(uids.begin(), uids.end());
  return uids;
}

bool is_permanent(const Folder& f, const BulkSelection& sel) {
  return in_trash(f) && (sel.kind == "cleanup" || sel.action == "trash");
}

Folder destination(Conn& c, const std::string& account_id, const Folder& f, const BulkSelection& sel) {
  Folder to = sel.action == "folder" ? require_folder(c, account_id, sel.to) : require_folder(c, account_id, sel.action);
  if (to.id == f.id)
    throw bad_input("Postalar bulundukları klasöre taşınamaz.", "Messages cannot be moved to the folder they are in.");
  if (to.role == "drafts") throw bad_input("Postalar Taslaklar klasörüne taşınamaz.", "Messages cannot be moved into Drafts.");
  return to;
}

}  // namespace

BulkSelection parse_bulk(const std::string& kind, const json& body) {
  BulkSelection s;
  s.kind = kind;
  auto str = [&](const char* k) -> std::string {
    auto it = body.find(k);
    if (it == body.end() || it->is_null()) return "";
    if (!it->is_string()) throw bad_input(std::string("'") + k + "' alanı metin olmalı.", std::string("'") + k + "' must be a string.");
    return it->get<std::string>();
  };
  s.action = str("action");
  if (kind == "cleanup") {
    auto it = body.find("days");
    if (it == body.end() || !it->is_number_integer()) throw bad_input("'days' gerekli.", "'days' is required.");
    s.days = it->get<int64_t>();
    if (s.days != 30 && s.days != 90 && s.days != 180 && s.days != 365 && s.days != 730)
      throw bad_input("'days' 30, 90, 180, 365 ya da 730 olmalı.", "'days' must be 30, 90, 180, 365 or 730.");
    if (s.action.empty()) s.action = "trash";
    if (s.action != "trash" && s.action != "archive")
      throw bad_input("'action' trash ya da archive olmalı.", "'action' must be trash or archive.");
  } else {
    s.from = lower_ascii(trim(str("from")));
    if (!looks_like_address(s.from)) throw bad_input("'from' geçerli bir adres olmalı.", "'from' must be a valid address.");
    auto k = body.find("keepLatest");
    if (k != body.end() && !k->is_null()) {
      if (!k->is_boolean()) throw bad_input("'keepLatest' true ya da false olmalı.", "'keepLatest' must be true or false.");
      s.keep_latest = k->get<bool>();
    }
    if (s.action != "trash" && s.action != "archive" && s.action != "folder")
      throw bad_input("'action' trash, archive ya da folder olmalı.", "'action' must be trash, archive or folder.");
    if (s.action == "folder") {
      s.to = str("to");
      if (s.to.empty() || s.to.size() > 1000) throw bad_input("'to' gerekli.", "'to' is required.");
    }
  }
  return s;
}

BulkSnapshot bulk_dry_run(Conn& c, const std::string& account_id, const Folder& f, const BulkSelection& sel,
                          int64_t now_ms) {
  BulkSnapshot s;
  s.permanent = is_permanent(f, sel);
  if (!s.permanent) destination(c, account_id, f, sel);
  s.uid_next = f.uid_next;
  s.uid_validity = f.uid_validity;
  s.count = static_cast<int64_t>(selected_uids(c, f, sel, f.uid_next, now_ms).size());
  return s;
}

int64_t bulk_run(Conn& c, const std::string& account_id, const Folder& f, const BulkSelection& sel,
                 const BulkSnapshot& snap, int64_t now_ms) {
  if (snap.uid_validity != f.uid_validity || snap.uid_next < 1 || snap.uid_next > f.uid_next ||
      snap.permanent != is_permanent(f, sel))
    throw snapshot_changed();
  // Mail that arrived (or was moved in) after the count has a uid at or past uid_next and is
  // not looked at; a count that differs means counted mail left or changed meanwhile.
  auto uids = selected_uids(c, f, sel, snap.uid_next, now_ms);
  if (static_cast<int64_t>(uids.size()) != snap.count) throw snapshot_changed();
  if (uids.empty()) return 0;
  if (snap.permanent) return delete_messages(c, f, uids);
  return move_messages(c, account_id, f, uids, destination(c, account_id, f, sel));
}

json folder_info(Conn& c, const std::string& account_id, const Folder& f) {
  auto s = c.prepare("SELECT COUNT(*), COALESCE(SUM(seen = 0), 0), COALESCE(SUM(size), 0), MIN(received_ms), MAX(received_ms) "
                     "FROM messages WHERE folder_id = ?");
  s.args(f.id);
  s.step();
  json info = {{"total", s.i64(0)}, {"unread", s.i64(1)}, {"size", s.i64(2)},
               {"oldest", s.is_null(3) ? json(nullptr) : json(iso_time(s.i64(3)))},
               {"newest", s.is_null(4) ? json(nullptr) : json(iso_time(s.i64(4)))}};
  auto k = c.prepare("SELECT COUNT(*) FROM folders WHERE account_id = ? AND substr(path, 1, ?) = ?");
  k.args(account_id, static_cast<int64_t>(f.path.size() + 1), f.path + ".");
  k.step();
  info["subfolders"] = k.i64(0);
  return info;
}

}  // namespace ov
