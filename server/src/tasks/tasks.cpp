#include "tasks/tasks.h"

#include <cctype>

#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

using json = nlohmann::json;

namespace {

// A title: line breaks become spaces, outer spaces go, 1 to kMaxTaskTitle characters.
std::string check_title(const json& v) {
  if (!v.is_string()) throw field_error("title", "metin olmalı.", "must be a string.");
  std::string raw = v.get<std::string>(), t;
  if (!is_valid_utf8(raw)) throw field_error("title", "geçerli UTF-8 değil.", "is not valid UTF-8.");
  for (unsigned char ch : raw) t += ch < 0x20 || ch == 0x7f ? ' ' : static_cast<char>(ch);
  t = trim(t);
  if (t.empty()) throw bad_input("Görev başlığı boş olamaz.", "The task title cannot be empty.");
  if (utf8_length(t) > kMaxTaskTitle)
    throw bad_input("Görev başlığı en çok " + std::to_string(kMaxTaskTitle) + " karakter olabilir.",
                    "The task title can have at most " + std::to_string(kMaxTaskTitle) + " characters.");
  return t;
}

std::string check_notes(const json& v) {
  if (v.is_null()) return "";
  if (!v.is_string()) throw field_error("notes", "metin olmalı.", "must be a string.");
  std::string raw = v.get<std::string>(), t;
  if (!is_valid_utf8(raw)) throw field_error("notes", "geçerli UTF-8 değil.", "is not valid UTF-8.");
  for (unsigned char ch : raw)
    if (ch >= 0x20 || ch == '\n' || ch == '\t') t += static_cast<char>(ch);
  if (utf8_length(t) > kMaxTaskNotes)
    throw bad_input("Görev notu en çok " + std::to_string(kMaxTaskNotes) + " karakter olabilir.",
                    "Task notes can have at most " + std::to_string(kMaxTaskNotes) + " characters.");
  return t;
}

bool digits(const std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i)
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::optional<std::string> check_date(const json& v) {
  if (v.is_null()) return std::nullopt;
  std::string s = v.is_string() ? v.get<std::string>() : "";
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool ok = s.size() == 10 && digits(s, 0, 4) && s[4] == '-' && digits(s, 5, 2) && s[7] == '-' && digits(s, 8, 2);
  if (ok) {
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    ok = y >= 1900 && m >= 1 && m <= 12 && d >= 1 && d <= (m == 2 && !leap ? 28 : kDays[m - 1]);
  }
  if (!ok) throw field_error("dueDate", "YYYY-AA-GG biçiminde bir tarih ya da null olmalı.", "must be a date as YYYY-MM-DD or null.");
  return s;
}

std::optional<std::string> check_time(const json& v) {
  if (v.is_null()) return std::nullopt;
  std::string s = v.is_string() ? v.get<std::string>() : "";
  bool ok = s.size() == 5 && digits(s, 0, 2) && s[2] == ':' && digits(s, 3, 2) && std::stoi(s.substr(0, 2)) < 24 &&
            std::stoi(s.substr(3, 2)) < 60;
  if (!ok) throw field_error("dueTime", "SS:DD biçiminde bir saat ya da null olmalı.", "must be a time as HH:MM or null.");
  return s;
}

std::optional<int64_t> check_instant(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_number_integer() || v.get<int64_t>() <= 0 || v.get<int64_t>() > 32503680000000LL)
    throw field_error("remindAt", "epoch milisaniyesi ya da null olmalı.", "must be epoch milliseconds or null.");
  return v.get<int64_t>();
}

bool check_bool(const json& v, const char* key) {
  if (!v.is_boolean()) throw field_error(key, "true ya da false olmalı.", "must be true or false.");
  return v.get<bool>();
}

json check_source(const json& v) {
  if (!v.is_object()) throw field_error("source", "bir nesne olmalı.", "must be an object.");
  json out = json::object();
  for (auto& [k, val] : v.items())
    if (k != "folder" && k != "uid" && k != "messageId" && k != "subject" && k != "from")
      throw bad_input("Bilinmeyen alan: source." + k, "Unknown field: source." + k);
  auto text = [&](const char* key, size_t max) {
    auto it = v.find(key);
    if (it == v.end() || it->is_null()) return std::string();
    if (!it->is_string() || !is_valid_utf8(it->get<std::string>()) || utf8_length(it->get<std::string>()) > max)
      throw field_error(std::string("source.") + key, "en çok " + std::to_string(max) + " karakterlik bir metin olmalı.",
                "must be a string of at most " + std::to_string(max) + " characters.");
    std::string s;
    for (unsigned char ch : it->get<std::string>()) s += ch < 0x20 || ch == 0x7f ? ' ' : static_cast<char>(ch);
    return trim(s);
  };
  out["folder"] = text("folder", 1000);
  if (out["folder"].get<std::string>().empty()) throw field_error("source.folder", "gerekli.", "is required.");
  auto uid = v.find("uid");
  if (uid == v.end() || !uid->is_number_integer() || uid->get<int64_t>() <= 0 || uid->get<int64_t>() > 4294967295LL)
    throw field_error("source.uid", "pozitif bir tam sayı olmalı.", "must be a positive integer.");
  out["uid"] = uid->get<int64_t>();
  out["messageId"] = text("messageId", 1000);
  out["subject"] = text("subject", 1000);
  out["from"] = text("from", 500);
  return out;
}

// Where the message a task was made from is now: the stored place while the same message is
// there, else wherever the account holds that Message-ID, else no uid (moved away or deleted).
json current_source(Conn& c, const std::string& account_id, json src) {
  // Message-IDs are compared without their angle brackets, the way the store keeps them.
  std::string mid = trim(src.value("messageId", ""));
  if (mid.size() > 1 && mid.front() == '<' && mid.back() == '>') mid = mid.substr(1, mid.size() - 2);
  auto at = c.prepare(
      "SELECT m.message_id FROM messages m JOIN folders f ON f.id = m.folder_id "
      "WHERE f.account_id = ? AND (f.path = ? OR f.role = lower(?)) AND m.uid = ? LIMIT 1");
  at.args(account_id, src.value("folder", ""), src.value("folder", ""), src.value("uid", int64_t{0}));
  if (at.step() && (mid.empty() || at.text(0) == mid)) return src;
  if (!mid.empty()) {
    auto s = c.prepare(
        "SELECT f.path, m.uid FROM messages m JOIN folders f ON f.id = m.folder_id "
        "WHERE m.account_id = ? AND m.message_id = ? ORDER BY (f.role = 'trash'), m.id DESC LIMIT 1");
    s.args(account_id, mid);
    if (s.step()) {
      src["folder"] = s.text(0);
      src["uid"] = s.i64(1);
      return src;
    }
  }
  src["uid"] = nullptr;
  return src;
}

json task_row(Conn& c, const std::string& account_id, Stmt& s) {
  bool done = s.i64(8) != 0;
  json t = {{"id", s.text(0)},
            {"title", s.text(1)},
            {"notes", s.text(2)},
            {"dueDate", s.is_null(3) ? json(nullptr) : json(s.text(3))},
            {"dueTime", s.is_null(4) ? json(nullptr) : json(s.text(4))},
            {"remindAt", s.is_null(5) ? json(nullptr) : json(s.i64(5))},
            {"reminderPending", !s.is_null(5) && s.i64(6) == 0 && !done},
            {"starred", s.i64(7) != 0},
            {"done", done},
            {"doneAt", s.is_null(9) ? json(nullptr) : json(s.i64(9))},
            {"createdAt", s.i64(11)}};
  if (!s.is_null(10)) {
    json src = json::parse(s.text(10), nullptr, false);
    if (src.is_object()) t["source"] = current_source(c, account_id, src);
  }
  return t;
}

}  // namespace

json list_tasks(Conn& c, const std::string& account_id) {
  json tasks = json::array();
  auto s = c.prepare(
      "SELECT id, title, notes, due_date, due_time, remind_at, reminder_seen, starred, done, done_at, source_json, created_at "
      "FROM tasks WHERE account_id = ? "
      "ORDER BY done, due_date IS NULL, due_date, due_time IS NULL, due_time, created_at, id LIMIT 5000");
  s.args(account_id);
  while (s.step()) tasks.push_back(task_row(c, account_id, s));
  return {{"tasks", tasks}, {"maxTitle", kMaxTaskTitle}};
}

std::optional<json> task_by_id(Conn& c, const std::string& account_id, const std::string& id) {
  auto s = c.prepare(
      "SELECT id, title, notes, due_date, due_time, remind_at, reminder_seen, starred, done, done_at, source_json, created_at "
      "FROM tasks WHERE account_id = ? AND id = ?");
  s.args(account_id, id);
  if (!s.step()) return std::nullopt;
  return task_row(c, account_id, s);
}

std::string create_task(Conn& c, const std::string& account_id, const json& body, int64_t now_ms) {
  for (auto& [k, _] : body.items())
    if (k != "title" && k != "dueDate" && k != "dueTime" && k != "remindAt" && k != "starred" && k != "notes" && k != "source")
      throw bad_input("Bilinmeyen alan: " + k, "Unknown field: " + k);
  if (!body.contains("title")) throw bad_input("'title' alanı gerekli.", "'title' is required.");
  std::string title = check_title(body["title"]);
  auto get = [&](const char* k) { return body.contains(k) ? body[k] : json(nullptr); };
  auto due = check_date(get("dueDate"));
  auto time = check_time(get("dueTime"));
  if (time && !due) throw bad_input("Saat yalnız bir son tarihle verilebilir.", "A due time needs a due date.");
  auto remind = check_instant(get("remindAt"));
  bool starred = body.contains("starred") && !body["starred"].is_null() && check_bool(body["starred"], "starred");
  std::string notes = check_notes(get("notes"));
  std::optional<std::string> source;
  if (body.contains("source") && !body["source"].is_null()) source = check_source(body["source"]).dump();

  auto n = c.prepare("SELECT count(*) FROM tasks WHERE account_id = ?");
  n.args(account_id);
  n.step();
  if (n.i64(0) >= static_cast<int64_t>(kMaxTasks))
    throw ApiError(409, "task_limit", "En çok " + std::to_string(kMaxTasks) + " görev tutulabilir.",
                   "At most " + std::to_string(kMaxTasks) + " tasks can be kept.");
  std::string id = "t" + lower_ascii(random_alnum(15));
  c.prepare(
       "INSERT INTO tasks(id, account_id, title, notes, due_date, due_time, remind_at, starred, source_json, created_at, updated_at) "
       "VALUES (?,?,?,?,?,?,?,?,?,?,?)")
      .args(id, account_id, title, notes, due, time, remind, starred, source, now_ms, now_ms)
      .run();
  return id;
}

bool change_task(Conn& c, const std::string& account_id, const std::string& id, const json& body, int64_t now_ms) {
  auto cur = c.prepare("SELECT due_date, due_time, remind_at, done FROM tasks WHERE account_id = ? AND id = ?");
  cur.args(account_id, id);
  if (!cur.step()) return false;
  std::optional<std::string> due = cur.opt_text(0), time = cur.opt_text(1);
  std::optional<int64_t> remind;
  if (!cur.is_null(2)) remind = cur.i64(2);
  bool was_done = cur.i64(3) != 0;

  for (auto& [k, _] : body.items())
    if (k != "title" && k != "notes" && k != "dueDate" && k != "dueTime" && k != "remindAt" && k != "starred" && k != "done" &&
        k != "reminderSeen")
      throw bad_input("Bilinmeyen alan: " + k, "Unknown field: " + k);
  std::optional<std::string> title, notes;
  if (body.contains("title")) title = check_title(body["title"]);
  if (body.contains("notes")) notes = check_notes(body["notes"]);
  if (body.contains("dueDate")) {
    due = check_date(body["dueDate"]);
    // A time without its date means nothing; removing the date removes the time.
    if (!due) time.reset();
  }
  if (body.contains("dueTime")) time = check_time(body["dueTime"]);
  if (time && !due) throw bad_input("Saat yalnız bir son tarihle verilebilir.", "A due time needs a due date.");
  bool remind_changed = false;
  if (body.contains("remindAt")) {
    auto r = check_instant(body["remindAt"]);
    remind_changed = r != remind;
    remind = r;
  }
  std::optional<bool> starred, done, seen;
  if (body.contains("starred")) starred = check_bool(body["starred"], "starred");
  if (body.contains("done")) done = check_bool(body["done"], "done");
  if (body.contains("reminderSeen")) seen = check_bool(body["reminderSeen"], "reminderSeen");

  if (title) c.prepare("UPDATE tasks SET title = ? WHERE id = ?").args(*title, id).run();
  if (notes) c.prepare("UPDATE tasks SET notes = ? WHERE id = ?").args(*notes, id).run();
  c.prepare("UPDATE tasks SET due_date = ?, due_time = ?, remind_at = ?, updated_at = ? WHERE id = ?")
      .args(due, time, remind, now_ms, id)
      .run();
  // A new reminder time is owed to the user again.
  if (remind_changed) c.prepare("UPDATE tasks SET reminder_seen = 0 WHERE id = ?").args(id).run();
  if (seen) c.prepare("UPDATE tasks SET reminder_seen = ? WHERE id = ?").args(*seen, id).run();
  if (starred) c.prepare("UPDATE tasks SET starred = ? WHERE id = ?").args(*starred, id).run();
  if (done && *done != was_done)
    c.prepare("UPDATE tasks SET done = ?, done_at = ? WHERE id = ?")
        .args(*done, *done ? std::optional<int64_t>(now_ms) : std::nullopt, id)
        .run();
  return true;
}

}  // namespace ov
