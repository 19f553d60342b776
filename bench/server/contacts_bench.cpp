// orvane-contacts-bench: the address book at 10 000 contacts, in process on a store in a
// temporary folder, through the same functions the routes call.
//   import: a 10 000-card vCard file (the reader keeps its first 5000, as the service does)
//           and a second one that brings the book to 10 000; seconds each and peak RSS
//   pages:  the first page, a deep page and a filtered page of 200 (p50/p99 of -n reads)
//   search: a name, an address part and a Turkish-folded query (p50/p99)
//   export: the whole book as vCard and as Google CSV
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "contacts/address_book.h"
#include "storage/db.h"
#include "util/text.h"

#include "temp_store.h"

using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

long peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

std::string vcard_file(int from, int count) {
  static const char* first[] = {"Ayşe", "Mehmet", "Zeynep", "Burak", "Çağla", "Emre", "Şule", "Gökhan", "İpek", "Ömer"};
  static const char* last[] = {"Yılmaz", "Demir", "Şahin", "Koç", "Öztürk", "Aydın", "Arslan", "Kaya", "Çelik", "Ünal"};
  std::string out;
  for (int i = from; i < from + count; ++i) {
    std::string f = first[i % 10], l = last[(i / 10) % 10], n = std::to_string(i);
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + l + ";" + f + ";;;\r\nFN:" + f + " " + l + " " + n + "\r\nEMAIL;TYPE=work:k" + n +
           "@firma" + std::to_string(i % 50) + ".example\r\nTEL;TYPE=CELL:+90 532 " + n + "\r\nORG:Firma " + std::to_string(i % 50) +
           "\r\nNOTE:Uzun bir not; müşteri görüşmesi, teklif ve sözleşme süreçleri hakkında ayrıntılar burada\r\n  tutulur.\r\nEND:VCARD\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 2 && std::string(argv[1]) == "-n" ? std::stoi(argv[2]) : 200;
  ovb::TempStore store("orvane-contacts-bench-");
  ov::Db db(store.db_path.string());
  const std::string& acc = store.account.id;

  std::string big = vcard_file(0, 10000), rest = vcard_file(10000, 5000);
  std::printf("vCard file: %zu cards, %.1f MB\n", static_cast<size_t>(10000), static_cast<double>(big.size()) / (1 << 20));
  auto t = Clock::now();
  auto r1 = db.write([&](ov::Conn& c) { return ov::import_contacts(c, acc, big, "", false, 0); });
  std::printf("import of the 10 000-card file: %.2f s, %d added, truncated %s, peak RSS %ld MB\n", ms_since(t) / 1000,
              r1["added"].get<int>(), r1["truncated"].get<bool>() ? "yes (first 5000 read)" : "no", peak_rss_mb());
  t = Clock::now();
  auto dry = db.read([&](ov::Conn& c) { return ov::import_contacts(c, acc, rest, "", true, 0); });
  std::printf("dry run of a 5000-card file: %.2f s (%d new)\n", ms_since(t) / 1000, dry["added"].get<int>());
  t = Clock::now();
  auto r2 = db.write([&](ov::Conn& c) { return ov::import_contacts(c, acc, rest, "", false, 0); });
  std::printf("import of a second 5000-card file: %.2f s, book now %lld contacts, peak RSS %ld MB\n", ms_since(t) / 1000,
              static_cast<long long>(db.read([&](ov::Conn& c) { return ov::contact_count(c, acc); })), peak_rss_mb());
  (void)r2;

  auto measure = [&](const char* name, const std::string& q, const std::string& group, int64_t offset) {
    std::vector<double> ms;
    size_t items = 0;
    for (int i = 0; i < n; ++i) {
      auto s = Clock::now();
      auto page = db.read([&](ov::Conn& c) { return ov::list_contacts(c, acc, q, group, offset, 200); });
      ms.push_back(ms_since(s));
      items = page["items"].size();
    }
    std::printf("%s: p50 %.1f ms, p99 %.1f ms (%zu items)\n", name, pct(ms, 0.5), pct(ms, 0.99), items);
  };
  measure("first page of 200", "", "", 0);
  measure("page at offset 9800", "", "", 9800);
  measure("contacts in no group", "", "none", 0);
  measure("search 'yılmaz'", "yılmaz", "", 0);
  measure("search 'firma7.example'", "firma7.example", "", 0);
  measure("search 'CAGLA' (folded)", "CAGLA", "", 0);

  for (auto* style : {"vcard", "google"}) {
    ov::ExportRequest e;
    e.format = std::string(style) == "vcard" ? "vcard" : "csv";
    e.style = style;
    auto s = Clock::now();
    auto out = db.read([&](ov::Conn& c) { return ov::export_contacts(c, acc, e); });
    std::printf("export as %s: %.2f s, %.1f MB, peak RSS %ld MB\n", style, ms_since(s) / 1000,
                static_cast<double>(out["content"].get<std::string>().size()) / (1 << 20), peak_rss_mb());
  }
  return 0;
}
