// The mailbox layer on a fresh database: cursor paging in every sort order, emptying with a
// snapshot, uid actions, categories and the sender lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "auth/accounts.h"
#include "mail/category.h"
#include "mail/mailbox.h"
#include "mail/store.h"
#include "storage/db.h"
#include "util/crypto.h"
#include "util/errors.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
using ov::json;

// Runs the mail storage functions directly, with no server in between. Raw messages built here go
// in through MailStore::deliver; listing runs inside db_->read and changes inside db_->write, each
// callback getting its connection. Folders are looked up by name at each use and uids serve to
// name messages within them. Refusals arrive as ov::ApiError, and the tests then look at the
// folder again to see that nothing moved. The category test needs no database and calls the
// classifier alone.
std::string mail(const std::string& from, const std::string& subject, const std::string& date, size_t pad = 0,
                 const std::string& extra = "") {
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: " + ov::encode_header_text(subject) + "\r\nDate: " + date +
         "\r\nMessage-ID: <" + ov::random_alnum(10) + "@x>\r\n" + extra +
         "Content-Type: text/plain; charset=utf-8\r\n\r\n" + std::string(pad, 'x') + "\r\n";
}

class MailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These three calls set up the library rather than this fixture's objects, and they come
    // before an account is created from a plain password.
    ov::crypto_init();
    ov::set_argon_cost("test");
    ov::set_secret_key(std::string(32, 'k'));
    // The random suffix gives each test its own directory, so tests running at the same time do
    // not share a database file.
    dir_ = fs::temp_directory_path() / ("orvane-mailbox-" + ov::random_alnum(8));
    fs::create_directories(dir_);
    db_ = std::make_unique<ov::Db>((dir_ / "t.db").string());
    // The file is empty until this runs; creating the account below needs the tables.
    ov::migrate(*db_);
    store_ = std::make_unique<ov::MailStore>(*db_, nullptr);
    ov::NewAccount n;
    n.email = "deniz@orvane.test";
    n.password = "Parola-1234";
    id_ = db_->write([&](ov::Conn& c) { return ov::create_account(c, n); }).id;
  }
  // Takes things down in reverse order: the store was built on *db_ and goes first, and the
  // database is closed before its directory is deleted.
  void TearDown() override {
    store_.reset();
    db_.reset();
    fs::remove_all(dir_);
  }
  // Runs a read of its own, and the tests call it from inside other read and write callbacks, so
  // Db has to allow a read nested in either.
  ov::Folder folder(const std::string& name) {
    return db_->read([&](ov::Conn& c) { return ov::require_folder(c, id_, name); });
  }
  // Every page of a list, with the given page size.
  std::vector<int64_t> page_through(const std::string& sort, int limit, std::optional<std::string> category = {}) {
    std::vector<int64_t> uids;
    ov::ListQuery q;
    q.sort = ov::find_sort(sort);
    q.limit = limit;
    q.category = category;
    // The limit of 100 pages turns a cursor that never ends into a wrong result instead of a hang.
    for (int guard = 0; guard < 100; ++guard) {
      auto page = db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("inbox"), q); });
      for (auto& it : page.items) uids.push_back(it["uid"].get<int64_t>());
      if (!page.next_cursor) break;
      // A page that has a successor must be full; just the last one may be short.
      EXPECT_EQ(static_cast<int>(page.items.size()), limit);
      // Sort and category stay the same from page to page, since a cursor is refused when it comes
      // back with others.
      q.cursor = page.next_cursor;
    }
    return uids;
  }
  fs::path dir_;
  // Declared before store_, so the store is destroyed first even where TearDown does not run.
  std::unique_ptr<ov::Db> db_;
  std::unique_ptr<ov::MailStore> store_;
  std::string id_;
};

TEST_F(MailboxTest, CursorsWalkEverySortOrderWithoutGapsOrRepeats) {
  // Ties on every key (same dates, senders, subjects and sizes) so that pages cut through them.
  struct M {
    const char* from;
    const char* subject;
    const char* date;
    size_t pad;
  } ms[] = {{"Çiğdem <c@x.example>", "Ynt: Bütçe", "Tue, 03 Mar 2026 10:00:00 +0300", 10},
            {"Can <can@x.example>", "Bütçe", "Tue, 03 Mar 2026 10:00:00 +0300", 500},
            {"Dilek <d@x.example>", "Ağaç", "Mon, 02 Mar 2026 10:00:00 +0300", 10},
            {"Can <can@x.example>", "Ceviz", "Wed, 04 Mar 2026 10:00:00 +0300", 10},
            {"ılgın <i@x.example>", "Zeytin", "Tue, 03 Mar 2026 10:00:00 +0300", 500},
            {"İnci <inci@x.example>", "ağaç", "Sun, 01 Mar 2026 10:00:00 +0300", 900},
            {"Can <can@x.example>", "Bütçe", "Tue, 03 Mar 2026 10:00:00 +0300", 10},
            {"Hakan <h@x.example>", "Çam", "Tue, 03 Mar 2026 09:00:00 +0300", 10}};
  // The pad length sets the body size and so the size key: rows with the same date can still
  // differ by hundreds of bytes.
  for (auto& m : ms) store_->deliver("deniz@orvane.test", mail(m.from, m.subject, m.date, m.pad));

  // The expected orders, worked out here from the stored keys.
  struct Row {
    int64_t uid, date, size;
    std::string from, subject;
  };
  std::vector<Row> rows = db_->read([&](ov::Conn& c) {
    std::vector<Row> r;
    // No WHERE is needed, as these eight messages are the whole table. The column numbers below
    // follow the SELECT order from 0.
    auto s = c.prepare("SELECT uid, date_ms, size, sort_from, sort_subject FROM messages");
    while (s.step()) r.push_back({s.i64(0), s.i64(1), s.i64(2), s.text(3), s.text(4)});
    return r;
  });
  // Sorts a copy, so rows stays as read and each order starts from the same input.
  auto expect = [&](auto less) {
    auto v = rows;
    std::stable_sort(v.begin(), v.end(), less);
    std::vector<int64_t> out;
    for (auto& r : v) out.push_back(r.uid);
    return out;
  };
  // Each comparator ends with the uid, which leaves no ties and one possible order. The higher uid
  // comes first everywhere except in date-asc. Swapping a and b inside std::tie reverses both keys
  // at once: of two messages with equal size, the one with the higher uid is listed first.
  std::vector<std::pair<std::string, std::vector<int64_t>>> orders = {
      {"date", expect([](auto& a, auto& b) { return std::tie(b.date, b.uid) < std::tie(a.date, a.uid); })},
      {"date-asc", expect([](auto& a, auto& b) { return std::tie(a.date, a.uid) < std::tie(b.date, b.uid); })},
      {"from", expect([](auto& a, auto& b) { return a.from != b.from ? a.from < b.from : a.uid > b.uid; })},
      {"subject", expect([](auto& a, auto& b) { return a.subject != b.subject ? a.subject < b.subject : a.uid > b.uid; })},
      {"size", expect([](auto& a, auto& b) { return std::tie(b.size, b.uid) < std::tie(a.size, a.uid); })},
  };
  // With eight messages, limit 3 gives pages of 3, 3 and 2, and limit 1 cuts through every tie.
  // Limit 8 fills one page exactly, where the walk must still end without an extra or a lost
  // message; 50 is more than there is.
  for (auto& [sort, want] : orders)
    for (int limit : {1, 2, 3, 8, 50}) EXPECT_EQ(page_through(sort, limit), want) << sort << " limit " << limit;

  // Turkish order of senders and subjects: c < ç, ı < i, and reply prefixes do not count.
  auto by_from = page_through("from", 50);
  // Gives an empty string for an unknown uid, which then fails the comparison.
  auto name_of = [&](int64_t uid) {
    for (auto& r : rows)
      if (r.uid == uid) return r.from;
    return std::string();
  };
  // Three messages share this lowest key, so the check holds whichever of them is first. Stored
  // keys are lower case.
  EXPECT_EQ(name_of(by_from.front()), "can");
  EXPECT_LT(ov::turkish_sort_key("Can"), ov::turkish_sort_key("Çiğdem"));
  EXPECT_LT(ov::turkish_sort_key("Çiğdem"), ov::turkish_sort_key("Dilek"));
  EXPECT_LT(ov::turkish_sort_key("ılgın"), ov::turkish_sort_key("İnci"));
  EXPECT_EQ(ov::turkish_sort_key("IRMAK"), ov::turkish_sort_key("ırmak"));  // I is the capital of ı
  EXPECT_LT(ov::turkish_sort_key("Irmak"), ov::turkish_sort_key("İpek"));
  // Folding differs from the sort key: ı and İ both become a plain i here, while sorting keeps ı
  // before i. A character without a plain form, such as €, stays as it is.
  EXPECT_EQ(ov::fold_turkish("İSTANBUL Çağrı Iğdır €"), "istanbul cagri igdir €");
  // Stacked prefixes are all removed, and case is levelled, so both subjects give one key.
  EXPECT_EQ(ov::subject_sort_key("Ynt: Re: Bütçe"), ov::subject_sort_key("bütçe"));
}

TEST_F(MailboxTest, NewMailBetweenPagesNeitherRepeatsNorShiftsTheWalk) {
  // Dates run from 10:00 to 16:00 in delivery order, so uid order and date order agree.
  for (int i = 0; i < 7; ++i)
    store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "S" + std::to_string(i),
                                             "Tue, 03 Mar 2026 1" + std::to_string(i) + ":00:00 +0300"));
  ov::ListQuery q;
  q.limit = 3;
  auto first = db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("inbox"), q); });
  // Its date is later than all the others, which puts it at the top, before the page already read.
  store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "new", "Tue, 03 Mar 2026 19:00:00 +0300"));
  q.cursor = first.next_cursor;
  auto second = db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("inbox"), q); });
  // Counting the first delivery as uid 1, the first page holds 7, 6, 5 and the second must begin
  // at 4. Paging by offset would show 5 again, because the new message pushes the rest down by
  // one.
  EXPECT_EQ(first.items.back()["uid"].get<int64_t>() - 1, second.items.front()["uid"].get<int64_t>());
}

TEST_F(MailboxTest, CursorsFromAnotherListAreRefused) {
  // Three messages with a limit of 1 make sure that a further page, and so a cursor, exists.
  for (int i = 0; i < 3; ++i) store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "S", "Tue, 03 Mar 2026 10:00:00 +0300"));
  ov::StoreOptions sent;
  sent.folder = "sent";
  store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "S", "Tue, 03 Mar 2026 10:00:00 +0300"), sent);
  ov::ListQuery q;
  q.limit = 1;
  // Dereferenced without a check, which holds because two more messages follow the first page.
  auto cursor = *db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("inbox"), q); }).next_cursor;
  // A cursor is base64url over JSON that carries the folder id, its uid validity and the sort
  // name, so the last cases can build one by hand with a single field wrong. A cursor that does
  // not fit the list gives bad_cursor; one that names another uid validity gives
  // uid_validity_changed.
  struct Case {
    const char* name;
    std::string folder, sort, cursor;
    std::optional<std::string> category;
    const char* code;
  } cases[] = {{"other folder", "sent", "date", cursor, {}, "bad_cursor"},
               {"other sort", "inbox", "size", cursor, {}, "bad_cursor"},
               {"other category", "inbox", "date", cursor, std::string("updates"), "bad_cursor"},
               {"garbage", "inbox", "date", "!!!", {}, "bad_cursor"},
               {"valid base64, not json", "inbox", "date", ov::base64url_encode("hello"), {}, "bad_cursor"},
               {"wrong key type", "inbox", "date",
                ov::base64url_encode(json{{"f", folder("inbox").id}, {"v", folder("inbox").uid_validity}, {"s", "date"},
                                          {"c", ""}, {"k", "x"}, {"u", 1}}.dump()),
                {}, "bad_cursor"},
               {"stale uid validity", "inbox", "date",
                ov::base64url_encode(json{{"f", folder("inbox").id}, {"v", 1}, {"s", "date"}, {"c", ""}, {"k", 0}, {"u", 1}}.dump()),
                {}, "uid_validity_changed"}};
  for (auto& cs : cases) {
    ov::ListQuery bad;
    bad.sort = ov::find_sort(cs.sort);
    bad.cursor = cs.cursor;
    bad.category = cs.category;
    // ApiError alone is caught. An exception of another type, say from the JSON parser, escapes
    // and fails the test.
    try {
      db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder(cs.folder), bad); });
      // Reached when list_messages did not throw.
      ADD_FAILURE() << cs.name << " was accepted";
    } catch (const ov::ApiError& e) {
      EXPECT_EQ(e.code, cs.code) << cs.name;
    }
  }
}

TEST_F(MailboxTest, EmptyingActsOnlyOnTheCountedMessages) {
  // Trash goes first, because emptying the inbox moves its messages there and would spoil the
  // count of 3.
  for (auto role : {"trash", "inbox"}) {
    ov::StoreOptions o;
    o.folder = role;
    for (int i = 0; i < 3; ++i) store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "eski", "Tue, 03 Mar 2026 10:00:00 +0300"), o);
    auto snap = db_->read([&](ov::Conn& c) { return ov::empty_dry_run(c, id_, folder(role)); });
    EXPECT_EQ(snap.count, 3) << role;
    // Emptying Trash deletes for good, while the inbox is moved to Trash; the snapshot records
    // which of the two was announced.
    EXPECT_EQ(snap.permanent, std::string(role) == "trash");
    // Arrives between the dry run and the confirmation.
    auto late = store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "yeni", "Tue, 03 Mar 2026 11:00:00 +0300"), o);

    // Three copies with one field changed in each: another uid validity, the opposite mode, and a
    // uid_next 100 past what the folder has reached.
    auto stale = snap;
    stale.uid_validity += 1;
    auto wrong_mode = snap;
    wrong_mode.permanent = !snap.permanent;
    auto ahead = snap;
    ahead.uid_next += 100;
    for (auto* bad : {&stale, &wrong_mode, &ahead}) {
      try {
        db_->write([&](ov::Conn& c) { return ov::empty_run(c, id_, folder(role), *bad); });
        ADD_FAILURE() << role << ": a changed snapshot was accepted";
      } catch (const ov::ApiError& e) {
        // A refused run must also leave the folder alone, since the true snapshot still has to
        // remove exactly 3 afterwards.
        EXPECT_EQ(e.status, 409);
      }
    }
    // The snapshot stays good although a message has arrived since. The folder holds 4 by now; the
    // 3 that were counted go and the late one stays.
    EXPECT_EQ(db_->write([&](ov::Conn& c) { return ov::empty_run(c, id_, folder(role), snap); }), 3) << role;
    auto left = db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder(role), {}); });
    ASSERT_EQ(left.items.size(), 1u) << role;
    EXPECT_EQ(left.items[0]["uid"], late.uid);
  }
  // The inbox went to Trash (one message there survived emptying, three came in).
  EXPECT_EQ(db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("trash"), {}); }).items.size(), 4u);
}

TEST_F(MailboxTest, UidActionsRefuseUidsOutsideTheFolderAndChangeNothing) {
  auto a = store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "a", "Tue, 03 Mar 2026 10:00:00 +0300"));
  ov::StoreOptions sent;
  sent.folder = "sent";
  auto s = store_->deliver("deniz@orvane.test", mail("A <a@x.example>", "s", "Tue, 03 Mar 2026 10:00:00 +0300"), sent);
  // uid s.uid exists, but in Sent; the inbox does not hold it.
  std::vector<int64_t> mixed = {a.uid, s.uid + 5};
  // The list mixes a uid the inbox holds with one it does not. The call has to fail as a whole
  // rather than act on the first.
  EXPECT_THROW(db_->write([&](ov::Conn& c) { return ov::set_flag(c, folder("inbox"), mixed, "seen", true); }), ov::ApiError);
  EXPECT_THROW(db_->write([&](ov::Conn& c) { return ov::move_messages(c, id_, folder("inbox"), mixed, folder("archive")); }),
               ov::ApiError);
  auto page = db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("inbox"), {}); });
  ASSERT_EQ(page.items.size(), 1u);
  // Still listed and still unread, so neither failed call left a partial change on the good uid.
  EXPECT_EQ(page.items[0]["seen"], false);

  // Moves give new uids in the target, after the ones it has.
  auto moved = db_->write([&](ov::Conn& c) { return ov::move_messages(c, id_, folder("inbox"), {a.uid}, folder("sent")); });
  EXPECT_EQ(moved, 1);
  auto sent_page = db_->read([&](ov::Conn& c) { return ov::list_messages(c, folder("sent"), {}); });
  ASSERT_EQ(sent_page.items.size(), 2u);
  // The moved message gets the uid after the one already in Sent, so the two are s.uid and s.uid +
  // 1. Adding them up spares the test from relying on the list order.
  EXPECT_EQ(sent_page.items[0]["uid"].get<int64_t>() + sent_page.items[1]["uid"].get<int64_t>(), s.uid + s.uid + 1);
}

TEST(Category, RulesSortMailIntoTheInboxTabs) {
  struct Case {
    const char* name;
    // The values stand in the order sender address, List-Id, List-Unsubscribe, Precedence,
    // Auto-Submitted.
    ov::CategoryInput in;
    const char* want;
  } cases[] = {
      {"person", {"ayse@kuzey.example", {}, {}, "", ""}, "primary"},
      {"auto-submitted", {"ayse@kuzey.example", {}, {}, "", "auto-generated"}, "notifications"},
      {"auto-submitted no", {"ayse@kuzey.example", {}, {}, "", "no"}, "primary"},
      {"vacation reply", {"ayse@kuzey.example", {}, {}, "junk", ""}, "notifications"},
      {"no-reply sender", {"no-reply@kargo.example", {}, {}, "", ""}, "notifications"},
      {"noreply with suffix", {"noreply-fatura@banka.example", {}, {}, "", ""}, "notifications"},
      {"bildirim sender", {"bildirim@banka.example", {}, {}, "", ""}, "notifications"},
      {"notifications with list headers", {"notifications@kod.example", std::string("<x.kod.example>"), std::string("<https://u>"), "", ""}, "notifications"},
      {"list-unsubscribe", {"bulten@haber.example", {}, std::string("<https://u>"), "", ""}, "updates"},
      {"list-id", {"grup@liste.example", std::string("<grup.liste.example>"), {}, "", ""}, "updates"},
      {"precedence bulk", {"kampanya@magaza.example", {}, {}, "bulk", ""}, "updates"},
      {"a person named like a word", {"alerta.ozkan@kuzey.example", {}, {}, "", ""}, "primary"},
  };
  for (auto& c : cases) EXPECT_EQ(ov::classify_category(c.in), c.want) << c.name;
}

TEST_F(MailboxTest, SenderListsFilterAndRefuseWholeDomainsThatCannotBeTrusted) {
  // The pattern is normalised before it is stored. The result is dereferenced unchecked, so p must
  // be a valid pattern; invalid ones are tried separately below.
  auto add = [&](const std::string& kind, const std::string& p) {
    return db_->write([&](ov::Conn& c) { return ov::add_sender_pattern(c, id_, "deniz@orvane.test", kind, *ov::normalize_sender_pattern(p)); });
  };
  EXPECT_EQ(add("blocked", "Spam@Kotu.example").added, std::vector<std::string>{"spam@kotu.example"});
  EXPECT_TRUE(add("blocked", "spam@kotu.example").added.empty());  // already there
  // A refusal comes back in the result instead of being thrown. A public mail provider is not one
  // sender to trust as a whole, and the account's own domain cannot be blocked; an ordinary domain
  // is accepted.
  EXPECT_TRUE(add("trusted", "*@gmail.com").refused.has_value());
  EXPECT_TRUE(add("blocked", "*@orvane.test").refused.has_value());
  EXPECT_FALSE(add("trusted", "*@kuzey.example").refused.has_value());
  EXPECT_FALSE(ov::normalize_sender_pattern("not an address"));
  EXPECT_FALSE(ov::normalize_sender_pattern("*@nodot"));

  auto st = store_->deliver("deniz@orvane.test", mail("Kötü <spam@kotu.example>", "kazandınız", "Tue, 03 Mar 2026 10:00:00 +0300"));
  // The result holds the folder's stored name, Junk or INBOX, not the lower-case role names that
  // StoreOptions takes.
  EXPECT_EQ(st.folder, "Junk");
  // Trusting the address takes it off the block list.
  add("trusted", "spam@kotu.example");
  EXPECT_EQ(store_->deliver("deniz@orvane.test", mail("K <spam@kotu.example>", "x", "Tue, 03 Mar 2026 10:00:00 +0300")).folder, "INBOX");
}

}  // namespace
