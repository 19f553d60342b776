#include "demo/delivery_demo.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "util/text.h"

namespace ov {

void seed_delivery_states(Conn& c, const std::string& account_id, int64_t now_ms) {
  struct Sent {
    int64_t pk, date;
    std::string message_id, subject, to, cc;
  };
  std::vector<Sent> sent;
  auto s = c.prepare("SELECT m.id, m.date_ms, m.message_id, m.subject, m.to_json, m.cc_json FROM messages m "
                     "JOIN folders f ON f.id = m.folder_id WHERE m.account_id = ? AND f.role = 'sent' AND m.draft = 0 "
                     "AND m.date_ms > ? ORDER BY m.date_ms LIMIT 500");
  s.args(account_id, int64_t(now_ms - 2678400000LL));
  while (s.step()) sent.push_back({s.i64(0), s.i64(1), s.text(2), s.text(3), s.text(4), s.text(5)});
  int n = 0;
  for (auto& m : sent) {
    for (auto* list : {&m.to, &m.cc}) {
      auto j = nlohmann::json::parse(*list, nullptr, false);
      if (!j.is_array()) continue;
      for (auto& a : j) {
        if (!a.is_object() || !a.contains("address") || !a["address"].is_string()) continue;
        std::string addr = lower_ascii(a["address"].get<std::string>());
        bool local = domain_of(addr) == "orvane.test";
        bool read = !local && ++n % 3 == 0;
        c.prepare("INSERT INTO delivery_recipients(account_id, message_id, subject, sent_pk, address, status, reason, "
                  "attempts, next_at, sent_at, updated_at, read_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")
            .args(account_id, m.message_id, m.subject, m.pk, addr, local ? "internal" : "delivered",
                  local ? std::optional<std::string>() : std::optional<std::string>("250 2.0.0 Ok: queued as 4Xk2QF1pZz"),
                  int64_t(local ? 0 : 1), m.date, m.date, m.date + 60000,
                  read ? std::optional<int64_t>(m.date + 2 * 3600000) : std::optional<int64_t>())
            .run();
      }
    }
  }
  c.prepare("INSERT INTO delivery_seen(account_id, failed_at, read_at) VALUES (?,?,?) "
            "ON CONFLICT(account_id) DO UPDATE SET failed_at = excluded.failed_at, read_at = excluded.read_at")
      .args(account_id, now_ms, now_ms)
      .run();
}

}  // namespace ov
