#include "mail/labels.h"

#include <map>

#include "mail/store.h"

namespace ov {

using nlohmann::json;

bool valid_label_id(const std::string& id) {
  return !id.empty() && id.size() <= 32 && id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
}

void change_labels(Conn& c, const Folder& f, const std::vector<int64_t>& uids, const std::vector<std::string>& add,
                   const std::vector<std::string>& remove) {
  require_uids(c, f, uids);
  for (int64_t uid : uids) {
    auto s = c.prepare("SELECT id FROM messages WHERE folder_id = ? AND uid = ?");
    s.args(f.id, uid);
    if (!s.step()) continue;
    int64_t pk = s.i64(0);
    for (auto& l : add) c.prepare("INSERT OR IGNORE INTO message_labels(message_pk, label) VALUES (?, ?)").args(pk, l).run();
    for (auto& l : remove) c.prepare("DELETE FROM message_labels WHERE message_pk = ? AND label = ?").args(pk, l).run();
  }
}

json labels_of(Conn& c, int64_t message_pk) {
  json out = json::array();
  auto s = c.prepare("SELECT label FROM message_labels WHERE message_pk = ? ORDER BY label LIMIT 100");
  s.args(message_pk);
  while (s.step()) out.push_back(s.text(0));
  return out;
}

void fill_labels(Conn& c, int64_t folder_id, json& items) {
  if (!items.is_array() || items.empty()) return;
  json uids = json::array();
  std::map<int64_t, json*> by_uid;
  for (auto& it : items) {
    it["labels"] = json::array();
    int64_t uid = it.value("uid", int64_t{0});
    uids.push_back(uid);
    by_uid[uid] = &it;
  }
  auto s = c.prepare("SELECT m.uid, l.label FROM message_labels l JOIN messages m ON m.id = l.message_pk "
                     "WHERE m.folder_id = ? AND m.uid IN (SELECT value FROM json_each(?)) ORDER BY l.label LIMIT 20000");
  s.args(folder_id, uids.dump());
  while (s.step())
    if (auto it = by_uid.find(s.i64(0)); it != by_uid.end()) (*it->second)["labels"].push_back(s.text(1));
}

void fill_labels_by_folder(Conn& c, const std::string& account_id, json& items) {
  if (!items.is_array()) return;
  std::map<std::string, json> groups;  // folder path → the items of it
  std::map<std::string, std::vector<size_t>> positions;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string path = items[i].value("folder", std::string());
    groups[path].push_back(items[i]);
    positions[path].push_back(i);
  }
  for (auto& [path, group] : groups) {
    auto f = find_folder(c, account_id, path);
    if (f) fill_labels(c, f->id, group);
    for (size_t k = 0; k < group.size(); ++k) items[positions[path][k]]["labels"] = group[k].value("labels", json::array());
  }
}

json labeled_messages(Conn& c, const std::string& account_id, const std::string& label) {
  static const std::string sql = std::string("SELECT ") + message_item_columns() +
                                 ", folders.path FROM messages JOIN folders ON folders.id = messages.folder_id "
                                 "WHERE messages.account_id = ? AND (folders.role IS NULL OR folders.role NOT IN ('trash', 'junk')) "
                                 "AND messages.id IN (SELECT message_pk FROM message_labels WHERE label = ?) "
                                 "ORDER BY messages.date_ms DESC, messages.id DESC LIMIT ?";
  json out = json::array();
  auto s = c.prepare(sql.c_str());
  s.args(account_id, label, static_cast<int64_t>(kLabeledListLimit));
  while (s.step()) {
    json it = message_item(s);
    it["folder"] = s.text(15);
    out.push_back(std::move(it));
  }
  fill_labels_by_folder(c, account_id, out);
  return out;
}

}  // namespace ov
