#include "demo/demo.h"
#include "demo/delivery_demo.h"

#include "demo/calendar_seed.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <algorithm>

#include "auth/accounts.h"
#include "demo/rules_demo.h"
#include "identities/identities.h"
#include "identities/templates.h"
#include "mail/labels.h"
#include "mail/mailbox.h"
#include "contacts/address_book.h"
#include "mail/mime.h"
#include "mail/scheduled.h"
#include "mail/vip.h"
#include "security/domain_lock.h"
#include "mail/store.h"
#include "notes/notes.h"
#include "tasks/tasks.h"
#include "util/clock.h"
#include "util/crypto.h"
#include "util/text.h"

#include <nlohmann/json.hpp>

namespace ov {

// Must stay valid base32, since create_account throws when it cannot decode the secret. These 32
// characters carry 20 bytes, the same size as new_totp_secret_b32 makes.
const char* const kDemoTotpSecret = "KAANDEMOORVANEGIZLIANAHTAR234567";

// Each code needs ten digits once the hyphen is gone, or create_account throws. The same list is
// stored for the two-step account and printed, so what is shown is what works.
const std::vector<std::string>& demo_backup_codes() {
  static const std::vector<std::string> c = {"4821-730196", "5930-284617", "6047-915382", "7158-026493",
                                             "8269-137504", "9370-248615", "1482-359726", "2593-460837",
                                             "3604-571948", "4715-682059"};
  return c;
}

namespace {

constexpr int64_t kDay = 24LL * 3600 * 1000;
constexpr int64_t kHour = 3600LL * 1000;

// splitmix64: the same sequence on every machine.
struct Rng {
  // The whole state of the generator. Two generators with the same value here return the same
  // numbers from then on.
  uint64_t s;
  // Adds a fixed odd constant to the state, then mixes a copy of it. Unsigned overflow wraps by
  // definition, which the arithmetic relies on.
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Both ends are included: range(3, 6) takes the number modulo 4, giving 0 to 3, and adds 3. hi
  // must not be below lo, as hi = lo - 1 would divide by zero.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[next() % v.size()]; }
};

struct Person {
  std::string name, email;
};

// The order matters, because some builders pick by index: drafts greets entry 0 by first name,
// inline_logo uses entry 1, cards entries 5 and 6, and legacy_charset spells out the encoded name
// of entry 8. Append new people at the end.
const std::vector<Person>& colleagues() {
  static const std::vector<Person> p = {
      {"Ayşe Yılmaz", "ayse.yilmaz@kuzeylojistik.example"}, {"Mehmet Demir", "mehmet.demir@atlasyazilim.example"},
      {"Zeynep Kaya", "zeynep@kayamimarlik.example"},       {"Burak Şahin", "burak.sahin@atlasyazilim.example"},
      {"Elif Çelik", "elif.celik@kuzeylojistik.example"},   {"Can Öztürk", "can@ozturkhukuk.example"},
      {"Selin Aydın", "selin.aydin@yesilvadi.example"},     {"Emre Koç", "emre.koc@atlasyazilim.example"},
      {"Gökhan Arslan", "gokhan@arslanmuhendislik.example"}, {"İpek Güneş", "ipek.gunes@kayamimarlik.example"},
  };
  return p;
}

const std::vector<Person>& family() {
  static const std::vector<Person> p = {{"Annem", "fatma.ersoy@posta.example"},
                                        {"Oğuz Ersoy", "oguz.ersoy@posta.example"},
                                        {"Ece Teyze", "ece.tan@posta.example"}};
  return p;
}

// Adds the offset by hand and then uses gmtime_r, so the machine's own time zone plays no part.
// With three hours of offset, 22:30 UTC on 1 March falls on 2 March and gives "2 Mart" and the
// year.
std::string tr_date(int64_t ms) {
  static const char* months[] = {"Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran",
                                 "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"};
  time_t t = static_cast<time_t>(ms / 1000 + kTurkeyOffsetMinutes * 60);
  struct tm tmv;
  gmtime_r(&t, &tmv);
  return std::to_string(tmv.tm_mday) + " " + months[tmv.tm_mon] + " " + std::to_string(tmv.tm_year + 1900);
}

// Writes UTC with the Z suffix, so the calendar data needs no time zone definition of its own.
std::string ics_time(int64_t ms) {
  time_t t = static_cast<time_t>(ms / 1000);
  struct tm tmv;
  gmtime_r(&t, &tmv);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tmv);
  return buf;
}

// Only the name goes through header encoding; the address must stay plain ASCII between the angle
// brackets.
std::string addr(const Person& p) { return encode_header_text(p.name) + " <" + p.email + ">"; }

// MIME limits base64 lines to 76 characters. 100 characters become lines of 76 and 24, each closed
// by CRLF; empty input gives an empty string.
std::string wrap64(const std::string& b64) {
  std::string out;
  for (size_t i = 0; i < b64.size(); i += 76) out += b64.substr(i, 76) + "\r\n";
  return out;
}

// The stream's Length is taken from body.size(), so it stays right for any title. The title stands
// unescaped inside a PDF string in parentheses, so it must not hold a backslash or an unpaired
// parenthesis.
std::string tiny_pdf(const std::string& title) {
  std::string body = "BT /F1 18 Tf 72 720 Td (" + title + ") Tj ET";
  std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
                    "4 0 obj<</Length " + std::to_string(body.size()) + ">>stream\n" + body +
                    "\nendstream endobj\n5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
                    "trailer<</Root 1 0 R>>\n%%EOF\n";
  return pdf;
}

// A 2x2 PNG and a 1x1 GIF, enough for previews.
const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";
const char* kGif = "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";

// One composed message with the state it should have in the mailbox. when is the time in the Date
// header; seed_demo derives the arrival time from it.
struct Msg {
  std::string folder = "inbox";
  std::string raw;
  bool seen = true, flagged = false, answered = false, draft = false;
  int64_t when = 0;
};

class Builder {
 public:
  Builder(const Person& me, uint64_t seed, int64_t anchor) : me_(me), rng_{seed}, anchor_(anchor) {}

  // Call once per Builder, because the messages are moved out at the end. The unread pass has to
  // follow the other steps, as it overrides the seen flag they set; answered messages stay read,
  // since one cannot reply to unread mail.
  std::vector<Msg> build(const std::vector<Person>& peers_from_demo) {
    work_threads();
    demo_threads(peers_from_demo);
    newsletters();
    notifications();
    invoices();
    family_mail();
    invitations();
    cards();
    campaigns();
    inline_logo();
    legacy_charset();
    junk_and_trash();
    drafts();
    short_notes();
    // Recent mail stays unread.
    for (auto& m : out_)
      if (m.folder == "inbox" && m.when > anchor_ - 3 * kDay && !m.answered) m.seen = false;
    return std::move(out_);
  }

 private:
  // The local part of the owner's address is in the id, so two demo mailboxes do not produce the
  // same id even if they draw the same number.
  std::string msgid() { return "<" + std::to_string(rng_.next() % 100000000000ULL) + "." + local() + "@demo.orvane.test>"; }
  std::string local() { return me_.email.substr(0, me_.email.find('@')); }
  // Counts from the anchor's midnight in UTC and draws the minute: at(1, 18) lies between 18:00
  // and 18:59 UTC on the day before the anchor. Each call uses up one random number.
  int64_t at(int days_ago, int hour) { return anchor_ - days_ago * kDay + hour * kHour + rng_.range(0, 59) * 60000; }

  // Ends after the last header line without the blank line that starts a body, so a part helper or
  // a Content-Type line must follow. extra has to consist of whole lines ending in CRLF.
  std::string head(const std::string& from, const std::string& to, const std::string& subject, int64_t when,
                   const std::string& id, const std::string& extra = "") {
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + encode_header_text(subject) + "\r\nDate: " +
           rfc5322_date(when, kTurkeyOffsetMinutes) + "\r\nMessage-ID: " + id + "\r\nMIME-Version: 1.0\r\n" + extra;
  }
  // Brings its own part headers and the blank line, so the result fits straight after head as a
  // simple message or after a boundary line as one part.
  static std::string text_part(const std::string& body) {
    return "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
  }
  // The plain text comes before the HTML because multipart/alternative lists its versions from
  // simplest to preferred, and readers show the last one they can handle.
  static std::string alt(const std::string& text, const std::string& html, const std::string& b) {
    return "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" + text_part(text) +
           "--" + b + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + html +
           "\r\n--" + b + "--\r\n";
  }
  // b64 must already be base64. wrap64 ends its output with CRLF, so the caller can put the next
  // boundary directly behind it.
  static std::string attach(const std::string& type, const std::string& name, const std::string& b64) {
    return "Content-Type: " + type + "; name=\"" + name + "\"\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + wrap64(b64);
  }
  // The four flags are positional, in the order seen, flagged, answered, draft; a swapped pair
  // would still compile. Mail counts as read unless the caller says otherwise.
  void push(std::string folder, std::string raw, int64_t when, bool seen = true, bool flagged = false,
            bool answered = false, bool draft = false) {
    out_.push_back(Msg{std::move(folder), std::move(raw), seen, flagged, answered, draft, when});
  }

  void work_threads() {
    static const std::vector<std::string> topics = {
        "Proje Atlas: haftalık durum", "Teklif revizyonu", "Bütçe onayı", "Sözleşme taslağı",
        "Depo taşıma planı", "Yeni web sitesi tasarımı", "Müşteri ziyareti hazırlığı", "Eğitim programı",
        "Sunucu bakımı duyurusu", "Çeyrek raporu", "İşe alım görüşmeleri", "Ofis yenileme"};
    static const std::vector<std::string> openers = {
        "Merhaba,\n\nEkteki son durumu inceleyebilir misin? Perşembeye kadar geri dönüş alabilirsek çok iyi olur.",
        "Selam,\n\nDünkü toplantıda konuştuğumuz maddeleri aşağıya yazdım. Eksik kalan varsa ekleyelim.",
        "Merhaba,\n\nMüşteriden gelen son yorumlara göre planı biraz güncelledim. Sence uygun mu?",
        "Günaydın,\n\nBu konuyu hafta içinde netleştirmemiz gerekiyor; takvimde uygun bir saat var mı?"};
    static const std::vector<std::string> replies = {
        "Teşekkürler, inceledim. Birkaç küçük düzeltme dışında bence hazır.",
        "Olur, yarın öğleden sonra konuşalım. Saat 14:00 uygun mu?",
        "Ekledim, son hali paylaşılan klasörde. Bir bakarsan sevinirim.",
        "Anlaştık. Ben finans ekibine de haber veriyorum.",
        "Bence ikinci seçenek daha mantıklı; maliyeti de daha düşük.",
        "Tamamdır, gerekli onayları aldım. Devam edebiliriz."};
    for (size_t t = 0; t < topics.size(); ++t) {
      const Person& peer = colleagues()[(t * 3 + rng_.range(0, 2)) % colleagues().size()];
      int days = static_cast<int>(170 - t * 14) - rng_.range(0, 6);
      if (days < 4) days = 4 + static_cast<int>(t % 3);
      int n = rng_.range(3, 6);
      std::string root = msgid(), refs, last;
      std::string folder = topics[t].rfind("Proje Atlas", 0) == 0 ? "Projeler.Atlas" : "inbox";
      for (int k = 0; k < n; ++k) {
        bool mine = k % 2 == 1;
        std::string id = k == 0 ? root : msgid();
        int64_t when = at(days - k, 9 + rng_.range(0, 8));
        // Replies carry the prefix this program's own replies get, so that answering or
        // forwarding a demo conversation reads the same as one written here.
        std::string subject = (k == 0 ? "" : "Re: ") + topics[t];
        std::string extra;
        if (k > 0) extra = "In-Reply-To: " + last + "\r\nReferences: " + refs + "\r\n";
        if (!mine && rng_.range(0, 3) == 0) extra += "Cc: " + addr(rng_.pick(colleagues())) + "\r\n";
        std::string body = (k == 0 ? openers[t % openers.size()] : rng_.pick(replies)) + "\n\n" +
                           (mine ? me_.name : peer.name) + "\n";
        std::string h = mine ? head(addr(me_), addr(peer), subject, when, id, extra)
                             : head(addr(peer), addr(me_), subject, when, id, extra);
        std::string raw;
        if (!mine && k == 0 && t % 4 == 0) {
          raw = h + "Content-Type: multipart/mixed; boundary=\"mx" + std::to_string(t) + "\"\r\n\r\n--mx" +
                std::to_string(t) + "\r\n" + text_part(body) + "--mx" + std::to_string(t) + "\r\n" +
                attach("application/pdf", "durum-raporu-" + std::to_string(t + 1) + ".pdf",
                       base64_encode(tiny_pdf(topics[t]))) +
                "--mx" + std::to_string(t) + "--\r\n";
        } else {
          raw = h + text_part(body);
        }
        bool answered = !mine && k + 1 < n;
        push(mine ? "sent" : folder, raw, when, true, !mine && k == 0 && t % 5 == 0, answered);
        refs += (refs.empty() ? "" : " ") + id;
        last = id;
      }
    }
  }

  void demo_threads(const std::vector<Person>& peers) {
    // Conversations with the other demo accounts; the same messages are in both mailboxes,
    // so only the copies of this side are made here.
    for (size_t p = 0; p < peers.size(); ++p) {
      const Person& peer = peers[p];
      bool me_first = me_.email < peer.email;
      std::string subject = "Hafta sonu planı";
      std::string root = "<plan." + std::to_string(p) + "." +
                         (me_first ? local() + "." + peer.email.substr(0, peer.email.find('@'))
                                   : peer.email.substr(0, peer.email.find('@')) + "." + local()) +
                         "@demo.orvane.test>";
      std::string second = root.substr(0, root.size() - 1 - 17) + ".yanit@demo.orvane.test>";
      int64_t t1 = anchor_ - 2 * kDay + 10 * kHour, t2 = t1 + 2 * kHour;
      std::string first_from = me_first ? addr(me_) : addr(peer), first_to = me_first ? addr(peer) : addr(me_);
      push(me_first ? "sent" : "inbox",
           head(first_from, first_to, subject, t1, root) +
               text_part("Cumartesi Belgrad Ormanı'nda yürüyüşe ne dersin? Sabah 9'da girişte buluşabiliriz."),
           t1, true, false, !me_first);
      push(me_first ? "inbox" : "sent",
           head(first_to, first_from, "Re: " + subject, t2, second,
                "In-Reply-To: " + root + "\r\nReferences: " + root + "\r\n") +
               text_part("Harika fikir! Ben de termosla çay getiririm. Hava yağmurlu olursa pazara alalım."),
           t2, !me_first ? true : false);
    }
  }

  // Covers 26 weeks. The first list appears weekly and the second in even weeks only, so 26 + 13 =
  // 39 messages come out.
  void newsletters() {
    static const std::vector<std::pair<Person, std::string>> lists = {
        {{"Teknoloji Gündemi", "bulten@teknolojigundemi.example"}, "Haftalık Teknoloji Bülteni"},
        {{"Kitap Kulübü", "haber@kitapkulubu.example"}, "Bu ayın kitap seçkisi"}};
    for (int w = 0; w < 26; ++w) {
      for (size_t l = 0; l < lists.size(); ++l) {
        if (l == 1 && w % 2 != 0) continue;
        auto& [from, title] = lists[l];
        // The list index shifts the second newsletter by a day, so in a week that has both they do
        // not share a date.
        int64_t when = at(w * 7 + 1 + static_cast<int>(l), 8);
        std::string subject = title + " – " + tr_date(when);
        std::string text = title + "\n\nBu hafta öne çıkanlar:\n- Yapay zekâ destekli ofis araçları\n"
                           "- Yerli girişimlerden yeni yatırım haberleri\n- Haftanın ipucu: klavye kısayolları\n\n"
                           "Abonelikten çıkmak için: https://" + from.email.substr(from.email.find('@') + 1) + "/cik";
        std::string html =
            "<!DOCTYPE html><html><head><style>body{font-family:Arial,sans-serif}h1{color:#007BDC}</style></head>"
            "<body><h1>" + title + "</h1><p>Bu hafta öne çıkanlar:</p><ul><li>Yapay zekâ destekli ofis araçları</li>"
            "<li>Yerli girişimlerden yeni yatırım haberleri</li><li>Haftanın ipucu: klavye kısayolları</li></ul>"
            "<p><a href=\"https://" + from.email.substr(from.email.find('@') + 1) + "/arsiv\">Web'de oku</a> · "
            "<a href=\"https://" + from.email.substr(from.email.find('@') + 1) + "/cik\">Abonelikten çık</a></p></body></html>";
        std::string dom = from.email.substr(from.email.find('@') + 1);
        // These headers mark the message as list mail. The host names are taken from the sender's
        // address, so a changed sender keeps its links and headers consistent.
        std::string extra = "List-Id: " + title + " <liste." + dom + ">\r\nList-Unsubscribe: <https://" + dom +
                            "/cik?u=" + local() + ">\r\nPrecedence: bulk\r\n";
        push("inbox", head(addr(from), addr(me_), subject, when, msgid(), extra) + alt(text, html, "nl" + std::to_string(w)), when);
      }
    }
  }

  // Takes the three senders in turn, with a random subject from the sender's own list. One message
  // falls in each four-day slot, so 40 of them reach back at most 156 + 3 = 159 days.
  void notifications() {
    static const std::vector<std::pair<Person, std::vector<std::string>>> senders = {
        {{"Hızlı Kargo", "noreply@hizlikargo.example"}, {"Kargonuz yola çıktı", "Kargonuz teslim edildi", "Kargonuz dağıtıma çıktı"}},
        {{"Anadolu Bankası", "bildirim@anadolubank.example"}, {"Hesap ekstreniz hazır", "Kartınızla alışveriş yapıldı", "Otomatik ödeme talimatınız gerçekleşti"}},
        {{"Şehir Elektrik", "no-reply@sehirelektrik.example"}, {"Planlı kesinti bilgilendirmesi", "Sayaç okuma sonucu"}}};
    for (int i = 0; i < 40; ++i) {
      auto& [from, subjects] = senders[static_cast<size_t>(i) % senders.size()];
      const std::string& subject = rng_.pick(subjects);
      int64_t when = at(i * 4 + rng_.range(0, 3), 7 + rng_.range(0, 12));
      std::string text = "Sayın " + me_.name + ",\n\n" + subject + ". Ayrıntılar için uygulamamızı ya da web sitemizi ziyaret edebilirsiniz.\n\n"
                         "Bu e-posta otomatik olarak gönderilmiştir, lütfen yanıtlamayınız.";
      push("inbox", head(addr(from), addr(me_), subject, when, msgid(), "Auto-Submitted: auto-generated\r\n") + text_part(text), when);
    }
  }

  void invoices() {
    Person from{"Bulut Telekom", "fatura@bulutelekom.example"};
    for (int m = 0; m < 6; ++m) {
      int64_t when = at(m * 30 + 5, 10);
      // Cuts the day off the date: in "5 Mart 2026" the first space is at 1, so the text from 2 on
      // is "Mart 2026".
      std::string subject = tr_date(when).substr(tr_date(when).find(' ') + 1) + " dönemi faturanız";
      std::string text = "Sayın " + me_.name + ",\n\nBu döneme ait faturanız ektedir. Son ödeme tarihi: " +
                         tr_date(when + 15 * kDay) + ".\nTutar: " + std::to_string(289 + m * 7) + ",90 TL";
      std::string b = "inv" + std::to_string(m);
      // File numbers are 202600 + m + 1, so 202601 to 202606. Amounts rise by 7 from 289,90 to
      // 324,90.
      std::string raw = head(addr(from), addr(me_), subject, when, msgid()) +
                        "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" + text_part(text) +
                        "--" + b + "\r\n" + attach("application/pdf", "fatura-" + std::to_string(2026 * 100 + m + 1) + ".pdf",
                                                    base64_encode(tiny_pdf("Fatura " + subject))) +
                        "--" + b + "--\r\n";
      // m = 0 is the most recent invoice, five days before the anchor, and the only one flagged.
      push("Faturalar", raw, when, true, m == 0);
    }
  }

  // Three senders and four subjects are taken in turn, so a pair repeats only after twelve
  // messages and all eight here differ. Each carries two small images of different types.
  void family_mail() {
    static const std::vector<std::string> subjects = {"Tatil fotoğrafları", "Bayram ziyareti", "Doğum günü sürprizi",
                                                      "Yeni evin fotoğrafları"};
    for (int i = 0; i < 8; ++i) {
      const Person& p = family()[static_cast<size_t>(i) % family().size()];
      int64_t when = at(i * 20 + 3, 19);
      std::string subject = subjects[static_cast<size_t>(i) % subjects.size()];
      std::string b = "fam" + std::to_string(i);
      std::string raw = head(addr(p), addr(me_), subject, when, msgid()) + "Content-Type: multipart/mixed; boundary=\"" + b +
                        "\"\r\n\r\n--" + b + "\r\n" +
                        text_part("Canım,\n\nFotoğrafları ekledim, çok güzel çıkmışlar. Hepinizi öpüyorum!") + "--" + b +
                        "\r\n" + attach("image/png", "foto-" + std::to_string(i + 1) + ".png", kPng) + "--" + b + "\r\n" +
                        attach("image/gif", "kisa-video-kapagi.gif", kGif) + "--" + b + "--\r\n";
      push("Aile", raw, when, true, false);
    }
  }

  void invitations() {
    for (int i = 0; i < 3; ++i) {
      const Person& org = colleagues()[static_cast<size_t>(i + 1)];
      // For i = 0 the invitation is dated ten days before the anchor in the hour from 11:00, the
      // event begins seven days and three hours later, and it lasts one hour.
      int64_t sent = at(10 + i * 25, 11);
      int64_t start = sent + (7 + i) * kDay + 3 * kHour;
      std::string title = i == 0 ? "Çeyrek değerlendirme toplantısı" : i == 1 ? "Proje Atlas başlangıç toplantısı" : "Ekip kahvaltısı";
      // The owner's local part keeps the event ids of different mailboxes apart, as each gets its
      // own copy of these invitations.
      std::string uid = "davet-" + std::to_string(i) + "-" + local() + "@demo.orvane.test";
      std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvane//Demo//TR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:" + uid +
                        "\r\nDTSTAMP:" + ics_time(sent) + "\r\nDTSTART:" + ics_time(start) + "\r\nDTEND:" + ics_time(start + kHour) +
                        "\r\nSUMMARY:" + title + "\r\nLOCATION:Toplantı Odası 3\r\nORGANIZER;CN=" + org.name + ":mailto:" + org.email +
                        "\r\nATTENDEE;CN=" + me_.name + ";PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:" + me_.email +
                        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
      std::string b = "inv-ics" + std::to_string(i);
      // METHOD:REQUEST stands in the calendar data and again as a parameter of the part's
      // Content-Type; the two have to agree for a mail program to treat the part as an invitation.
      std::string raw = head(addr(org), addr(me_), "Davet: " + title, sent, msgid()) +
                        "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" +
                        alt("Sizi " + title + " etkinliğine davet ediyorum.", "<p>Sizi <b>" + title + "</b> etkinliğine davet ediyorum.</p>", b + "a") +
                        "--" + b + "\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST; name=\"davet.ics\"\r\n"
                        "Content-Disposition: attachment; filename=\"davet.ics\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                        wrap64(base64_encode(ics)) + "--" + b + "--\r\n";
      // Uses the same three-day limit as the unread pass in build. The newest invitation is ten
      // days old, so all three come out read.
      push("inbox", raw, sent, sent < anchor_ - 3 * kDay, false);
    }
  }

  void cards() {
    for (int i = 0; i < 2; ++i) {
      const Person& p = colleagues()[static_cast<size_t>(5 + i)];
      int64_t when = at(40 + i * 50, 15);
      // FN holds the name as displayed, while N wants the family name first. The name is split at
      // its first space, so each person used here needs a name of at least two words.
      std::string vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + p.name + "\r\nN:" + p.name.substr(p.name.find(' ') + 1) + ";" +
                        p.name.substr(0, p.name.find(' ')) + ";;;\r\nEMAIL;TYPE=work:" + p.email +
                        "\r\nTEL;TYPE=cell:+90 532 " + std::to_string(100 + i) + " 45 67\r\nORG:" +
                        p.email.substr(p.email.find('@') + 1) + "\r\nEND:VCARD\r\n";
      std::string b = "vc" + std::to_string(i);
      std::string raw = head(addr(p), addr(me_), "Yeni iletişim bilgilerim", when, msgid()) +
                        "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" +
                        text_part("Merhaba,\n\nNumaram değişti; güncel bilgilerim ekteki kartvizitte.") + "--" + b + "\r\n" +
                        attach("text/vcard", p.name.substr(0, p.name.find(' ')) + ".vcf", base64_encode(vcf)) + "--" + b + "--\r\n";
      push("inbox", raw, when);
    }
  }

  // Discounts run from 20 to 45 percent in steps of 5. The HTML points to a banner and a 1x1 image
  // on web hosts, the second with the owner's local part in its URL, so the messages show how
  // remote content is handled.
  void campaigns() {
    Person shop{"Moda Pazarı", "kampanya@modapazari.example"};
    for (int i = 0; i < 6; ++i) {
      int64_t when = at(i * 28 + 2, 12);
      std::string subject = "Bahar kampanyası: %" + std::to_string(20 + i * 5) + " indirim";
      std::string html = "<html><body><p><img src=\"https://img.modapazari.example/banner-" + std::to_string(i) +
                         ".jpg\" width=\"600\" alt=\"Kampanya\"></p><h2>" + subject + "</h2>"
                         "<p>Seçili ürünlerde geçerli. <a href=\"https://modapazari.example/kampanya\">Hemen alışverişe başla</a></p>"
                         "<img src=\"https://t.modapazari.example/open.gif?u=" + local() + "\" width=\"1\" height=\"1\"></body></html>";
      std::string extra = "List-Unsubscribe: <mailto:cik@modapazari.example>\r\nPrecedence: bulk\r\n";
      push("inbox", head(addr(shop), addr(me_), subject, when, msgid(), extra) + alt(subject + "\n\nSeçili ürünlerde geçerli.", html, "cp" + std::to_string(i)), when);
    }
  }

  // The HTML refers to the picture as "cid:logo@atlas" and the image part has the Content-ID
  // "<logo@atlas>". The two must match apart from the angle brackets, and multipart/related ties
  // them together.
  void inline_logo() {
    const Person& p = colleagues()[1];
    int64_t when = at(6, 16);
    std::string raw = head(addr(p), addr(me_), "Yeni imza ve logo", when, msgid()) +
                      "Content-Type: multipart/related; boundary=\"rel1\"\r\n\r\n--rel1\r\n" +
                      alt("Yeni kurumsal imzamız aşağıda.", "<p>Yeni kurumsal imzamız aşağıda.</p><p><img src=\"cid:logo@atlas\" alt=\"Atlas\"></p>", "rel1a") +
                      "--rel1\r\nContent-Type: image/png\r\nContent-ID: <logo@atlas>\r\nContent-Disposition: inline\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n" + wrap64(kPng) + "--rel1--\r\n";
    push("inbox", raw, when);
  }

  // Writes its headers by hand because head would encode the subject itself and text_part declares
  // UTF-8, which would contradict the bytes used here.
  void legacy_charset() {
    // An older mail program: ISO-8859-9 text and a Q-encoded subject.
    const Person& p = colleagues()[8];
    int64_t when = at(95, 14);
    std::string raw = "From: =?iso-8859-9?Q?G=F6khan_Arslan?= <" + p.email + ">\r\nTo: " + addr(me_) +
                      "\r\nSubject: =?iso-8859-9?Q?=DEantiye_ziyareti_hakk=FDnda?=\r\nDate: " + rfc5322_date(when, kTurkeyOffsetMinutes) +
                      "\r\nMessage-ID: " + msgid() + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-9\r\n"
                      "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // Each escape is one ISO-8859-9 byte, such as FC for ü. The literal is split after FE because
    // a hex escape swallows all hex digits that follow, and the next letter, a, would be one.
    raw += "Merhaba,\r\n\r\nPazartesi \xFE" "antiyeye gelebilir misiniz? G\xFC" "venlik ekipman\xFD" "n\xFD" " unutmay\xFD" "n.\r\n";
    push("inbox", raw, when);
  }

  void junk_and_trash() {
    static const std::vector<std::string> spam = {"Tebrikler! Ödül kazandınız", "Hesabınız askıya alındı, hemen doğrulayın",
                                                  "Evden çalışarak günde 5000 TL", "Son şans: ücretsiz tatil"};
    for (int i = 0; i < 8; ++i) {
      Person from{"Ödül Merkezi", "kazandiniz" + std::to_string(i) + "@odul-merkezi.example"};
      int64_t when = at(i * 9 + 1, 3);
      std::string s = spam[static_cast<size_t>(i) % spam.size()];
      // Stored unread on purpose of the last argument; build's unread pass touches only inbox, so
      // it changes neither junk nor trash.
      push("junk", head(addr(from), addr(me_), s, when, msgid()) + text_part(s + "! Hemen tıklayın: http://odul-merkezi.example/x"), when, false);
    }
    for (int i = 0; i < 6; ++i) {
      const Person& p = rng_.pick(colleagues());
      int64_t when = at(20 + i * 11, 13);
      push("trash", head(addr(p), addr(me_), "Eski toplantı notu " + std::to_string(i + 1), when, msgid()) +
                        text_part("Bu not artık güncel değil."), when);
    }
  }

  void drafts() {
    int64_t when = at(1, 18);
    push("drafts", head(addr(me_), addr(colleagues()[0]), "Toplantı özeti (taslak)", when, msgid()) +
                       text_part("Merhaba Ayşe,\n\nBugünkü toplantının özeti:\n1. "), when, true, false, false, true);
    // An empty recipient leaves the To header blank, giving a draft not yet addressed. It is dated
    // an hour after the other, so the two have a definite order.
    push("drafts", head(addr(me_), "", "İzin talebi", when + kHour, msgid()) +
                       text_part("Merhaba,\n\nÖnümüzdeki ay için izin talebimi iletmek istiyorum."), when + kHour, true, false, false, true);
  }

  // Adds 70 single messages over 175 days. Subjects go round in order, so the sixteenth repeats
  // the first, while body, sender and time are drawn independently; about one in fifteen is
  // flagged.
  void short_notes() {
    // Everyday one-off messages from colleagues over the months.
    static const std::vector<std::string> subjects = {
        "Yarınki toplantı saati", "Öğle yemeği?", "Dosyayı paylaştım", "Kısa bir sorum var", "Rapor taslağı",
        "Ziyaretçi kartı", "Yeni proje fikri", "Tatil dönüşü", "Fatura onayı", "Eğitim kaydı",
        "Teşekkürler!", "Ekran görüntüsü", "Sunum slaytları", "Müşteri geri bildirimi", "Hatırlatma"};
    static const std::vector<std::string> bodies = {
        "Merhaba,\n\nYarınki toplantıyı 10:30'a alabilir miyiz? Sabah başka bir görüşmem çıktı.",
        "Selam, bugün öğle yemeğine çıkalım mı? Köşedeki lokantada mercimek çorbası varmış.",
        "Dosyayı ortak klasöre koydum; düzenleme yetkin var.",
        "Merhaba, geçen haftaki rakamları bir kez daha kontrol edebilir misin? Bir tutarsızlık gördüm.",
        "Taslağa göz attım, genel olarak çok iyi. Sonuç bölümünü biraz kısaltabiliriz.",
        "Cuma günü iki misafirimiz gelecek; resepsiyona isimleri bildirdim.",
        "Aklıma bir fikir geldi, kahve molasında anlatayım mı?"};
    for (int i = 0; i < 70; ++i) {
      const Person& p = colleagues()[static_cast<size_t>(rng_.next() % colleagues().size())];
      int64_t when = at(rng_.range(1, 175), rng_.range(8, 18));
      std::string subject = subjects[static_cast<size_t>(i) % subjects.size()];
      bool flagged = rng_.range(0, 14) == 0;
      push("inbox", head(addr(p), addr(me_), subject, when, msgid()) + text_part(rng_.pick(bodies) + "\n\n" + p.name), when, true, flagged);
    }
  }

  Person me_;
  Rng rng_;
  int64_t anchor_;
  std::vector<Msg> out_;
};

// Organising for the account that shows it: three labels on some inbox mail, a VIP domain,
// and a message snoozed until the morning after next.
void seed_organising(Conn& c, const std::string& account_id, int64_t anchor) {
  nlohmann::json labels = nlohmann::json::array({{{"id", "demoatls"}, {"name", "Atlas projesi"}, {"color", "blue"}},
                                                 {{"id", "demoacil"}, {"name", "Acil"}, {"color", "red"}},
                                                 {{"id", "demoaile"}, {"name", "Aile"}, {"color", "green"}}});
  c.prepare("INSERT OR REPLACE INTO user_prefs(account_id, json) VALUES (?, ?)")
      .args(account_id, nlohmann::json{{"labels", labels}}.dump())
      .run();
  add_vip_entry(c, account_id, "@atlasyazilim.example");
  Folder inbox = require_folder(c, account_id, "inbox");
  struct Hit {
    int64_t uid;
    std::string from;
  };
  std::vector<Hit> hits;
  auto s = c.prepare("SELECT uid, from_addr FROM messages WHERE folder_id = ? ORDER BY date_ms DESC LIMIT 40");
  s.args(inbox.id);
  while (s.step()) hits.push_back({s.i64(0), s.text(1)});
  int urgent = 0;
  for (auto& h : hits) {
    if (h.from.find("@atlasyazilim.example") != std::string::npos) change_labels(c, inbox, {h.uid}, {"demoatls"}, {});
    else if (urgent < 2 && h.from.find(".example") != std::string::npos && ++urgent) change_labels(c, inbox, {h.uid}, {"demoacil"}, {});
  }
  // Only a time still ahead: a demo seeded at a past anchor would see it return at once.
  int64_t until = anchor + 2 * kDay + 6 * 3600000;
  if (hits.size() > 5 && until > server_clock().now_ms() + 60000)
    snooze_message(c, account_id, "inbox", hits[5].uid, until, "", anchor);
}

// Returns midnight UTC in milliseconds, of the day in ORVANE_DEMO_ANCHOR or else of today by the
// server clock. A fixed day keeps the dates from moving between runs.
int64_t anchor_day() {
  // Only the ten-character form such as 2026-03-01 is taken. A shorter spelling like 2026-3-1, or
  // text that strptime cannot read, falls through to the clock.
  if (const char* a = std::getenv("ORVANE_DEMO_ANCHOR"); a && std::strlen(a) == 10) {
    struct tm tmv {};
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone and move
    // the anchor off midnight UTC.
    if (strptime(a, "%Y-%m-%d", &tmv)) return static_cast<int64_t>(timegm(&tmv)) * 1000;
  }
  int64_t now = server_clock().now_ms();
  // Removes the part of the day already gone: two days and five hours after the epoch gives
  // exactly two days.
  return now - now % kDay;
}

// A few address-book contacts and one group, so suggestions have something to show.
void seed_address_book(Conn& c, const std::string& account_id, int64_t when) {
  using json = nlohmann::json;
  // People with more than an address: phones, a postal address, birthdays, notes.
  static const char* kMore[] = {
      R"J({"firstName":"Zeynep","lastName":"Arslan","jobTitle":"Muhasebe Uzmanı","organization":"Kuzey Lojistik",
          "department":"Finans","emails":[{"label":"work","value":"zeynep.arslan@kuzeylojistik.example"}],
          "phones":[{"label":"mobile","value":"+90 532 111 22 33"},{"label":"work","value":"+90 212 444 55 66"}],
          "birthday":"--05-19","notes":"Fatura sorularında ilk aranacak kişi."})J",
      R"J({"firstName":"Can","lastName":"Öztürk","phones":[{"label":"mobile","value":"+90 555 987 65 43"}],
          "addresses":[{"label":"home","street":"Bağdat Cd. 120/4","city":"İstanbul","region":"Kadıköy","postcode":"34728","country":"Türkiye"}],
          "birthday":"1988-11-02"})J",
      R"J({"displayName":"Selin Kaya (Tasarım)","firstName":"Selin","lastName":"Kaya","nickname":"Selo",
          "emails":[{"label":"home","value":"selin.kaya@posta.example"},{"label":"work","value":"selin@tasarimevi.example"}],
          "urls":[{"label":"work","value":"https://tasarimevi.example"}]})J",
  };
  for (auto* text : kMore) add_contact(c, account_id, json::parse(text), "import", when);
  using json = nlohmann::json;
  struct Entry {
    const char *first, *last, *email, *org;
    bool atlas;
  };
  static const Entry entries[] = {
      {"Ayşe", "Yılmaz", "ayse.yilmaz@kuzeylojistik.example", "Kuzey Lojistik", false},
      {"Mehmet", "Demir", "mehmet.demir@atlasyazilim.example", "Atlas Yazılım", true},
      {"Burak", "Şahin", "burak.sahin@atlasyazilim.example", "Atlas Yazılım", true},
      {"Emre", "Koç", "emre.koc@atlasyazilim.example", "Atlas Yazılım", true},
      {"Ekin", "Aksoy", "ekin@orvane.test", "", false},
  };
  std::string group = "g" + sha256_hex(account_id + "\nAtlas Projesi").substr(0, 15);
  c.prepare("INSERT INTO contact_groups(id, account_id, name, created_at, updated_at) VALUES (?,?,?,?,?)")
      .args(group, account_id, "Atlas Projesi", when, when)
      .run();
  for (auto& e : entries) {
    std::string id = "c" + sha256_hex(account_id + "\n" + e.email).substr(0, 15);
    std::string name = std::string(e.first) + " " + e.last;
    json rec = {{"firstName", e.first}, {"lastName", e.last}, {"displayName", name},
                {"emails", {{{"label", "work"}, {"value", e.email}}}}};
    if (*e.org) rec["organization"] = e.org;
    c.prepare("INSERT INTO contacts(id, account_id, display_name, source, json, created_at, updated_at) VALUES (?,?,?,?,?,?,?)")
        .args(id, account_id, name, "import", rec.dump(), when, when)
        .run();
    c.prepare("INSERT INTO contact_emails(contact_id, account_id, address) VALUES (?,?,?)").args(id, account_id, e.email).run();
    if (e.atlas)
      c.prepare("INSERT INTO contact_group_members(group_id, contact_id) VALUES (?,?)").args(group, id).run();
  }
}


// A second identity for the project work, with a builder signature, and two templates.
void seed_identities(Conn& c, const Account& a) {
  IdentityInput work;
  work.name = a.display_name;
  work.organization = "Atlas Yazılım";
  work.reply_to = {"projeler@orvane.test"};
  json builder = {{"v", 2},
                  {"layout", "logo-left"},
                  {"template", "t3"},
                  {"name", a.display_name},
                  {"title", "Proje Yöneticisi"},
                  {"company", "Atlas Yazılım"},
                  {"details", json::array({json{{"kind", "phone"}, {"label", "Tel"}, {"value", "+90 212 555 01 23"}},
                                           json{{"kind", "email"}, {"label", "E-posta"}, {"value", a.email}},
                                           json{{"kind", "web"}, {"label", "Web"}, {"value", "atlasyazilim.example"}}})},
                  {"social", json::array({json{{"net", "linkedin"}, {"url", "denizersoy"}}})},
                  // The "t3" design as the builder applies it: title and company share a line.
                  {"nameStyle", {{"bold", true}, {"size", "l"}, {"color", "#0F172A"}, {"inline", false}, {"align", "left"}}},
                  {"titleStyle", {{"bold", true}, {"size", "m"}, {"color", "#007BDC"}, {"inline", true}, {"align", "left"}}},
                  {"companyStyle", {{"bold", false}, {"size", "m"}, {"color", "#334155"}, {"inline", true}, {"align", "left"}}},
                  {"nameSep", ", "},
                  {"titleSep", ", "},
                  {"iconStyle", "square"},
                  {"grid", {{"cells", {{"31", json::array({"logo"})}, {"32", json::array({"name", "title", "company", "details", "social"})}}},
                            {"style", {{"31", {{"br", {{"w", 2}, {"style", "solid"}, {"color", "accent"}}}, {"pr", 10}}},
                                       {"32", {{"pl", 10}}}}}}}};
  work.signature = json{{"mode", "builder"}, {"builder", builder}};
  identities_answer(c, a);  // the default identity, from the account
  create_identity(c, a, work);
  TemplateInput offer{"Teklif gönderimi", "Teklifimiz: {konu}",
                      "<p>Merhaba {ad},</p><p>Talebiniz doğrultusunda hazırladığımız teklif ektedir. Sorularınız için her "
                      "zaman ulaşabilirsiniz.</p><p>İyi çalışmalar,<br>{adim}</p>",
                      "Merhaba {ad},\n\nTalebiniz doğrultusunda hazırladığımız teklif ektedir. Sorularınız için her zaman "
                      "ulaşabilirsiniz.\n\nİyi çalışmalar,\n{adim}"};
  TemplateInput meeting{"Toplantı onayı", "",
                        "<p>Merhaba {ad},</p><p>Toplantı davetiniz için teşekkürler, belirtilen saatte orada olacağım.</p>"
                        "<p>Görüşmek üzere,<br>{adim}</p>",
                        "Merhaba {ad},\n\nToplantı davetiniz için teşekkürler, belirtilen saatte orada olacağım.\n\n"
                        "Görüşmek üzere,\n{adim}"};
  create_template(c, a.id, offer);
  create_template(c, a.id, meeting);
  // Deniz administers the demo domain: the shared signature is there to try, switched off.
  set_domain_admin(c, domain_of(a.email), a.email, true);
}

std::string demo_day(int64_t anchor, int days) {
  time_t t = static_cast<time_t>((anchor + days * kDay) / 1000);
  struct tm tmv {};
  gmtime_r(&t, &tmv);
  char b[16];
  std::strftime(b, sizeof b, "%Y-%m-%d", &tmv);
  return b;
}

// Tasks due around the demo's day (one made from an inbox message) and a few notes.
void seed_tasks_and_notes(Conn& c, const std::string& account_id, int64_t anchor) {
  using json = nlohmann::json;
  int64_t now = server_clock().now_ms();
  auto task = [&](json body) { return create_task(c, account_id, body, now); };
  task({{"title", "Fatura ödemesini yap"}, {"dueDate", demo_day(anchor, -1)}});
  task({{"title", "Teklif taslağını gözden geçir"}, {"dueDate", demo_day(anchor, 0)}, {"dueTime", "15:00"}, {"starred", true},
        {"notes", "Fiyat tablosunu Mehmet'le birlikte kontrol et."}});
  task({{"title", "Toplantı notlarını ekiple paylaş"}, {"dueDate", demo_day(anchor, 1)}});
  task({{"title", "Yıllık izin planını gönder"}, {"dueDate", demo_day(anchor, 4)}, {"remindAt", anchor + 4 * kDay + 6 * 3600 * 1000}});
  task({{"title", "Kitap siparişi ver"}});
  std::string done = task({{"title", "Sunucu yedeklerini denetle"}});
  change_task(c, account_id, done, {{"done", true}}, now);
  auto m = c.prepare(
      "SELECT f.path, m.uid, m.message_id, m.subject, m.from_name, m.from_addr FROM messages m "
      "JOIN folders f ON f.id = m.folder_id WHERE m.account_id = ? AND f.role = 'inbox' ORDER BY m.date_ms DESC LIMIT 1");
  m.args(account_id);
  if (m.step()) {
    std::string from = m.text(4).empty() ? m.text(5) : m.text(4) + " <" + m.text(5) + ">";
    std::string subject = m.text(3).empty() ? "(konu yok)" : m.text(3);
    task({{"title", utf8_truncate(subject, 300)},
          {"source", {{"folder", m.text(0)}, {"uid", m.i64(1)}, {"messageId", m.text(2)}, {"subject", m.text(3)}, {"from", from}}}});
  }
  add_note(c, account_id, {{"text", "Wi-Fi misafir şifresi: resepsiyonda"}, {"color", "sari"}, {"pinned", true}}, now);
  add_note(c, account_id, {{"text", "Cuma: Atlas sprint değerlendirmesi 14:00"}, {"color", "mavi"}}, now);
  add_note(c, account_id, {{"text", "Kırtasiye listesi: zımba, post-it, kalem"}}, now);
}

}  // namespace

DemoInfo seed_demo(Db& db) {
  DemoInfo info;
  info.totp_secret = kDemoTotpSecret;
  info.backup_codes = demo_backup_codes();
  std::vector<DemoAccount> accounts = {{"deniz@orvane.test", "Deniz-Demo-2026", "Deniz Ersoy", false},
                                       {"ekin@orvane.test", "Ekin-Demo-2026", "Ekin Aksoy", false},
                                       {"kaan@orvane.test", "Kaan-Demo-2026", "Kaan Tekin", true}};
  int64_t anchor = anchor_day();
  for (size_t i = 0; i < accounts.size(); ++i) {
    auto& d = accounts[i];
    db.write([&](Conn& c) {
      if (account_by_email(c, d.email)) return;
      NewAccount n;
      n.email = d.email;
      n.password = d.password;
      n.display_name = d.display_name;
      n.id = "demo-" + d.email.substr(0, d.email.find('@')) + "-" + sha256_hex(d.email).substr(0, 8);
      if (d.two_step) {
        n.totp_secret_b32 = kDemoTotpSecret;
        n.backup_codes = demo_backup_codes();
      }
      Account a = create_account(c, n);
      for (auto* f : {"Faturalar", "Aile", "Projeler.Atlas"}) ensure_folder(c, a.id, f);
      std::vector<Person> peers;
      for (size_t k = 0; k < accounts.size(); ++k)
        if (k != i && !accounts[k].two_step && !d.two_step) peers.push_back({accounts[k].display_name, accounts[k].email});
      Builder b({d.display_name, d.email}, 0x0DE0ULL + i * 7919, anchor);
      auto msgs = b.build(peers);
      std::stable_sort(msgs.begin(), msgs.end(), [](const Msg& x, const Msg& y) { return x.when < y.when; });
      for (auto& m : msgs) {
        StoreOptions o;
        o.folder = m.folder;
        o.seen = m.seen;
        o.flagged = m.flagged;
        o.answered = m.answered;
        o.draft = m.draft;
        o.received_ms = m.when + 30000;
        store_message(c, a.id, m.raw, o);
      }
      if (d.email == "deniz@orvane.test") {
        seed_address_book(c, a.id, anchor);
        seed_identities(c, a);
        seed_tasks_and_notes(c, a.id, anchor);
        seed_demo_calendar(c, a.id, anchor);
        seed_demo_rules_and_quarantine(c, a.id, anchor);
      }
      if (d.email == "kaan@orvane.test") seed_organising(c, a.id, anchor);
      seed_delivery_states(c, a.id, server_clock().now_ms());
      d.created = true;
      d.messages = static_cast<int>(msgs.size());
    });
  }
  // Deniz administers the demo domain: the domain security section is hers.
  db.write([](Conn& c) {
    if (domain_admin(c, "orvane.test").empty()) set_domain_admin(c, "orvane.test", "deniz@orvane.test");
  });
  info.accounts = accounts;
  return info;
}

// The message count appears only for accounts made in this run. For one already present, the
// password shown is the built-in demo value and is not read back from the database.
void print_demo_info(const DemoInfo& info, std::ostream& out) {
  for (auto& a : info.accounts)
    out << "demo account " << a.email << " / " << a.password << (a.two_step ? " (two-step)" : "")
        << (a.created ? " created with " + std::to_string(a.messages) + " messages" : " already present") << "\n";
  out << "demo two-step secret (kaan@orvane.test): " << info.totp_secret << "\n";
  out << "demo backup codes:";
  for (auto& c : info.backup_codes) out << " " << c;
  out << "\n";
  // Pushes the text out at once, so it does not sit in a buffer if the process goes on running.
  out.flush();
}

}  // namespace ov
