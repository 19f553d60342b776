/*
 * Generates a large mailbox of Turkish sample mail and stores it in one existing account. A single
 * Rng, started from the caller's seed, is passed by reference through each step, so every draw
 * depends on all the draws before it, and adding, removing or moving one changes the rest of the
 * mailbox. For each index a date and flags are chosen, the raw message text is built, and the
 * result goes through store_message, all inside one write transaction.
 */
#include "demo/fill.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "auth/accounts.h"
#include "mail/mime.h"
#include "mail/store.h"
#include "util/clock.h"
#include "util/errors.h"
#include "util/text.h"

namespace ov {

namespace {

// SplitMix64 generator: a counter moves by a fixed odd step and the two multiply-and-shift rounds
// mix it into the output. The whole state is s, so equal seeds give equal sequences and any seed
// works, including 0.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n must not be 0, since the remainder would then divide by zero.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// The draws from these four tables use literal bounds (16 names, 6 domains, 12 topics, 16 words).
// Change the bound together with the table: one too large reads past the end, one too small leaves
// entries unused.
const char* kNames[] = {"Ayşe Yılmaz", "Mehmet Demir", "Zeynep Kaya", "Burak Şahin", "Elif Çelik", "Can Öztürk",
                        "Selin Aydın", "Emre Koç", "Gökhan Arslan", "İpek Güneş", "Oğuz Ersoy", "Deniz Tan",
                        "Hakan Uçar", "Merve Doğan", "Serkan Işık", "Ülkü Bozkurt"};
// The .example ending is reserved, so none of these senders can belong to a real domain.
const char* kDomains[] = {"kuzeylojistik.example", "atlasyazilim.example", "kayamimarlik.example", "yesilvadi.example",
                          "ozturkhukuk.example", "posta.example"};
const char* kTopics[] = {"Haftalık sevkiyat raporu", "Bütçe revizyonu", "Şantiye toplantısı", "Sözleşme taslağı",
                         "Proje takvimi", "Müşteri geri bildirimi", "Fatura onayı", "Yıllık izin planı",
                         "Sunucu bakımı", "Teklif dosyası", "Eğitim programı", "Ofis taşınması"};
const char* kWords[] = {"sevkiyat", "bütçe", "şantiye", "plan", "teslim", "ödeme", "toplantı", "rapor", "müşteri",
                        "tasarım", "onay", "güncelleme", "çizelge", "maliyet", "kalite", "ekip"};

std::string paragraph(Rng& r, int words) {
  std::string p;
  for (int i = 0; i < words; ++i) p += std::string(i ? " " : "") + kWords[r.below(16)];
  return p + ".";
}

// kind picks the shape of the message: 0-14 newsletter, 15-29 notification, 30-89 plain text with
// an HTML alternative, 90-99 PDF attachment. The sender, thread, subject and text are drawn before
// the branches, even for kinds that leave them out.
std::string make_message(Rng& r, int64_t i, const std::string& to, int64_t date_ms) {
  size_t kind = r.below(100);
  std::string name = kNames[r.below(16)], dom = kDomains[r.below(6)];
  std::string local = lower_ascii(std::to_string(r.below(1000)));
  std::string from = encode_header_text(name) + " <k" + local + "@" + dom + ">";
  // The pool of threads grows with i, which gives about four messages per number. For i = 10 the
  // bound is 10 / 4 + 1 = 3, so the thread is 0, 1 or 2; the + 1 keeps the bound above 0 for the
  // first messages.
  std::string thread = std::to_string(r.below(static_cast<size_t>(i / 4 + 1)));
  std::string subject = kTopics[r.below(12)] + std::string(" #") + thread;
  std::string id = "<fill-" + std::to_string(i) + "@" + dom + ">";
  // Headers shared by all kinds. Each branch puts From and Subject in front and appends
  // Content-Type with the blank line that ends the header block, so h must end in exactly one
  // CRLF.
  std::string h = "To: " + to + "\r\nDate: " + rfc5322_date(date_ms, kTurkeyOffsetMinutes) + "\r\nMessage-ID: " + id + "\r\nMIME-Version: 1.0\r\n";
  std::string text = "Merhaba,\r\n\r\n" + paragraph(r, 40) + "\r\n\r\n" + paragraph(r, 25) + "\r\n\r\nSelamlar,\r\n" + name + "\r\n";
  if (kind < 15) {  // newsletter with remote images
    h = "From: " + encode_header_text("Haftalık Bülten") + " <bulten@haber" + std::to_string(r.below(5)) +
        ".example>\r\nSubject: " + encode_header_text("Bu haftanın öne çıkanları " + std::to_string(i)) + "\r\n" +
        "List-Unsubscribe: <https://haber.example/cik?u=" + std::to_string(i) + ">\r\nList-Id: <bulten.haber.example>\r\n" + h;
    return h + "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><h1>Öne çıkanlar</h1><p>" + paragraph(r, 60) +
           "</p><img src=\"https://img.haber.example/kapak" + std::to_string(i % 50) + ".jpg\" width=\"600\">" +
           "<img src=\"https://t.haber.example/p.gif?u=" + std::to_string(i) + "\" width=\"1\" height=\"1\"></body></html>\r\n";
  }
  if (kind < 30) {  // notification
    h = "From: " + encode_header_text("Atlas Portal") + " <no-reply@portal.atlasyazilim.example>\r\nSubject: " +
        encode_header_text("Yeni görev atandı: " + std::string(kTopics[r.below(12)])) + "\r\n" + h;
    return h + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + paragraph(r, 20) + "\r\n";
  }
  h = "From: " + from + "\r\nSubject: " + encode_header_text((kind % 3 == 0 ? "YNT: " : "") + subject) + "\r\n" + h;
  // Every third kind is a reply. Its parent id combines thread and domain and matches no generated
  // Message-ID, so replies are linked by naming the same parent, not by pointing at a stored
  // message.
  if (kind % 3 == 0) {
    std::string parent = "<fill-thread-" + thread + "@" + dom + ">";
    h += "In-Reply-To: " + parent + "\r\nReferences: " + parent + "\r\n";
  }
  if (kind >= 90) {  // with a PDF attachment
    // Just a PDF header, a comment line and the end marker; there are no pages to render.
    std::string pdf = "%PDF-1.4\n% " + paragraph(r, 30) + "\n%%EOF\n";
    return h + "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n--M\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           text + "\r\n--M\r\nContent-Type: application/pdf; name=\"rapor.pdf\"\r\nContent-Disposition: attachment; "
           "filename=\"rapor.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64_encode(pdf) + "\r\n--M--\r\n";
  }
  return h + "Content-Type: multipart/alternative; boundary=\"A\"\r\n\r\n--A\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
         text + "\r\n--A\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Merhaba,</p><p>" + paragraph(r, 40) + "</p><p>" +
         paragraph(r, 25) + "</p><p>Selamlar,<br>" + name + "</p>\r\n--A--\r\n";
}

}  // namespace

FillResult fill_mailbox(Db& db, const std::string& address, int64_t count, const std::string& folder, uint64_t seed) {
  auto t0 = std::chrono::steady_clock::now();
  Rng r{seed};
  int64_t now = server_clock().now_ms();
  // Two years of 365 days, in milliseconds.
  constexpr int64_t span = 730LL * 24 * 3600 * 1000;
  FillResult out;
  db.write([&](Conn& c) {
    auto acc = account_by_email(c, lower_ascii(trim(address)));
    if (!acc) throw api_error(404, "no_account");
    out.account_id = acc->id;
    // Messages are spread evenly over span, plus up to an hour of jitter. With count = 730 each
    // step is one day. Multiplying before dividing keeps the fraction, and the product fits in
    // int64_t up to roughly 146 million messages.
    for (int64_t i = 0; i < count; ++i) {
      // Oldest first, so that uids grow with the date as they do for delivered mail.
      int64_t date = now - span + span * i / std::max<int64_t>(count, 1) + static_cast<int64_t>(r.below(3600000));
      StoreOptions opt;
      opt.folder = folder;
      // All but the newest 300 are read nine times in ten, the newest 300 only one time in three.
      // With count = 1000 the change comes at i = 700; with 300 or fewer, every message counts as
      // new.
      opt.seen = i < count - 300 ? r.below(10) != 0 : r.below(3) == 0;
      opt.flagged = r.below(40) == 0;
      opt.received_ms = date;
      auto st = store_message(c, acc->id, make_message(r, i, acc->email, date), opt);
      // Keeps the folder reported by the last store; it stays empty when count is 0.
      out.folder = st.folder;
    }
  });
  out.count = count;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return out;
}

}  // namespace ov
