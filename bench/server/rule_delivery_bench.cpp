// orvane-rule-delivery-bench: the cost of delivering one message through the account's rules
// when the rules hold patterns that backtracking engines need exponential time for. A rule
// set of ten such rules (each with the condition limit of ten patterns on the body) against a
// body of 256 KiB (the most a condition reads) of "a" followed by "!", beside the same
// delivery with no rules. Prints the median and worst delivery time of each over a few rounds.
//   orvane-rule-delivery-bench [-r ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/delivery.h"
#include "mail/mime.h"
#include "mail/store.h"
#include "rules/rules.h"
#include "storage/db.h"
#include "temp_store.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string mail(size_t body) {
  return "From: Biri <biri@disari.example>\r\nTo: bench@orvane.test\r\nSubject: uzun\r\n"
         "Date: Tue, 03 Mar 2026 10:00:00 +0300\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
         std::string(body, 'a') + "!\r\n";
}

void run(const char* name, ov::MailStore& store, const std::string& raw, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    store.deliver("bench@orvane.test", raw);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s median %8.2f ms   worst %8.2f ms   (%d rounds, body %zu KiB)\n", name, ms[ms.size() / 2], ms.back(),
              rounds, raw.size() / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "-r") rounds = std::stoi(argv[i + 1]);
  ov::mime_init();
  ovb::TempStore tmp("orvane-rule-bench-");
  ov::Db db(tmp.db_path.string());
  ov::MailStore store(db, nullptr);
  ov::install_inbound_delivery(db, store);
  std::string raw = mail(ov::kMaxMatchedBytes);

  run("no rules", store, raw, rounds);

  const char* hostile[] = {"^(a+)+$", "^(a|a)*$", "(a*)*b$", "^(a|aa)+$", "(.*a){20}c",
                           "^(a+)+b", "(a|a?)+$", "^(a*)*$", "(aa|a)+!x", "((a+)*)+$"};
  db.write([&](ov::Conn& c) {
    for (int r = 0; r < 10; ++r) {
      ov::json conds = ov::json::array();
      for (auto* p : hostile) conds.push_back({{"field", "body"}, {"op", "regex"}, {"value", p}});
      ov::json f = {{"name", "kotu-" + std::to_string(r)},
                    {"rules", conds},
                    {"actions", ov::json::array({{{"type", "move"}, {"folder", "Archive"}}})}};
      ov::create_filter(c, tmp.account, ov::parse_filter(c, tmp.account.id, f, ov::rule_limits(c)));
    }
  });
  run("10 rules x 10 hostile patterns", store, raw, rounds);
  return 0;
}
