// orvane-hostile-mail-bench: the cost of one message detail read (parse, sanitise, answer as
// JSON) for hostile HTML mail, in process against a real store. For each mail: the median and
// worst time of the read over a few rounds, and the peak memory one read adds to the process
// (the kernel's high-water mark, reset before each read). Each mail is read in a process of its
// own, so that memory freed by an earlier case cannot hide a later one's. Prints one line each.
//   orvane-hostile-mail-bench [-n LEVELS] [-r ROUNDS]     LEVELS defaults to 100 000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "mail/detail.h"
#include "mail/store.h"
#include "storage/db.h"
#include "temp_store.h"

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in kB.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string html_mail(const std::string& subject, const std::string& html) {
  return "From: Biri <biri@disari.example>\r\nTo: bench@orvane.test\r\nSubject: " + subject +
         "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
         html + "\r\n";
}

std::string nested(const std::string& open, int levels, const std::string& inside) {
  std::string s;
  s.reserve(open.size() * static_cast<size_t>(levels) + inside.size());
  for (int i = 0; i < levels; ++i) s += open;
  return s + inside;
}

}  // namespace

int main(int argc, char** argv) {
  int levels = 100000, rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "-n") levels = std::stoi(argv[i + 1]);
    else if (a == "-r") rounds = std::stoi(argv[i + 1]);
  }
  ovb::TempStore tmp("orvane-hostile-bench-");
  const auto& acc = tmp.account;
  {
    ov::Db db(tmp.db_path.string());
    ov::MailStore store(db, nullptr);
    struct Case {
      std::string name, raw;
    };
    std::string k = std::to_string(levels);
    std::vector<Case> cases = {
        {k + " nested <div>", html_mail("div", nested("<div>", levels, "dipteki metin"))},
        {k + " nested <b><i>", html_mail("bi", nested("<b><i>", levels / 2, "dipteki metin"))},
        {k + " nested <table><tr><td>", html_mail("table", nested("<table><tr><td>", levels / 3, "dipteki metin"))},
        {k + " unclosed <p>", html_mail("p", nested("<p>paragraf ", levels, ""))},
        {"newsletter (60 KB of tables)",
         html_mail("news", nested("<table width=600><tr><td bgcolor=#eee><h2>Başlık</h2><p>Merhaba <b>dünya</b>, "
                                  "<a href=\"https://x.example/\">bağlantı</a></p></td></tr></table>",
                                  400, ""))},
    };
    for (auto& c : cases) {
      auto st = store.deliver("bench@orvane.test", c.raw);
      std::fflush(stdout);
      pid_t pid = fork();
      if (pid != 0) {
        waitpid(pid, nullptr, 0);
        continue;
      }
      ov::Db child_db(tmp.db_path.string());
      std::vector<double> ms;
      long peak_kb = 0;
      size_t answer = 0;
      bool has_text = false;
      for (int r = 0; r < rounds; ++r) {
        long before = status_kb("VmRSS:");
        reset_peak();
        auto t = Clock::now();
        std::string body = child_db.read([&](ov::Conn& conn) {
          auto f = ov::find_folder(conn, acc.id, "inbox");
          return ov::message_detail(conn, *f, st.uid)->dump();
        });
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        peak_kb = std::max(peak_kb, status_kb("VmHWM:") - before);
        answer = body.size();
        has_text = body.find("dipteki metin") != std::string::npos || body.find("paragraf") != std::string::npos ||
                   body.find("Merhaba") != std::string::npos;
      }
      std::sort(ms.begin(), ms.end());
      std::printf("detail read, %s (%zu KB mail): median %.1f ms, worst %.1f ms, peak +%.1f MB, answer %zu KB%s\n",
                  c.name.c_str(), c.raw.size() >> 10, ms[ms.size() / 2], ms.back(), peak_kb / 1024.0, answer >> 10,
                  has_text ? "" : ", TEXT MISSING");
      std::fflush(stdout);
      _exit(0);
    }
  }
  return 0;
}
