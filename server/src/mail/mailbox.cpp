#include "mail/mailbox.h"

#include "mail/labels.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "auth/accounts.h"
#include "mail/category.h"
#include "mail/vip.h"
#include "util/clock.h"
#include "util/text.h"
#include "util/json_limits.h"

namespace ov {

namespace {

ApiError folder_not_found() {
  return ApiError(404, "folder_not_found", "Klasör bulunamadı.", "Folder not found.");
}

ApiError role_folder_refused() {
  return ApiError(403, "special_folder", "Özel klasörler yeniden adlandırılamaz, taşınamaz ya da silinemez.",
                  "Special folders cannot be renamed, moved or deleted.");
}

std::optional<Folder> folder_by_path(Conn& c, const std::string& account_id, const std::string& path) {
  auto s = c.prepare("SELECT id, account_id, path, role, uid_validity, uid_next FROM folders "
                     "WHERE account_id = ? AND path = ?");
  s.args(account_id, path);
  if (!s.step()) return std::nullopt;
  return Folder{s.i64(0), s.text(1), s.text(2), s.opt_text(3), s.i64(4), s.i64(5)};
}

// "A.B.C" gives "A.B", and a top-level folder gives an empty string, which rename_folder takes to
// mean that there is no parent.
std::string parent_of(const std::string& path) {
  auto dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(0, dot);
}

// A folder name the user typed: trimmed, 1-60 characters, no separator or control characters.
std::string check_folder_name(const std::string& raw) {
  std::string name = trim(raw);
  if (name.empty()) throw bad_input("Klasör adı boş olamaz.", "The folder name cannot be empty.");
  if (utf8_length(name) > 60)
    throw bad_input("Klasör adı en çok 60 karakter olabilir.", "The folder name can have at most 60 characters.");
  if (has_control_chars(name) || name.find_first_of("./\\*%") != std::string::npos)
    throw bad_input("Klasör adında . / \\ * % ve denetim karakterleri kullanılamaz.",
                    "A folder name cannot contain . / \\ * % or control characters.");
  return name;
}

// Paths must be unique without regard to ASCII case, so "Work" and "work" cannot stand side by
// side. "inbox" is refused at the top level in any case spelling, whatever the table holds, while
// "Work.Inbox" is allowed.
void check_new_path(Conn& c, const std::string& account_id, const std::string& path) {
  if (path.size() > kMaxFolderPathBytes)
    throw bad_input("Klasör yolu çok uzun.", "The folder path is too long.");
  if (lower_ascii(path) == "inbox")
    throw ApiError(409, "folder_exists", "Bu adda bir klasör zaten var.", "A folder with this name already exists.");
  auto s = c.prepare("SELECT 1 FROM folders WHERE account_id = ? AND lower(path) = lower(?)");
  s.args(account_id, path);
  if (s.step())
    throw ApiError(409, "folder_exists", "Bu adda bir klasör zaten var.", "A folder with this name already exists.");
}

// The gate for rename, move and delete: the path must match as stored, and a folder with a role is
// refused with 403.
Folder user_folder(Conn& c, const std::string& account_id, const std::string& path) {
  auto f = folder_by_path(c, account_id, path);
  if (!f) throw folder_not_found();
  if (f->role) throw role_folder_refused();
  return *f;
}

// Moves a folder and its subfolders from one path to another.
void repath(Conn& c, const std::string& account_id, const std::string& from, const std::string& to) {
  c.prepare("UPDATE folders SET path = ? || substr(path, ?) WHERE account_id = ? AND (path = ? OR substr(path, 1, ?) = ?)")
      .args(to, static_cast<int64_t>(from.size() + 1), account_id, from, static_cast<int64_t>(from.size() + 1), from + ".")
      .run();
}

}  // namespace

Folder require_folder(Conn& c, const std::string& account_id, const std::string& name) {
  if (name.empty()) throw bad_input("'folder' alanı gerekli.", "'folder' is required.");
  auto f = find_folder(c, account_id, name);
  if (!f) throw folder_not_found();
  return *f;
}

// The part after the last dot, which is what the user sees as the name: "A.B.C" gives "C".
std::string folder_leaf(const std::string& path) {
  auto dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(dot + 1);
}

json folder_records(Conn& c, const std::string& account_id) {
  struct Counts {
    int64_t total = 0, unread = 0, size = 0;
  };
  std::map<int64_t, Counts> counts;
  {
    auto s = c.prepare(
        "SELECT m.folder_id, m.seen, COUNT(*), SUM(m.size) FROM folders f JOIN messages m ON m.folder_id = f.id "
        "WHERE f.account_id = ? GROUP BY m.folder_id, m.seen LIMIT ?");
    s.args(account_id, static_cast<int64_t>(2 * kFolderListLimit));
    while (s.step()) {
      auto& k = counts[s.i64(0)];
      k.total += s.i64(2);
      k.size += s.i64(3);
      if (s.i64(1) == 0) k.unread += s.i64(2);
    }
  }
  json out = json::array();
  auto s = c.prepare(
      "SELECT id, path, role, uid_validity, uid_next, subscribed, favorite FROM folders WHERE account_id = ? "
      "ORDER BY CASE role WHEN 'inbox' THEN 0 WHEN 'drafts' THEN 1 WHEN 'sent' THEN 2 WHEN 'archive' THEN 3 "
      "WHEN 'junk' THEN 4 WHEN 'trash' THEN 5 ELSE 6 END, path LIMIT ?");
  s.args(account_id, static_cast<int64_t>(kFolderListLimit));
  while (s.step()) {
    auto& k = counts[s.i64(0)];
    std::string path = s.text(1);
    json r = {{"path", path},           {"name", folder_leaf(path)}, {"delimiter", "."},
              {"unread", k.unread},     {"total", k.total},          {"selectable", true},
              {"subscribed", s.i64(5) != 0}, {"uidValidity", s.i64(3)}, {"uidNext", s.i64(4)},
              {"size", k.size}};
    if (!s.is_null(2)) r["role"] = s.text(2);
    if (!s.is_null(6)) r["favorite"] = s.i64(6);
    out.push_back(std::move(r));
  }
  return out;
}

std::string create_folder(Conn& c, const std::string& account_id, const std::string& raw_name,
                          const std::optional<std::string>& parent) {
  std::string name = check_folder_name(raw_name);
  std::string path = name;
  if (parent && !parent->empty()) {
    auto p = find_folder(c, account_id, *parent);
    if (!p) throw folder_not_found();
    path = p->path + "." + name;
  }
  check_new_path(c, account_id, path);
  // The folder list shows at most this many; refuse more rather than hide some.
  auto n = c.prepare("SELECT COUNT(*) FROM folders WHERE account_id = ?");
  n.args(account_id);
  if (n.step() && static_cast<size_t>(n.i64(0)) >= kFolderListLimit)
    throw bad_input("Klasör sayısı sınıra ulaştı.", "The number of folders has reached its limit.");
  ensure_folder(c, account_id, path);
  return path;
}

std::string rename_folder(Conn& c, const std::string& account_id, const std::string& path, const std::string& raw_name) {
  Folder f = user_folder(c, account_id, path);
  std::string name = check_folder_name(raw_name);
  std::string parent = parent_of(f.path);
  std::string to = parent.empty() ? name : parent + "." + name;
  if (to == f.path) return to;
  // A change of case alone, such as "work" to "Work", skips the check, because check_new_path
  // would find the folder itself and report that the name is taken.
  if (lower_ascii(to) != lower_ascii(f.path)) check_new_path(c, account_id, to);
  repath(c, account_id, f.path, to);
  return to;
}

std::string move_folder(Conn& c, const std::string& account_id, const std::string& path, const std::string& parent) {
  Folder f = user_folder(c, account_id, path);
  std::string base;
  if (!parent.empty()) {
    auto p = find_folder(c, account_id, parent);
    if (!p) throw folder_not_found();
    // The dot in the prefix matters: "A" may not go into "A" or "A.B", but it may go into "AB",
    // which merely starts with the same letter.
    if (p->path == f.path || p->path.rfind(f.path + ".", 0) == 0)
      throw bad_input("Bir klasör kendi içine taşınamaz.", "A folder cannot be moved into itself.");
    base = p->path;
  }
  std::string to = base.empty() ? folder_leaf(f.path) : base + "." + folder_leaf(f.path);
  // Has to come before check_new_path, which would otherwise find the folder at its present place
  // and refuse the move.
  if (to == f.path) return to;
  check_new_path(c, account_id, to);
  // Paths below the folder must stay within the limit as well.
  auto s = c.prepare("SELECT MAX(length(CAST(path AS BLOB))) FROM folders WHERE account_id = ? AND substr(path, 1, ?) = ?");
  s.args(account_id, static_cast<int64_t>(f.path.size() + 1), f.path + ".");
  if (s.step() && !s.is_null(0) && static_cast<size_t>(s.i64(0)) - f.path.size() + to.size() > kMaxFolderPathBytes)
    throw bad_input("Klasör yolu çok uzun.", "The folder path is too long.");
  repath(c, account_id, f.path, to);
  return to;
}

void delete_folder(Conn& c, const std::string& account_id, const std::string& path) {
  Folder f = user_folder(c, account_id, path);
  auto m = c.prepare("SELECT 1 FROM messages WHERE folder_id = ? LIMIT 1");
  m.args(f.id);
  bool has_mail = m.step();
  auto k = c.prepare("SELECT 1 FROM folders WHERE account_id = ? AND substr(path, 1, ?) = ? LIMIT 1");
  k.args(account_id, static_cast<int64_t>(f.path.size() + 1), f.path + ".");
  bool has_children = k.step();
  if (has_mail || has_children)
    throw ApiError(409, "folder_not_empty", "Yalnız boş klasör silinebilir.", "Only an empty folder can be deleted.");
  c.prepare("DELETE FROM folders WHERE id = ?").args(f.id).run();
}

void set_folder_favorite(Conn& c, const std::string& account_id, const std::string& path, bool on) {
  auto f = find_folder(c, account_id, path);
  if (!f) throw folder_not_found();
  if (on) {
    // favorite holds a position: with 1, 2 and 5 in use the next folder gets 6. A folder that is
    // already a favourite keeps its place because of the IS NULL test, and removing one leaves a
    // gap.
    c.prepare("UPDATE folders SET favorite = (SELECT COALESCE(MAX(favorite), 0) + 1 FROM folders WHERE account_id = ?) "
              "WHERE id = ? AND favorite IS NULL")
        .args(account_id, f->id)
        .run();
  } else {
    c.prepare("UPDATE folders SET favorite = NULL WHERE id = ?").args(f->id).run();
  }
}

void set_folder_subscribed(Conn& c, const std::string& account_id, const std::string& path, bool on) {
  auto f = find_folder(c, account_id, path);
  if (!f) throw folder_not_found();
  if (!on && f->role == std::optional<std::string>("inbox"))
    throw bad_input("Gelen Kutusu aboneliği kapatılamaz.", "The inbox cannot be unsubscribed.");
  c.prepare("UPDATE folders SET subscribed = ? WHERE id = ?").args(on, f->id).run();
}

// Decides whether emptying deletes the mail or moves it to Trash. A folder without a role equals
// neither name, so its mail is moved.
static bool empties_for_good(const Folder& f) { return f.role == "trash" || f.role == "junk"; }

// Changes nothing. The result tells the user how much would go and whether it can be undone, and
// is handed back to empty_run as the limit of what was agreed to.
EmptySnapshot empty_dry_run(Conn& c, const std::string&, const Folder& f) {
  EmptySnapshot s;
  auto q = c.prepare("SELECT COUNT(*) FROM messages WHERE folder_id = ? AND uid < ?");
  q.args(f.id, f.uid_next);
  q.step();
  s.count = q.i64(0);
  s.permanent = empties_for_good(f);
  s.uid_next = f.uid_next;
  s.uid_validity = f.uid_validity;
  return s;
}

int64_t empty_run(Conn& c, const std::string& account_id, const Folder& f, const EmptySnapshot& snap) {
  if (snap.uid_validity != f.uid_validity || snap.uid_next > f.uid_next || snap.uid_next < 1 ||
      snap.permanent != empties_for_good(f))
    throw ApiError(409, "snapshot_changed", "Klasör bu arada değişti. Lütfen yeniden deneyin.",
                   "The folder changed in the meantime. Please try again.");
  if (snap.permanent) {
    c.prepare("DELETE FROM messages_fts WHERE rowid IN (SELECT id FROM messages WHERE folder_id = ? AND uid < ?)")
        .args(f.id, snap.uid_next)
        .run();
    c.prepare("DELETE FROM messages WHERE folder_id = ? AND uid < ?").args(f.id, snap.uid_next).run();
    return c.changes();
  }
  // Moved to the trash a request's worth of uids at a time.
  int64_t moved = 0, after = 0;
  std::optional<Folder> trash;
  for (;;) {
    std::vector<int64_t> uids;
    auto s = c.prepare("SELECT uid FROM messages WHERE folder_id = ? AND uid > ? AND uid < ? ORDER BY uid LIMIT ?");
    s.args(f.id, after, snap.uid_next, static_cast<int64_t>(kMaxUidsPerRequest));
    while (s.step()) uids.push_back(s.i64(0));
    if (uids.empty()) return moved;
    if (!trash) trash = find_folder(c, account_id, "trash");
    if (!trash) throw folder_not_found();
    after = uids.back();
    moved += move_messages(c, account_id, f, uids, *trash);
  }
}

int64_t mark_all_read(Conn& c, const Folder& f) {
  // The test on seen = 0 makes changes() count just the messages that were unread.
  c.prepare("UPDATE messages SET seen = 1 WHERE folder_id = ? AND seen = 0").args(f.id).run();
  return c.changes();
}

// ---- lists --------------------------------------------------------------------------------

const std::vector<SortOrder>& sort_orders() {
  static const std::vector<SortOrder> s = {{"date", "date_ms", true, true, false},
                                           {"date-asc", "date_ms", false, false, false},
                                           {"from", "sort_from", false, true, true},
                                           {"subject", "sort_subject", false, true, true},
                                           {"size", "size", true, true, false}};
  // The column names are pasted into SQL by list_sql, so they must stay fixed text from this
  // table. The client picks an entry by its name through find_sort.
  return s;
}

// An empty name means the default, "date", and an unknown one gives a null pointer. list_messages
// dereferences the result for "date" without a check, so that entry must stay in the table.
const SortOrder* find_sort(const std::string& name) {
  for (auto& s : sort_orders())
    if (name == s.name || (name.empty() && std::string(s.name) == "date")) return &s;
  return nullptr;
}

std::string iso_time(int64_t ms) {
  time_t t = static_cast<time_t>(ms / 1000);
  // Division rounds towards zero, so times before 1970 need one second less: -1500 ms gives -1,
  // corrected to -2. Fractions of a second are dropped.
  if (ms < 0 && ms % 1000) --t;
  struct tm tmv;
  gmtime_r(&t, &tmv);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tmv);
  return buf;
}

namespace {

// The statements of one sort order: the first page, the rest of the cursor's key, and the
// keys after it. ?1 folder, ?2 category, ?3 key, ?4 uid, ?5 limit.
struct ListSql {
  std::string first, same_key, after_key;
};

// item_from_row reads these by position, 0 to 14. Position 15 is the first free one and holds the
// sort key in list_sql and the folder path in starred_messages, so a new column here means
// changing those places too.
constexpr const char* kItemColumns =
    "uid, message_id, thread_id, subject, from_name, from_addr, to_json, cc_json, date_ms, preview, seen, flagged, "
    "answered, has_attachments, draft";

const ListSql& list_sql(const SortOrder& so, bool with_category, bool vip) {
  static std::map<std::tuple<std::string, bool, bool>, ListSql> cache;
  static std::mutex mu;
  std::lock_guard lk(mu);
  auto key = std::make_tuple(std::string(so.name), with_category, vip);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string col = so.column;
  std::string kdir = so.key_desc ? " DESC" : " ASC", udir = so.uid_desc ? " DESC" : " ASC";
  std::string base = std::string("SELECT ") + kItemColumns + ", " + col + " FROM messages WHERE folder_id = ?1" +
                     (with_category ? " AND category = ?2" : "") + (vip ? " AND " + vip_sender_condition("messages") : "");
  ListSql s;
  s.first = base + " ORDER BY " + col + kdir + ", uid" + udir + " LIMIT ?5";
  s.same_key = base + " AND " + col + " = ?3 AND uid " + (so.uid_desc ? "<" : ">") + " ?4 ORDER BY uid" + udir +
               " LIMIT ?5";
  s.after_key = base + " AND " + col + (so.key_desc ? " < " : " > ") + "?3 ORDER BY " +
                col + kdir + ", uid" + udir + " LIMIT ?5";
  return cache.emplace(key, std::move(s)).first->second;
}

json item_from_row(Stmt& s) {
  json it = {{"uid", s.i64(0)},
             {"messageId", s.text(1)},
             {"threadId", s.text(2)},
             {"subject", s.text(3)},
             {"to", stored_array(s.text(6))},
             {"cc", stored_array(s.text(7))},
             {"date", iso_time(s.i64(8))},
             {"preview", s.text(9)},
             {"seen", s.i64(10) != 0},
             {"flagged", s.i64(11) != 0},
             {"answered", s.i64(12) != 0},
             {"hasAttachments", s.i64(13) != 0},
             {"draft", s.i64(14) != 0},
             {"labels", json::array()}};
  if (!s.text(5).empty()) it["from"] = {{"name", s.text(4)}, {"address", s.text(5)}};
  return it;
}

ApiError bad_cursor() {
  return ApiError(400, "bad_cursor", "Sayfa imleci geçersiz ya da başka bir listeye ait.",
                  "The page cursor is invalid or belongs to another list.");
}

struct CursorPos {
  json key;
  int64_t uid = 0;
};

// The category slot of a cursor also tells a VIP list from the folder's own lists (categories are never "vip").
std::string list_kind(const ListQuery& q) { return q.vip_senders ? "vip" : q.category.value_or(""); }

std::string make_cursor(const Folder& f, const SortOrder& so, const std::string& kind, const json& key, int64_t uid) {
  json j = {{"f", f.id}, {"v", f.uid_validity}, {"s", so.name}, {"c", kind}, {"k", key}, {"u", uid}};
  return base64url_encode(j.dump());
}

CursorPos read_cursor(const std::string& text, const Folder& f, const SortOrder& so, const std::string& kind) {
  if (text.size() > 2048) throw bad_cursor();
  auto raw = base64url_decode(text);
  if (!raw) throw bad_cursor();
  json j = json::parse(*raw, nullptr, false);
  if (!j.is_object() || !j.contains("f") || !j["f"].is_number_integer() || !j.contains("v") ||
      !j["v"].is_number_integer() || !j.contains("s") || !j["s"].is_string() || !j.contains("c") ||
      !j["c"].is_string() || !j.contains("k") || !j.contains("u") || !j["u"].is_number_integer())
    throw bad_cursor();
  if (j["f"].get<int64_t>() != f.id || j["s"].get<std::string>() != so.name ||
      j["c"].get<std::string>() != kind)
    throw bad_cursor();
  if (j["v"].get<int64_t>() != f.uid_validity)
    throw ApiError(409, "uid_validity_changed", "Klasör yeniden oluşturuldu; liste baştan yüklenmeli.",
                   "The folder was recreated; the list must be loaded from the start.");
  if (so.text_key ? !j["k"].is_string() : !j["k"].is_number_integer()) throw bad_cursor();
  return CursorPos{j["k"], j["u"].get<int64_t>()};
}

void bind_key(Stmt& s, const json& k) {
  if (k.is_string()) s.bind(3, k.get<std::string>());
  else s.bind(3, k.get<int64_t>());
}

}  // namespace

ListPage list_messages(Conn& c, const Folder& f, const ListQuery& q) {
  const SortOrder& so = q.sort ? *q.sort : *find_sort("date");
  const ListSql& sql = list_sql(so, q.category.has_value(), q.vip_senders);
  ListPage page;
  int want = q.limit + 1;
  std::vector<json> keys;
  auto collect = [&](Stmt& s) {
    while (static_cast<int>(page.items.size()) < want && s.step()) {
      page.items.push_back(item_from_row(s));
      keys.push_back(so.text_key ? json(s.text(15)) : json(s.i64(15)));
    }
  };
  auto bind_common = [&](Stmt& s) {
    s.bind(1, f.id);
    if (q.category) s.bind(2, *q.category);
    else s.bind_null(2);
    s.bind(5, static_cast<int64_t>(want));
  };
  if (!q.cursor) {
    auto s = c.prepare(sql.first.c_str());
    bind_common(s);
    collect(s);
  } else {
    CursorPos pos = read_cursor(*q.cursor, f, so, list_kind(q));
    {
      auto s = c.prepare(sql.same_key.c_str());
      bind_common(s);
      bind_key(s, pos.key);
      s.bind(4, pos.uid);
      collect(s);
    }
    if (static_cast<int>(page.items.size()) < want) {
      auto s = c.prepare(sql.after_key.c_str());
      bind_common(s);
      bind_key(s, pos.key);
      s.bind(5, static_cast<int64_t>(want - static_cast<int>(page.items.size())));
      collect(s);
    }
  }
  if (static_cast<int>(page.items.size()) == want) {
    page.items.erase(page.items.size() - 1);
    // The cursor names the last item shown, not the one fetched to see whether more exist.
    size_t last = page.items.size() - 1;
    page.next_cursor = make_cursor(f, so, list_kind(q), keys[last], page.items[last]["uid"].get<int64_t>());
  }
  fill_labels(c, f.id, page.items);
  return page;
}

json starred_messages(Conn& c, const std::string& account_id, int limit) {
  json out = json::array();
  auto s = c.prepare(
      "SELECT m.uid, m.message_id, m.thread_id, m.subject, m.from_name, m.from_addr, m.to_json, m.cc_json, m.date_ms, "
      "m.preview, m.seen, m.flagged, m.answered, m.has_attachments, m.draft, f.path FROM messages m "
      "JOIN folders f ON f.id = m.folder_id WHERE m.account_id = ? AND m.flagged = 1 "
      "AND (f.role IS NULL OR f.role NOT IN ('trash', 'junk')) ORDER BY m.date_ms DESC LIMIT ?");
  s.args(account_id, static_cast<int64_t>(limit));
  while (s.step()) {
    json it = item_from_row(s);
    it["folder"] = s.text(15);
    out.push_back(std::move(it));
  }
  fill_labels_by_folder(c, account_id, out);
  return out;
}

// ---- uid actions --------------------------------------------------------------------------

std::vector<int64_t> parse_uids(const json& body, const char* key) {
  auto it = body.find(key);
  auto fail = [&] {
    return bad_input(std::string("'") + key + "' 1 ile 4294967295 arasında tam sayılardan oluşan boş olmayan bir liste olmalı.",
                     std::string("'") + key + "' must be a non-empty list of integers from 1 to 4294967295.");
  };
  if (it == body.end() || !it->is_array() || it->empty()) throw fail();
  // Counts the entries as sent, before duplicates are dropped.
  if (it->size() > kMaxUidsPerRequest)
    throw bad_input("Tek istekte en çok " + std::to_string(kMaxUidsPerRequest) + " posta işlenebilir.",
                    "At most " + std::to_string(kMaxUidsPerRequest) + " messages can be handled in one request.");
  std::set<int64_t> seen;
  std::vector<int64_t> out;
  for (auto& v : *it) {
    if (!v.is_number_integer()) throw fail();
    int64_t u = v.get<int64_t>();
    // A value above the int64_t range would change in the conversion to u, so unsigned numbers are
    // compared in their own type first. Zero also counts as unsigned and is caught by the test on
    // u below.
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > 4294967295ULL) throw fail();
    } else if (u < 1 || u > 4294967295LL) {
      throw fail();
    }
    if (u < 1) throw fail();
    // Duplicates are dropped because require_uids compares the length of the list with the number
    // of rows: [7, 3, 7] becomes [3, 7]. Three entries for two messages would be reported as
    // missing mail.
    if (seen.insert(u).second) out.push_back(u);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The list travels as one JSON text that json_each unpacks in SQL, so the statement is the same
// for any number of uids.
static std::string uid_json(const std::vector<int64_t>& uids) { return json(uids).dump(); }

// All or nothing: if one uid is missing the call throws, and the callers here run it before their
// first change. The uids must be distinct, as parse_uids returns them.
void require_uids(Conn& c, const Folder& f, const std::vector<int64_t>& uids) {
  auto s = c.prepare("SELECT COUNT(*) FROM messages WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))");
  s.args(f.id, uid_json(uids));
  s.step();
  if (s.i64(0) != static_cast<int64_t>(uids.size()))
    throw ApiError(404, "not_found", "Postaların bazıları bu klasörde yok. Hiçbir değişiklik yapılmadı.",
                   "Some of the messages are not in this folder. Nothing was changed.");
}

int64_t set_flag(Conn& c, const Folder& f, const std::vector<int64_t>& uids, const std::string& flag, bool on) {
  require_uids(c, f, uids);
  // Any name other than "seen" and "flagged" sets answered, so the caller has to check the name
  // first. The returned number includes messages that already had the value.
  const char* sql = flag == "seen"      ? "UPDATE messages SET seen = ? WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))"
                    : flag == "flagged" ? "UPDATE messages SET flagged = ? WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))"
                                        : "UPDATE messages SET answered = ? WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))";
  c.prepare(sql).args(on, f.id, uid_json(uids)).run();
  return c.changes();
}

// Looks at the size of the whole account, which a move does not alter. It therefore refuses when
// the mailbox is already over its quota; a mailbox exactly at the quota passes, and a quota of 0
// or less means no limit.
static void check_trash_room(Conn& c, const std::string& account_id) {
  auto acc = account_by_id(c, account_id);
  if (!acc || acc->quota_bytes <= 0) return;
  auto s = c.prepare("SELECT COALESCE(SUM(size), 0) FROM messages WHERE account_id = ?");
  s.args(account_id);
  s.step();
  if (s.i64(0) > acc->quota_bytes)
    throw ApiError(507, "mailbox_full", "Posta kutusu dolu; postalar Çöp Kutusu'na taşınamadı.",
                   "The mailbox is full; the messages could not be moved to Trash.");
}

int64_t move_messages(Conn& c, const std::string& account_id, const Folder& from, const std::vector<int64_t>& uids,
                      const Folder& to) {
  require_uids(c, from, uids);
  if (from.id == to.id) return 0;
  if (to.role == "trash") check_trash_room(c, account_id);
  // Read again from the table, because the Folder passed in may have been loaded before other
  // messages took uids.
  auto t = c.prepare("SELECT uid_next FROM folders WHERE id = ?");
  t.args(to.id);
  t.step();
  int64_t next = t.i64(0);
  int64_t n = 0;
  for (int64_t uid : uids) {
    // The messages get consecutive uids in the order given: with uid_next 40, uids 3 and 8 become
    // 40 and 41, and the counter ends at 42. The row id does not change, so index and attachment
    // rows that refer to it still fit.
    c.prepare("UPDATE messages SET folder_id = ?, uid = ? WHERE folder_id = ? AND uid = ?")
        .args(to.id, next + n, from.id, uid)
        .run();
    ++n;
  }
  // Must go with the updates above; if the counter stayed behind, the next message would be given
  // a uid that is already in use.
  c.prepare("UPDATE folders SET uid_next = uid_next + ? WHERE id = ?").args(n, to.id).run();
  return n;
}

int64_t delete_messages(Conn& c, const Folder& f, const std::vector<int64_t>& uids) {
  require_uids(c, f, uids);
  auto j = uid_json(uids);
  // As in empty_run, the index rows are found through messages and so have to go before them.
  c.prepare("DELETE FROM messages_fts WHERE rowid IN (SELECT id FROM messages WHERE folder_id = ? AND uid IN "
            "(SELECT value FROM json_each(?)))")
      .args(f.id, j)
      .run();
  c.prepare("DELETE FROM messages WHERE folder_id = ? AND uid IN (SELECT value FROM json_each(?))").args(f.id, j).run();
  return c.changes();
}

// Drafts count here as well, unlike in empties_for_good, which decides about emptying a whole
// folder.
bool is_permanent_delete_folder(const Folder& f) {
  return f.role == "trash" || f.role == "junk" || f.role == "drafts";
}

// ---- sender lists -------------------------------------------------------------------------

std::optional<std::string> normalize_sender_pattern(const std::string& in) {
  std::string p = lower_ascii(trim(in));
  if (p.size() > 254) return std::nullopt;
  // "*@example.com" and "@example.com" both become "*@example.com", the form that sender_listed
  // looks up. A lone "@" is left to the address check below.
  if (p.rfind("*@", 0) == 0 || (p.size() > 1 && p[0] == '@')) {
    std::string d = p.substr(p.find('@') + 1);
    // The search for a dot comes first and also rejects an empty domain, so front() and back() are
    // not called on an empty string.
    if (d.find('.') == std::string::npos || d.front() == '.' || d.back() == '.') return std::nullopt;
    for (char ch : d)
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-') return std::nullopt;
    return "*@" + d;
  }
  if (!looks_like_address(p)) return std::nullopt;
  for (unsigned char ch : p)
    if (ch <= 0x20 || ch == '<' || ch == '>' || ch == '"' || ch == ',') return std::nullopt;
  return p;
}

// Compares whole names, so a subdomain of a listed service does not match.
static bool free_mail_domain(const std::string& d) {
  static const std::set<std::string> s = {"gmail.com",   "googlemail.com", "hotmail.com", "hotmail.com.tr",
                                          "outlook.com", "outlook.com.tr", "live.com",    "msn.com",
                                          "yahoo.com",   "yahoo.com.tr",   "yandex.com",  "yandex.com.tr",
                                          "icloud.com",  "me.com",         "aol.com",     "mail.ru",
                                          "proton.me",   "protonmail.com", "gmx.com",     "windowslive.com"};
  return s.count(d) > 0;
}

// Expects a pattern from normalize_sender_pattern, since it is compared as it stands. The result
// shows a refusal, a full list or the added pattern; if none of them is set, the pattern was
// already there.
ListAddResult add_sender_pattern(Conn& c, const std::string& account_id, const std::string& account_email,
                                 const std::string& kind, const std::string& pattern) {
  ListAddResult r;
  if (pattern.rfind("*@", 0) == 0) {
    std::string d = pattern.substr(2);
    if (d == domain_of(account_email)) {
      r.refused = ApiError(400, "refused", "Kendi alan adınız bütün olarak listeye eklenemez.",
                           "Your own domain cannot be added as a whole.");
      return r;
    }
    // Applies to the trusted list alone, because anyone can get an address at these services.
    // Other lists may take such a domain as a whole.
    if (kind == "trusted" && free_mail_domain(d)) {
      r.refused = ApiError(400, "refused", "Ücretsiz e-posta servislerinin alan adlarına bütün olarak güvenilemez.",
                           "Domains of free mail services cannot be trusted as a whole.");
      return r;
    }
  }
  auto have = c.prepare("SELECT 1 FROM sender_lists WHERE account_id = ? AND kind = ? AND pattern = ?");
  have.args(account_id, kind, pattern);
  if (have.step()) return r;  // already listed: nothing added, nothing refused
  auto n = c.prepare("SELECT COUNT(*) FROM sender_lists WHERE account_id = ? AND kind = ?");
  n.args(account_id, kind);
  n.step();
  if (n.i64(0) >= kSenderListLimit) {
    // Returns before the delete below, so a full list leaves the pattern on the other list where
    // it was.
    r.full = true;
    return r;
  }
  // An address is on one list at a time.
  c.prepare("DELETE FROM sender_lists WHERE account_id = ? AND kind <> ? AND pattern = ?").args(account_id, kind, pattern).run();
  c.prepare("INSERT INTO sender_lists(account_id, kind, pattern, created_at) VALUES (?,?,?,?)")
      .args(account_id, kind, pattern, server_clock().now_ms())
      .run();
  r.added.push_back(pattern);
  return r;
}

bool sender_listed(Conn& c, const std::string& account_id, const std::string& kind, const std::string& address) {
  std::string a = lower_ascii(trim(address));
  if (a.empty()) return false;
  auto s = c.prepare("SELECT 1 FROM sender_lists WHERE account_id = ? AND kind = ? AND pattern IN (?, ?)");
  s.args(account_id, kind, a, "*@" + domain_of(a));
  return s.step();
}

// For queries made elsewhere: they must select message_item_columns() first and in that order, and
// may put columns of their own from position 15 on.
json message_item(Stmt& s) { return item_from_row(s); }
const char* message_item_columns() { return kItemColumns; }

}  // namespace ov
