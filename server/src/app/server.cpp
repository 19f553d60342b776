#include "app/server.h"
#include "manage/manage.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/delivery.h"
#include "auth/rate_limit.h"
#include "auth/sessions.h"
#include "demo/demo.h"
#include "demo/fill.h"
#include "http/admin.h"
#include "http/api.h"
#include "http/live.h"
#include "http/tls.h"
#include "mail/correspondents.h"
#include "delivery/queue.h"
#include "delivery/tracking.h"
#include "mail/followups.h"
#include "mail/mime.h"
#include "mail/store.h"
#include "orvane/growing_pool.h"
#include "orvane/wide_server.h"
#include "storage/settings.h"
#include "util/clock.h"
#include "util/crypto.h"

namespace ov {

namespace fs = std::filesystem;

namespace {

// Turns the accepted host spellings into plain addresses for binding; url_host puts the IPv6
// brackets back.
std::string bind_host(const std::string& h) {
  if (h == "localhost") return "127.0.0.1";
  if (h == "[::1]") return "::1";
  return h;
}

std::string url_host(const std::string& h) { return h == "::1" ? "[::1]" : h; }

// Reads the key of this data directory, or creates it on the first start. The new key is written
// beside its final name and then renamed, so server.key does not appear half-written.
void load_key(const std::string& data_dir) {
  fs::path p = fs::path(data_dir) / "server.key";
  std::string key;
  if (fs::exists(p)) {
    std::ifstream in(p, std::ios::binary);
    key.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    key = random_bytes(32);
    fs::path tmp = p;
    tmp += ".tmp";
    {
      // The mode is narrowed to the owner after opening and before any key byte is written.
      std::ofstream out(tmp, std::ios::binary);
      ::chmod(tmp.c_str(), 0600);
      out.write(key.data(), static_cast<std::streamsize>(key.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, p);
  }
  set_secret_key(key);
}

}  // namespace

// A variable that is set but empty counts as unset. The last fallback is relative to the working
// directory.
std::string default_data_dir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/orvane-server";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/orvane-server";
  return "orvane-data";
}

void prepare_data_dir(const std::string& data_dir) {
  fs::create_directories(data_dir);
  ::chmod(data_dir.c_str(), 0700);
  // Comes before load_key, which may draw random bytes for a new key.
  crypto_init();
  mime_init();
  load_key(data_dir);
}

int run_server(const ServerConfig& cfg) {
  // Signals are taken by one thread with sigwait; every other thread blocks them.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!is_loopback_host(cfg.listen_host) || !is_loopback_host(cfg.admin_host)) {
    std::fprintf(stderr, "orvane-server: only loopback addresses (127.0.0.1, localhost, ::1) may be used\n");
    return 2;
  }
  prepare_data_dir(cfg.data_dir);
  TlsFiles tls = ensure_tls(cfg.data_dir);
  Db db((fs::path(cfg.data_dir) / "orvane.db").string());
  migrate(db);
  backfill_correspondents(db);
  server_clock().set_offset_ms(setting_get(db, "clock_offset_ms", 0).get<int64_t>());

  LiveHub hub(db, std::chrono::milliseconds(cfg.live_ping_ms));
  MailStore store(db, [&hub](const std::string& account, const std::string& type) { hub.publish_mail(account, type); });
  install_inbound_delivery(db, store);
  RateLimiter limiter(kSignInWindowMs);
  // Reports about sent mail (read receipts) are noted as they are stored.
  set_stored_hook(note_incoming_report);
  // Mail for outside domains leaves through the outbound queue; its reports reach the live channel.
  OutboundQueue outbound(db, [&hub](const std::string& account) { hub.publish_mail(account, "new"); });
  ServiceContext ctx{db, store, hub, limiter, &outbound, cfg.data_dir};

  if (cfg.demo) {
    auto info = seed_demo(db);
    print_demo_info(info, std::cout);
  }

  orvane::WideServer<httplib::SSLServer> api(tls.server_cert.c_str(), tls.server_key.c_str());
  if (!api.is_valid()) {
    std::fprintf(stderr, "orvane-server: the TLS files in %s/tls cannot be used\n", cfg.data_dir.c_str());
    return 1;
  }
  size_t max_threads = cfg.max_threads;
  api.new_task_queue = [max_threads] { return new orvane::GrowingPool(max_threads); };
  api.set_tcp_nodelay(true);
  api.set_keep_alive_max_count(1000);
  api.set_keep_alive_timeout(5);
  api.set_read_timeout(30);
  api.set_write_timeout(15);
  Api routes(ctx);
  routes.install(api);

  orvane::WideServer<httplib::Server> admin;
  admin.new_task_queue = [] { return new orvane::GrowingPool(64); };
  admin.set_payload_max_length(kMaxBodyBytes);
  admin.set_keep_alive_timeout(2);
  admin.set_tcp_nodelay(true);
  Admin admin_routes(ctx);
  admin_routes.install(admin);

  int port = cfg.listen_port == 0 ? api.bind_to_any_port(bind_host(cfg.listen_host))
                                  : (api.bind_to_port(bind_host(cfg.listen_host), cfg.listen_port) ? cfg.listen_port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "orvane-server: cannot listen on %s:%d\n", cfg.listen_host.c_str(), cfg.listen_port);
    return 1;
  }
  api.widen_backlog();
  int aport = cfg.admin_port == 0 ? admin.bind_to_any_port(bind_host(cfg.admin_host))
                                  : (admin.bind_to_port(bind_host(cfg.admin_host), cfg.admin_port) ? cfg.admin_port : -1);
  if (aport <= 0) {
    std::fprintf(stderr, "orvane-server: cannot listen on %s:%d (admin)\n", cfg.admin_host.c_str(), cfg.admin_port);
    return 1;
  }
  admin.widen_backlog();

  std::thread api_thread([&] { api.listen_after_bind(); });
  std::thread admin_thread([&] { admin.listen_after_bind(); });
  // Announce only once both accept loops run; a stop before that would not reach them.
  for (int i = 0; i < 1000 && !(api.is_running() && admin.is_running()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  std::string admin_url = "http://" + url_host(cfg.admin_host) + ":" + std::to_string(aport) + "/";
  fs::path addr_file = fs::path(cfg.data_dir) / "admin.addr";
  {
    fs::path tmp = addr_file;
    tmp += ".tmp";
    std::ofstream(tmp) << admin_url << "\n";
    fs::rename(tmp, addr_file);
  }
  outbound.start();
  std::cout << "listening https://" << url_host(cfg.listen_host) << ":" << port << "/v1/" << std::endl;
  std::cout << "admin " << admin_url << std::endl;

  // The timed jobs (snooze returns, scheduled sends, follow-ups) on the server clock. The first
  // round runs at once, so that what fell due while the server was down runs at start.
  std::atomic<bool> stopping{false};
  std::thread jobs([&] {
    int64_t sessions_swept_at = 0, cleaned_at = 0;
    while (!stopping) {
      try {
        for (auto& account : routes.run_due_jobs()) hub.publish_mail(account, "new");
        routes.refresh_due_subscriptions();
        // Requests already refuse an idle session; this ends its streams and its rows.
        int64_t now = server_clock().now_ms();
        if (now - sessions_swept_at >= 60000) {
          sessions_swept_at = now;
          for (auto& sid : db.write([&](Conn& c) { return end_idle_sessions(c, now); })) hub.bye(sid);
        }
        // Trash and Spam cleanup, every half hour of the server clock.
        if (now - cleaned_at >= kAutoCleanEveryMs) {
          cleaned_at = now;
          for (auto& account : db.write([&](Conn& c) { return run_autoclean(c, now); })) hub.publish_mail(account, "new");
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-server: a timed job failed: %s\n", e.what());
      }
      for (int i = 0; i < 10 && !stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  int sig = 0;
  sigwait(&sigs, &sig);
  std::cerr << "orvane-server: stopping\n";
  stopping = true;
  jobs.join();
  outbound.stop();

  // Stop taking connections, end the event streams, let running requests finish, then
  // write the WAL back into the database.
  hub.shutdown();
  api.stop();
  admin.stop();
  api_thread.join();
  admin_thread.join();
  std::error_code ec;
  fs::remove(addr_file, ec);
  db.close();
  std::cerr << "orvane-server: stopped\n";
  return 0;
}

// Fills a mailbox directly in the database and prints one JSON line. Returns 3 when the error has
// status 404 and 4 for other API errors.
int run_fill(const std::string& data_dir, const std::string& to, int64_t count, const std::string& folder) {
  prepare_data_dir(data_dir);
  Db db((fs::path(data_dir) / "orvane.db").string());
  migrate(db);
  backfill_correspondents(db);
  server_clock().set_offset_ms(setting_get(db, "clock_offset_ms", 0).get<int64_t>());
  try {
    auto r = fill_mailbox(db, to, count, folder);
    std::cout << nlohmann::json{{"account", r.account_id}, {"folder", r.folder}, {"count", r.count},
                                {"seconds", r.seconds}}.dump()
              << std::endl;
  } catch (const ApiError& e) {
    std::cerr << "orvane-server fill: " << e.text_en << "\n";
    return e.status == 404 ? 3 : 4;
  }
  db.close();
  return 0;
}

int run_deliver(const std::string& data_dir, const std::string& to, const std::string& raw) {
  fs::path addr_file = fs::path(data_dir) / "admin.addr";
  if (fs::exists(addr_file)) {
    std::string url;
    std::ifstream(addr_file) >> url;
    // url is http://HOST:PORT/
    auto hp = url.substr(7, url.size() - 8);
    auto colon = hp.rfind(':');
    std::string host = hp.substr(0, colon);
    host = bind_host(host);
    int port = std::atoi(hp.c_str() + colon + 1);
    httplib::Client cli(host, port);
    cli.set_connection_timeout(3);
    cli.set_tcp_nodelay(true);
    cli.set_read_timeout(120);
    auto r = cli.Post(("/deliver?to=" + httplib::detail::encode_query_param(to)).c_str(), raw, "message/rfc822");
    if (r) {
      if (r->status == 200) {
        std::cout << r->body << std::endl;
        return 0;
      }
      auto j = nlohmann::json::parse(r->body, nullptr, false);
      std::cerr << "orvane-server deliver: "
                << (j.is_object() && j.contains("error") ? j["error"].get<std::string>() : r->body) << "\n";
      return r->status == 404 ? 3 : 4;
    }
    // No server answered: the address file is left over from a stop that did not finish.
  }
  prepare_data_dir(data_dir);
  Db db((fs::path(data_dir) / "orvane.db").string());
  migrate(db);
  backfill_correspondents(db);
  server_clock().set_offset_ms(setting_get(db, "clock_offset_ms", 0).get<int64_t>());
  MailStore store(db, nullptr);
  install_inbound_delivery(db, store);
  set_stored_hook(note_incoming_report);
  try {
    auto st = store.deliver(to, raw);
    std::cout << nlohmann::json{{"account", st.account_id}, {"folder", st.folder}, {"uid", st.uid},
                                {"uidValidity", st.uid_validity}}
                     .dump()
              << std::endl;
  } catch (const ApiError& e) {
    std::cerr << "orvane-server deliver: " << e.text_en << "\n";
    return e.status == 404 ? 3 : 4;
  }
  db.close();
  return 0;
}

}  // namespace ov
