#include "delivery/queue.h"

#include <cstdio>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "delivery/classify.h"
#include "delivery/smtp_client.h"
#include "delivery/tracking.h"
#include "mail/store.h"
#include "mail/suppression.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/text.h"

namespace ov {

namespace {

using json = nlohmann::json;

constexpr int kBatch = 200;
// A recipient deferred this long gets one delay report.
constexpr int64_t kDelayReportMs = 4LL * 3600000;

struct Claimed {
  int64_t id, outbound_id, sent_at;
  int attempts;
  bool warned;
  std::string account_id, address;
};

struct Outbound {
  std::string mail_from, raw;
};

std::string reply_text(const SmtpReply& r) { return sanitize_utf8(utf8_truncate(r.text, 1000)); }

}  // namespace

std::optional<NextHop> next_hop(Db& db) {
  json j = setting_get(db, "delivery.next_hop", json(nullptr));
  if (!j.is_object() || !j.contains("host") || !j["host"].is_string() || !j.contains("port") ||
      !j["port"].is_number_integer())
    return std::nullopt;
  return NextHop{j["host"].get<std::string>(), j["port"].get<int>()};
}

void set_next_hop(Db& db, const std::optional<NextHop>& hop) {
  setting_put(db, "delivery.next_hop", hop ? json{{"host", hop->host}, {"port", hop->port}} : json(nullptr));
}

int64_t retry_delay_ms(int attempts) {
  int64_t m = 5;
  for (int i = 1; i < attempts && m < 60; ++i) m *= 2;
  return std::min<int64_t>(m, 60) * 60000;
}

void OutboundQueue::start() {
  db_.write([](Conn& c) { c.prepare("UPDATE delivery_recipients SET status = 'pending' WHERE status = 'sending'").run(); });
  stopping_ = false;
  worker_ = std::thread([this] { loop(); });
}

void OutboundQueue::stop() {
  stopping_ = true;
  wake();
  if (worker_.joinable()) worker_.join();
}

void OutboundQueue::wake() {
  {
    std::lock_guard lk(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

void OutboundQueue::loop() {
  while (!stopping_) {
    int done = 0;
    try {
      done = run_once();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvane-server: outbound queue: %s\n", e.what());
    }
    if (done > 0 && full_batch_) continue;  // more may be waiting
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::milliseconds(250), [&] { return woken_ || stopping_.load(); });
    woken_ = false;
  }
}

int OutboundQueue::run_once() {
  auto hop = next_hop(db_);
  if (!hop) return 0;
  int64_t now = server_clock().now_ms();
  std::vector<Claimed> claimed = db_.write([&](Conn& c) {
    // Whole messages, so that one message's due recipients share one SMTP transaction.
    std::vector<int64_t> messages;
    auto m = c.prepare("SELECT outbound_id, MIN(next_at) AS due FROM delivery_recipients "
                       "WHERE status IN ('pending','deferred') AND outbound_id IS NOT NULL AND next_at <= ? "
                       "GROUP BY outbound_id ORDER BY due, outbound_id LIMIT 200");
    m.args(now);
    while (m.step()) messages.push_back(m.i64(0));
    std::vector<Claimed> out;
    for (int64_t oid : messages) {
      auto s = c.prepare("SELECT id, outbound_id, sent_at, attempts, warned, account_id, address FROM delivery_recipients "
                         "WHERE outbound_id = ? AND status IN ('pending','deferred') AND next_at <= ? ORDER BY id LIMIT 1000");
      s.args(oid, now);
      while (s.step())
        out.push_back({s.i64(0), s.i64(1), s.i64(2), static_cast<int>(s.i64(3)), s.i64(4) != 0, s.text(5), s.text(6)});
    }
    for (auto& r : out) c.prepare("UPDATE delivery_recipients SET status = 'sending' WHERE id = ?").args(r.id).run();
    return out;
  });
  if (claimed.empty()) return 0;
  full_batch_ = false;

  // One SMTP transaction per message, in the order the recipients were claimed.
  std::map<int64_t, std::vector<const Claimed*>> groups;
  std::vector<int64_t> order;
  for (auto& r : claimed) {
    auto& g = groups[r.outbound_id];
    if (g.empty()) order.push_back(r.outbound_id);
    g.push_back(&r);
  }
  full_batch_ = order.size() >= static_cast<size_t>(kBatch);

  SmtpClient smtp(hop->host, hop->port, "orvane.local");
  std::optional<SmtpReply> cannot_connect;
  if (!smtp.open()) cannot_connect = smtp.last_error();
  int settled = 0;
  for (int64_t oid : order) {
    auto& rcpts = groups[oid];
    auto msg = db_.read([&](Conn& c) -> std::optional<Outbound> {
      auto s = c.prepare("SELECT mail_from, raw FROM outbound WHERE id = ?");
      s.args(oid);
      if (!s.step()) return std::nullopt;
      return Outbound{s.text(0), s.text(1)};
    });
    std::vector<RcptResult> results;
    if (!msg) {
      for (auto* r : rcpts) results.push_back({r->address, {554, "554 5.3.0 The message is no longer queued"}});
    } else if (stopping_ || (cannot_connect && !smtp.is_open())) {
      // Stopping, or the hop is down: the rest goes back to waiting as it was.
      SmtpReply why = stopping_ ? SmtpReply{0, ""} : *cannot_connect;
      for (auto* r : rcpts) results.push_back({r->address, why});
    } else {
      std::vector<std::string> to;
      for (auto* r : rcpts) to.push_back(r->address);
      results = smtp.send(msg->mail_from, to, msg->raw);
      if (!smtp.is_open() && !stopping_ && !smtp.open()) cannot_connect = smtp.last_error();
    }

    std::vector<std::string> notify;
    db_.write([&](Conn& c) {
      int64_t at = server_clock().now_ms();
      std::map<std::string, std::vector<DsnEntry>> failed, delayed;  // by account
      for (size_t i = 0; i < rcpts.size(); ++i) {
        const Claimed& r = *rcpts[i];
        const SmtpReply& rep = results[i].reply;
        if (stopping_ && rep.code == 0 && rep.text.empty()) {
          c.prepare("UPDATE delivery_recipients SET status = CASE WHEN attempts > 0 THEN 'deferred' ELSE 'pending' END "
                    "WHERE id = ?").args(r.id).run();
          continue;
        }
        ++settled;
        std::string text = reply_text(rep);
        if (rep.ok()) {
          c.prepare("UPDATE delivery_recipients SET status = 'delivered', category = NULL, reason = ?, "
                    "attempts = attempts + 1, updated_at = ? WHERE id = ?")
              .args(text, at, r.id).run();
          continue;
        }
        std::string category = failure_category(rep.code, rep.text);
        bool give_up = !rep.temporary() || at - r.sent_at >= kGiveUpMs;
        std::string status = enhanced_code(rep.text);
        if (give_up) {
          c.prepare("UPDATE delivery_recipients SET status = 'bounced', category = ?, reason = ?, attempts = attempts + 1, "
                    "updated_at = ? WHERE id = ?")
              .args(category, text, at, r.id).run();
          failed[r.account_id].push_back({r.address, "failed", status.empty() ? (rep.temporary() ? "4.0.0" : "5.0.0") : status,
                                          text, hop->host, std::nullopt});
        } else {
          c.prepare("UPDATE delivery_recipients SET status = 'deferred', category = ?, reason = ?, attempts = attempts + 1, "
                    "next_at = ?, updated_at = ?, warned = ? WHERE id = ?")
              .args(category, text, at + retry_delay_ms(r.attempts + 1), at,
                    static_cast<int64_t>(r.warned || at - r.sent_at >= kDelayReportMs), r.id)
              .run();
          if (!r.warned && at - r.sent_at >= kDelayReportMs)
            delayed[r.account_id].push_back({r.address, "delayed", status.empty() ? "4.0.0" : status, text, hop->host,
                                             r.sent_at + kGiveUpMs});
        }
      }
      // The sender learns of a bounce (and of a long delay, once) from a report in the inbox.
      auto report = [&](const std::map<std::string, std::vector<DsnEntry>>& by_account, bool fail) {
        if (!msg) return;
        for (auto& [account, entries] : by_account) {
          std::string text = fail ? "Postanız aşağıdaki alıcılara teslim edilemedi.\r\n"
                                    "Your message could not be delivered to the recipients below.\r\n\r\n"
                                  : "Postanız aşağıdaki alıcılara henüz teslim edilemedi; sunucumuz yeniden deniyor.\r\n"
                                    "Your message has not been delivered yet; our server keeps trying.\r\n\r\n";
          for (auto& e : entries) text += "  " + e.address + ": " + e.diagnostic + "\r\n";
          std::string dsn = dsn_message(msg->mail_from, fail ? "Teslim edilemedi" : "Gecikme", text, entries, msg->raw, at);
          StoreOptions opt;
          store_message(c, account, dsn, opt);
          notify.push_back(account);
        }
      };
      report(failed, true);
      report(delayed, false);
    });
    for (auto& a : notify)
      if (on_mail_) on_mail_(a);
  }
  smtp.quit();
  return settled;
}

}  // namespace ov
