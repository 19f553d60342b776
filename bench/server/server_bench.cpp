// orvane-server-bench: figures for the server, printed as "name: value" lines.
//   argon                                   Argon2id cost of each profile (hash and verify)
//   store -n N                              in-process deliveries per second, index kept in step
//   deliver --admin PORT --to ADDR -n N     deliveries per second through the admin interface
//   streams --port P --ca FILE --admin PORT --email E --password W -n N [--pid PID]
//                                           N open event streams: fan-out latency, requests meanwhile
//   mail --port P --ca FILE --email E --password W [-n N]
//                                           list pages (first and deep, by cursor, per sort order) and
//                                           message details of the account's inbox: p50/p99 over N each
//   search --port P --ca FILE --email E --password W [-n N]
//                                           GET /search per kind of query (rare and common words, a
//                                           sender, a date range, whole-mailbox and body searches)
//   search-plan --data DIR --email E        the plan and the SQLite query plan of each of those
//   search-time --data DIR --email E [-n N] in process, without HTTP: word searches under both plans
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auth/accounts.h"
#include "mail/mailbox.h"
#include "mail/store.h"
#include "search/search.h"
#include "storage/db.h"
#include "util/crypto.h"

#include "temp_store.h"

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

// Uses the steady clock, so a change of the system time cannot bend a measurement.
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Takes the vector by value, so sorting leaves the caller's samples in their order. The index is p
// times the size, cut to a whole number: 7 samples at 0.5 give 3, the median. At 1.0 the index
// would be one past the end, and the cap turns it into the maximum. No samples give 0.
double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The search starts at 2, after the benchmark name, and the first match wins. The last word is
// never taken as a name, since no value could follow it.
std::string arg(int argc, char** argv, const char* name, const char* def = "") {
  for (int i = 2; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return argv[i + 1];
  return def;
}

// Builds a multipart message with the same Turkish text as plain text and as HTML. The number goes
// into the subject and the Message-ID, so messages with different i are distinct.
std::string sample_message(int i) {
  std::string body;
  for (int k = 0; k < 30; ++k)
    body += "Merhaba, haftalık raporun " + std::to_string(k) + ". satırı: sevkiyat, bütçe ve şantiye planı. ";
  return "From: Ayşe Yılmaz <ayse@kuzey.example>\r\nTo: bench@orvane.test\r\nSubject: Rapor " + std::to_string(i) +
         "\r\nMessage-ID: <bench-" + std::to_string(i) + "@kuzey.example>\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\n"
         "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"B\"\r\n\r\n--B\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>" +
         body + "</p>\r\n--B--\r\n";
}

int bench_argon() {
  ov::crypto_init();
  for (auto* name : {"test", "interactive", "moderate"}) {
    // Sets the cost that the hash calls below use; it is read back only to print the figures.
    ov::set_argon_cost(name);
    auto c = ov::argon_cost();
    std::vector<double> hash, verify;
    // Both counts are odd, so pct at 0.5 picks the true middle sample: index 1 of 3, or index 3 of
    // 7.
    int rounds = std::string(name) == "moderate" ? 3 : 7;
    for (int i = 0; i < rounds; ++i) {
      auto t = Clock::now();
      auto h = ov::password_hash("Deniz-Demo-2026");
      hash.push_back(ms_since(t));
      // The clock restarts here, so the verify figure does not contain the hash.
      t = Clock::now();
      ov::password_verify(h, "Deniz-Demo-2026");
      verify.push_back(ms_since(t));
    }
    std::printf("argon2id %s (ops %llu, mem %zu MiB): hash %.1f ms, verify %.1f ms (median)\n", name, c.ops,
                c.mem >> 20, pct(hash, 0.5), pct(verify, 0.5));
  }
  return 0;
}

int bench_store(int n) {
  ovb::TempStore tmp("orvane-bench-");
  ov::Db db(tmp.db_path.string());
  ov::MailStore store(db, nullptr);
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) store.deliver("bench@orvane.test", sample_message(i));
  double ms = ms_since(t);
  auto indexed = db.read([](ov::Conn& c) {
    auto s = c.prepare("SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH 'santiye'");
    s.step();
    return s.i64(0);
  });
  std::printf("in-process deliveries: %d in %.0f ms = %.0f/s (index rows matching: %lld)\n", n, ms,
              n / (ms / 1000.0), static_cast<long long>(indexed));
  return 0;
}

// Sends the deliveries one after another over a kept-alive connection, so the rate is that of a
// single client. The first failure ends the run with 1 and prints no figures.
int bench_deliver(int port, const std::string& to, int n) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_keep_alive(true);
  cli.set_tcp_nodelay(true);
  std::vector<double> lat;
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto t1 = Clock::now();
    auto r = cli.Post(("/deliver?to=" + to).c_str(), sample_message(i), "message/rfc822");
    // An empty result means that no HTTP answer came at all; it has to be tested before the status
    // is read.
    if (!r || r->status != 200) {
      std::fprintf(stderr, "delivery %d failed\n", i);
      return 1;
    }
    lat.push_back(ms_since(t1));
  }
  double ms = ms_since(t);
  std::printf("admin deliveries: %d in %.0f ms = %.0f/s (p50 %.2f ms, p99 %.2f ms)\n", n, ms, n / (ms / 1000.0),
              pct(lat, 0.5), pct(lat, 0.99));
  return 0;
}

// Reads the resident memory from the VmRSS line in /proc, which is given in KiB. rfind at position
// 0 is a prefix test, and stol skips the blanks and stops at the unit. Gives -1 when the file or
// the line is absent.
long rss_kib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Works in phases: sign in n sessions, open a stream with each, time ordinary requests while they
// are held, then deliver one message and record when each stream sees it. The stream threads share
// counters with this function under mu. It leaves through _Exit and does not return.
int bench_streams(int argc, char** argv) {
  // Both ports are required: a missing one yields an empty string, on which stoi throws.
  int port = std::stoi(arg(argc, argv, "--port")), admin = std::stoi(arg(argc, argv, "--admin"));
  std::string ca = arg(argc, argv, "--ca"), email = arg(argc, argv, "--email"), pw = arg(argc, argv, "--password");
  int n = std::stoi(arg(argc, argv, "-n", "200"));
  std::string pid = arg(argc, argv, "--pid");
  auto client = [&] {
    auto c = std::make_unique<httplib::SSLClient>("localhost", port);
    c->set_ca_cert_path(ca.c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(120);
    c->set_tcp_nodelay(true);
    return c;
  };
  // Taken before the sign-ins, so the growth shown at the end includes the sessions as well as the
  // streams.
  long rss_before = pid.empty() ? -1 : rss_kib(pid);
  // One device session per stream (a session keeps only a few streams).
  std::vector<std::string> tokens(static_cast<size_t>(n));
  {
    std::atomic<int> next{0};
    std::vector<std::thread> ths;
    auto t = Clock::now();
    for (int k = 0; k < 8; ++k)
      ths.emplace_back([&] {
        auto c = client();
        // Each thread claims the next free index until n is reached, so a slow sign-in does not
        // hold up the others.
        for (int i; (i = next++) < n;) {
          auto r = c->Post("/v1/accounts", json{{"email", email}, {"password", pw}}.dump(), "application/json");
          // After a failed sign-in the token stays empty. A stream that is then refused is not
          // counted in open, and the wait below runs to its time limit.
          if (r && r->status == 201) tokens[static_cast<size_t>(i)] = json::parse(r->body)["token"];
        }
      });
    for (auto& th : ths) th.join();
    std::printf("sign-ins for %d sessions (8 in parallel): %.0f ms\n", n, ms_since(t));
  }
  // mu guards open, got and arrival; cv wakes the main thread whenever a stream changes one of
  // them.
  std::mutex mu;
  std::condition_variable cv;
  int open = 0, got = 0;
  // A default time_point marks a stream that has not seen the event; the evaluation skips those.
  std::vector<Clock::time_point> arrival(static_cast<size_t>(n));
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<httplib::SSLClient>> clients;
  // All clients exist before the first stream thread starts, so the vector cannot move its
  // elements while threads index it.
  for (int i = 0; i < n; ++i) clients.push_back(client());
  std::vector<std::thread> streams;
  auto t_open = Clock::now();
  for (int i = 0; i < n; ++i)
    streams.emplace_back([&, i] {
      bool seen = false;
      clients[static_cast<size_t>(i)]->Get(
          "/v1/live", {{"Authorization", "Bearer " + tokens[static_cast<size_t>(i)]}},
          [&](const httplib::Response& res) {
            // Called once the response headers are in, so open counts accepted streams. Returning
            // false gives up a refused one.
            std::lock_guard lk(mu);
            if (res.status == 200) ++open;
            cv.notify_all();
            return res.status == 200;
          },
          [&, i](const char* d, size_t len) {
            // Only the first mail event of a stream counts, so got cannot exceed n even if more
            // mail arrives.
            if (!seen && std::string(d, len).find("event: mail") != std::string::npos) {
              seen = true;
              std::lock_guard lk(mu);
              arrival[static_cast<size_t>(i)] = Clock::now();
              ++got;
              cv.notify_all();
            }
            // Returning false makes the client end the transfer, which is how a stream ends after
            // stop is set.
            return !stop.load();
          });
    });
  {
    std::unique_lock lk(mu);
    // Gives up after 60 seconds; the line below then prints how many streams did open.
    cv.wait_for(lk, std::chrono::seconds(60), [&] { return open == n; });
    std::printf("event streams open: %d of %d after %.0f ms\n", open, n, ms_since(t_open));
  }
  // Ordinary requests while every stream is held.
  {
    auto c = client();
    c->set_keep_alive(true);
    std::vector<double> lat;
    for (int i = 0; i < 300; ++i) {
      auto t = Clock::now();
      auto r = c->Get("/v1/health");
      // Only successful answers are kept, so the size of lat is also the number printed as ok.
      if (r && r->status == 200) lat.push_back(ms_since(t));
    }
    std::printf("GET /v1/health with %d streams open: %zu/300 ok, p50 %.2f ms, p99 %.2f ms\n", n, lat.size(),
                pct(lat, 0.5), pct(lat, 0.99));
  }
  httplib::Client adm("127.0.0.1", admin);
  // Set before the request goes out, so the latencies include accepting and storing the message,
  // not just the fan-out.
  auto t_deliver = Clock::now();
  adm.Post(("/deliver?to=" + email).c_str(), sample_message(0), "message/rfc822");
  {
    std::unique_lock lk(mu);
    // The predicate is tested under the lock before sleeping, so events that arrived during the
    // Post are not missed.
    cv.wait_for(lk, std::chrono::seconds(30), [&] { return got == n; });
    std::vector<double> lat;
    for (int i = 0; i < n; ++i)
      if (arrival[static_cast<size_t>(i)] != Clock::time_point{})
        lat.push_back(std::chrono::duration<double, std::milli>(arrival[static_cast<size_t>(i)] - t_deliver).count());
    std::printf("mail event reached %d of %d streams: p50 %.1f ms, max %.1f ms after the delivery was sent\n", got, n,
                pct(lat, 0.5), pct(lat, 1.0));
  }
  if (!pid.empty()) {
    long rss = rss_kib(pid);
    std::printf("server RSS: %.1f MiB before, %.1f MiB with %d streams\n", rss_before / 1024.0, rss / 1024.0, n);
  }
  stop = true;
  for (auto& c : clients) c->stop();
  // Streams notice the stop at their next keep-alive; leave without waiting for it.
  for (auto& th : streams) th.detach();
  // _Exit does not flush stdio, so the figures must be written out first.
  std::fflush(stdout);
  // Skips the destructors of the locals, which the detached threads still use through references.
  std::_Exit(0);
}

}  // namespace

// One keep-alive TLS connection signed in to the account, requests one after another: the
// figures are server time plus one loopback round trip.
struct ApiDriver {
  httplib::SSLClient cli;
  httplib::Headers h;
  std::string base;  // /v1/accounts/{id}

  ApiDriver(int argc, char** argv) : cli("127.0.0.1", std::stoi(arg(argc, argv, "--port"))) {
    cli.set_ca_cert_path(arg(argc, argv, "--ca").c_str());
    cli.enable_server_certificate_verification(true);
    cli.set_keep_alive(true);
    cli.set_read_timeout(120);
    json sign = {{"email", arg(argc, argv, "--email")}, {"password", arg(argc, argv, "--password")}};
    auto r = cli.Post("/v1/accounts", sign.dump(), "application/json");
    if (!r || r->status != 201) {
      std::fprintf(stderr, "sign-in failed\n");
      std::exit(1);
    }
    auto j = json::parse(r->body);
    h = {{"Authorization", "Bearer " + j["token"].get<std::string>()}};
    base = "/v1/accounts/" + j["account"]["id"].get<std::string>();
  }
  json timed_get(const std::string& path, std::vector<double>& into) {
    auto t = Clock::now();
    auto res = cli.Get(path.c_str(), h);
    into.push_back(ms_since(t));
    if (!res || res->status != 200) {
      std::fprintf(stderr, "GET %s failed (%d)\n", path.c_str(), res ? res->status : 0);
      std::exit(1);
    }
    return json::parse(res->body);
  }
};

int bench_mail(int argc, char** argv) {
  int n = std::stoi(arg(argc, argv, "-n", "300"));
  ApiDriver api(argc, argv);
  const std::string& base = api.base;
  auto timed_get = [&](const std::string& path, std::vector<double>& into) { return api.timed_get(path, into); };
  std::vector<double> scratch;
  auto folders = timed_get(base + "/folders", scratch);
  int64_t total = 0;
  for (auto& f : folders)
    if (f.value("role", "") == "inbox") total = f["total"];
  std::printf("inbox of %lld messages\n", static_cast<long long>(total));

  for (const char* sort : {"", "from", "subject", "size"}) {
    std::string q = base + "/messages?folder=inbox" + (*sort ? std::string("&sort=") + sort : "");
    std::vector<double> first, deep;
    std::vector<std::string> cursors;
    // Walk 60 pages to collect cursors at increasing depth, then time pages at those depths.
    json p = timed_get(q, first);
    for (int i = 0; i < 60 && p["nextCursor"].is_string(); ++i) {
      cursors.push_back(p["nextCursor"]);
      p = timed_get(q + "&cursor=" + cursors.back(), deep);
    }
    first.clear();
    deep.clear();
    for (int i = 0; i < n; ++i) timed_get(q, first);
    for (int i = 0; i < n && !cursors.empty(); ++i) timed_get(q + "&cursor=" + cursors[static_cast<size_t>(i) % cursors.size()], deep);
    std::printf("list page (50 items, sort %s) first page: p50 %.2f ms, p99 %.2f ms; later pages by cursor: p50 %.2f ms, p99 %.2f ms\n",
                *sort ? sort : "date", pct(first, 0.5), pct(first, 0.99), pct(deep, 0.5), pct(deep, 0.99));
  }
  {
    std::vector<double> cat;
    for (int i = 0; i < n; ++i) timed_get(base + "/messages?folder=inbox&category=updates", cat);
    std::printf("list page (category updates): p50 %.2f ms, p99 %.2f ms\n", pct(cat, 0.5), pct(cat, 0.99));
  }
  std::vector<double> detail;
  uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    int64_t uid = 1 + static_cast<int64_t>(x % static_cast<uint64_t>(std::max<int64_t>(total, 1)));
    timed_get(base + "/message?folder=inbox&uid=" + std::to_string(uid), detail);
  }
  std::printf("message detail (random uid, sanitised HTML): p50 %.2f ms, p99 %.2f ms\n", pct(detail, 0.5), pct(detail, 0.99));
  std::vector<double> fl;
  for (int i = 0; i < n; ++i) timed_get(base + "/folders", fl);
  std::printf("folder list with counts: p50 %.2f ms, p99 %.2f ms\n", pct(fl, 0.5), pct(fl, 0.99));
  return 0;
}

// The searches measured, as the list sends them (folder inbox unless all=1).
struct SearchCase {
  const char* name;
  const char* query;
};
const SearchCase kSearchCases[] = {
    {"rare word (one message)", "folder=inbox&q=42424"},
    {"common word (haftalık, about a fifth of the mail)", "folder=inbox&q=haftal%C4%B1k"},
    {"common word (rapor)", "folder=inbox&q=rapor"},
    {"sender filter (Ayşe)", "folder=inbox&from=Ay%C5%9Fe"},
    {"sender filter nobody matches", "folder=inbox&from=zzyzx"},
    {"date range (30 days, 200 newest)", "folder=inbox&since=2025-06-01&before=2025-07-01"},
    {"word and date range", "folder=inbox&q=rapor&since=2025-06-01&before=2025-07-01"},
    {"whole mailbox, common word", "all=1&q=rapor"},
    {"whole mailbox, rare word", "all=1&q=42424"},
    {"whole-mailbox body search (deadline)", "all=1&q=maliyet&scope=body&deadline=1"},
    {"folder body search, two words (deadline)", "folder=inbox&q=maliyet%20kalite&scope=body&deadline=1"},
};

int bench_search(int argc, char** argv) {
  int n = std::stoi(arg(argc, argv, "-n", "200"));
  ApiDriver api(argc, argv);
  for (auto& c : kSearchCases) {
    std::string path = api.base + "/search?" + c.query;
    std::vector<double> t;
    json r = api.timed_get(path, t);  // warm the caches once
    size_t hits = r.is_array() ? r.size() : r["items"].size();
    t.clear();
    for (int i = 0; i < n; ++i) api.timed_get(path, t);
    std::printf("search %s: %zu results, p50 %.2f ms, p99 %.2f ms\n", c.name, hits, pct(t, 0.5), pct(t, 0.99));
  }
  return 0;
}

// In process, without HTTP: each case's statement under each plan, p50/p99 over N runs.
int bench_search_time(int argc, char** argv) {
  int n = std::stoi(arg(argc, argv, "-n", "50"));
  ov::Db db((std::filesystem::path(arg(argc, argv, "--data")) / "orvane.db").string());
  std::string email = arg(argc, argv, "--email");
  return db.read([&](ov::Conn& c) {
    auto acc = ov::account_by_email(c, email);
    if (!acc) return 1;
    ov::Folder inbox = ov::require_folder(c, acc->id, "inbox");
    static std::set<std::string> texts;
    for (const char* q : {"haftalık", "rapor", "sevkiyat", "maliyet", "42424"}) {
      for (auto scope : {ov::TextScope::sender_subject, ov::TextScope::body}) {
        std::string match = ov::fts_match(q, scope);
        for (auto plan : {ov::Plan::hits_first, ov::Plan::by_date}) {
          ov::SearchSpec spec;
          spec.q = q;
          spec.scope = scope;
          ov::SearchPlace place;
          place.folder_id = inbox.id;
          auto sq = ov::build_search(spec, match, "", place, plan, 200);
          std::vector<double> t;
          size_t rows = 0;
          for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            auto st = c.prepare(texts.insert(sq.sql).first->c_str());
            ov::bind_params(st, sq);
            rows = 0;
            while (st.step()) ++rows;
            t.push_back(ms_since(t0));
          }
          std::printf("%s %s plan %d: %zu rows p50 %.2f ms p99 %.2f ms\n", q, scope == ov::TextScope::body ? "body" : "sender/subject",
                      static_cast<int>(plan), rows, pct(t, 0.5), pct(t, 0.99));
        }
        auto cq = ov::build_hit_count(ov::HitIndex::text, match, 1000000);
        auto t0 = Clock::now();
        auto st = c.prepare(texts.insert(cq.sql).first->c_str());
        ov::bind_params(st, cq);
        st.step();
        std::printf("  hits %lld counted in %.2f ms\n", static_cast<long long>(st.i64(0)), ms_since(t0));
      }
    }
    return 0;
  });
}

// For each case: the plan the search chose and SQLite's query plan of its statement.
int bench_search_plan(int argc, char** argv) {
  ov::Db db((std::filesystem::path(arg(argc, argv, "--data")) / "orvane.db").string());
  std::string email = arg(argc, argv, "--email");
  return db.read([&](ov::Conn& c) {
    auto acc = ov::account_by_email(c, email);
    if (!acc) return 1;
    for (auto& sc : kSearchCases) {
      httplib::Params params;
      httplib::detail::parse_query_text(sc.query, params);
      auto get = [&](const char* k) {
        auto it = params.find(k);
        return it == params.end() ? std::string() : it->second;
      };
      ov::SearchSpec spec;
      spec.q = get("q");
      spec.from = get("from");
      std::string scope = get("scope");
      spec.scope = scope == "body" ? ov::TextScope::body : ov::TextScope::sender_subject;
      auto day = [](const std::string& d) -> std::optional<int64_t> {
        if (d.empty()) return std::nullopt;
        struct tm tmv {};
        strptime(d.c_str(), "%Y-%m-%d", &tmv);
        return (static_cast<int64_t>(timegm(&tmv)) - 180 * 60) * 1000;
      };
      spec.since_ms = day(get("since"));
      spec.before_ms = day(get("before"));
      std::optional<ov::Folder> f;
      if (get("all") != "1") f = ov::require_folder(c, acc->id, get("folder"));
      ov::SearchLimits limits;
      auto q = ov::search_statement(c, acc->id, f, spec, limits);
      auto chosen = ov::choose_plan(c, ov::fts_match(spec.q, spec.scope), ov::people_match(spec));
      const char* plan = chosen == ov::Plan::hits_first ? "text hits first" : chosen == ov::Plan::people_first ? "sender hits first" : "date walk";
      std::printf("plan of %s: %s\n", sc.name, plan);
      // The connection caches statements by their text's address: the texts must outlive it.
      static std::set<std::string> texts;
      auto st = c.prepare(texts.insert("EXPLAIN QUERY PLAN " + q.sql).first->c_str());
      ov::bind_params(st, q);
      while (st.step()) std::printf("  %s\n", st.text(3).c_str());
    }
    return 0;
  });
}

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvane-server-bench argon | store -n N | deliver --admin PORT --to ADDR -n N | streams ...\n");
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "argon") return bench_argon();
  if (cmd == "store") return bench_store(std::stoi(arg(argc, argv, "-n", "2000")));
  if (cmd == "deliver")
    return bench_deliver(std::stoi(arg(argc, argv, "--admin")), arg(argc, argv, "--to"), std::stoi(arg(argc, argv, "-n", "1000")));
  if (cmd == "streams") return bench_streams(argc, argv);
  if (cmd == "mail") return bench_mail(argc, argv);
  if (cmd == "search") return bench_search(argc, argv);
  if (cmd == "search-plan") return bench_search_plan(argc, argv);
  if (cmd == "search-time") return bench_search_time(argc, argv);
  std::fprintf(stderr, "unknown benchmark %s\n", cmd.c_str());
  return 2;
}
