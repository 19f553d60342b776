/*
 * Reads and upserts JSON values by key. The Conn overloads do the work and can join a caller's
 * transaction; the Db ones lease a connection, so setting_put on a Db must not be called inside
 * Db::write, whose mutex is not recursive.
 */
#include "storage/settings.h"

namespace ov {

json setting_get(Conn& c, const std::string& key, const json& fallback) {
  auto s = c.prepare("SELECT value FROM settings WHERE key = ?");
  s.args(key);
  if (!s.step()) return fallback;
  // With exceptions turned off, malformed text comes back as discarded and yields the fallback. A
  // stored JSON null is valid and is returned as null.
  auto v = json::parse(s.text(0), nullptr, false);
  return v.is_discarded() ? fallback : v;
}

json setting_get(Db& db, const std::string& key, const json& fallback) {
  return db.read([&](Conn& c) { return setting_get(c, key, fallback); });
}

void setting_put(Conn& c, const std::string& key, const json& value) {
  c.prepare("INSERT INTO settings(key, value) VALUES (?, ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .args(key, value.dump())
      .run();
}

void setting_put(Db& db, const std::string& key, const json& value) {
  db.write([&](Conn& c) { setting_put(c, key, value); });
}

}  // namespace ov
