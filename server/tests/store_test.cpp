// The mail store on a fresh database: uids, threads, the index, quota and routing.
#include <gtest/gtest.h>

#include <filesystem>

#include "auth/accounts.h"
#include "mail/store.h"
#include "storage/db.h"
#include "util/crypto.h"
#include "util/errors.h"

namespace {

namespace fs = std::filesystem;

// Builds a raw message with CRLF line ends and a blank line before the body. refs is a list of
// message ids parted by spaces, oldest first; when it is empty both threading headers are left
// out, which makes the message a root.
std::string msg(const std::string& id, const std::string& subject, const std::string& body,
                const std::string& refs = "") {
  std::string r = "From: Ayşe <ayse@kuzey.example>\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
                  "\r\nMessage-ID: <" + id + ">\r\n";
  // In-Reply-To gets the last id of the list: "<root@x> <r1@x>" gives "<r1@x>". With a single id
  // rfind returns npos, and npos + 1 wraps to 0, so the whole string is used.
  if (!refs.empty()) r += "In-Reply-To: " + refs.substr(refs.rfind(' ') + 1) + "\r\nReferences: " + refs + "\r\n";
  return r + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ov::crypto_init();
    ov::set_argon_cost("test");
    ov::set_secret_key(std::string(32, 'k'));
    // The random suffix gives each test a directory of its own, so runs side by side or leftovers
    // of a crashed run do not share a database.
    dir_ = fs::temp_directory_path() / ("orvane-store-" + ov::random_alnum(8));
    fs::create_directories(dir_);
    db_ = std::make_unique<ov::Db>((dir_ / "t.db").string());
    // The tables must exist before add() below can insert an account.
    ov::migrate(*db_);
    // Each event is kept as "account id:type" in the order it was raised, so tests can check both
    // the receiver and the sequence.
    store_ = std::make_unique<ov::MailStore>(*db_, [this](const std::string& a, const std::string& t) {
      events_.push_back(a + ":" + t);
    });
    deniz_ = add("deniz@orvane.test");
  }
  void TearDown() override {
    // The store was built on *db_, so it goes first; the database is closed before its directory
    // is removed, because some platforms refuse to delete open files.
    store_.reset();
    db_.reset();
    fs::remove_all(dir_);
  }
  // A quota of 0, the default, does not mean a mailbox without room: the deliveries to deniz_ in
  // these tests are expected to succeed.
  ov::Account add(const std::string& email, int64_t quota = 0) {
    ov::NewAccount n;
    n.email = email;
    n.password = "Parola-1234";
    n.quota_bytes = quota;
    return db_->write([&](ov::Conn& c) { return ov::create_account(c, n); });
  }
  // Reads one integer from the first row without checking that there is one. That holds for COUNT
  // and SUM without GROUP BY, which yield exactly one row even on an empty table.
  int64_t count(const char* sql) {
    return db_->read([&](ov::Conn& c) {
      auto s = c.prepare(sql);
      s.step();
      return s.i64(0);
    });
  }
  fs::path dir_;
  std::unique_ptr<ov::Db> db_;
  std::unique_ptr<ov::MailStore> store_;
  ov::Account deniz_;
  std::vector<std::string> events_;
};

TEST_F(StoreTest, UidsGrowPerFolderAndEachDeliveryRaisesAnEvent) {
  // The mixed-case address must reach the same mailbox as the lower-case one; otherwise b below
  // would not get uid 2.
  auto a = store_->deliver("Deniz@Orvane.test", msg("1@x", "Bir", "bir"));
  auto b = store_->deliver("deniz@orvane.test", msg("2@x", "İki", "iki"));
  ov::StoreOptions sent;
  sent.folder = "sent";
  auto c = store_->deliver("deniz@orvane.test", msg("3@x", "Üç", "üç"), sent);
  EXPECT_EQ(a.uid, 1);
  EXPECT_EQ(b.uid, 2);
  EXPECT_EQ(a.folder, "INBOX");
  EXPECT_EQ(c.folder, "Sent");
  // The third delivery is the first one in Sent, so its uid is 1 again and not 3.
  EXPECT_EQ(c.uid, 1);
  // The validity number belongs to the folder: equal for the two INBOX messages, different for
  // Sent, where uid 1 names another message.
  EXPECT_EQ(a.uid_validity, b.uid_validity);
  EXPECT_NE(a.uid_validity, c.uid_validity);
  EXPECT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0], deniz_.id + ":new");
}

TEST_F(StoreTest, FoldersResolveByRoleOrPath) {
  db_->read([&](ov::Conn& c) {
    // Lower-case names are roles and the others are paths; "inbox" and "INBOX", or "trash" and
    // "Trash", must lead to the same folder.
    for (auto [name, path] : std::vector<std::pair<std::string, std::string>>{
             {"inbox", "INBOX"}, {"INBOX", "INBOX"}, {"drafts", "Drafts"}, {"sent", "Sent"},
             {"archive", "Archive"}, {"junk", "Junk"}, {"trash", "Trash"}, {"Trash", "Trash"}}) {
      auto f = ov::find_folder(c, deniz_.id, name);
      // Guards the dereference below. A failing ASSERT returns from the lambda only, which
      // therefore has to return void, and the test goes on after the read.
      ASSERT_TRUE(f) << name;
      EXPECT_EQ(f->path, path) << name;
    }
    EXPECT_FALSE(ov::find_folder(c, deniz_.id, "Yok"));
  });
  // A nested folder brings its parent along.
  db_->write([&](ov::Conn& c) { ov::ensure_folder(c, deniz_.id, "Projeler.Atlas"); });
  // The dot parts the levels, so one call for "Projeler.Atlas" must leave two rows. The query
  // needs no account filter, as deniz_ is the only account here.
  EXPECT_EQ(count("SELECT COUNT(*) FROM folders WHERE path IN ('Projeler', 'Projeler.Atlas')"), 2);
}

TEST_F(StoreTest, RepliesShareTheThreadOfTheirRootInAnyOrder) {
  // The reply arrives first; its References name the root.
  auto reply = store_->deliver("deniz@orvane.test", msg("r1@x", "Ynt: Plan", "tamam", "<root@x>"));
  // The root comes second and has to join the thread its reply already opened, found by the id
  // root@x that the reply referred to.
  auto root = store_->deliver("deniz@orvane.test", msg("root@x", "Plan", "plan"));
  auto reply2 = store_->deliver("deniz@orvane.test", msg("r2@x", "Ynt: Plan", "olur", "<root@x> <r1@x>"));
  auto other = store_->deliver("deniz@orvane.test", msg("other@x", "Başka", "başka"));
  EXPECT_EQ(reply.thread_id, root.thread_id);
  EXPECT_EQ(reply2.thread_id, root.thread_id);
  // The unrelated message is the control: a store that put all mail into one thread would pass the
  // two checks above.
  EXPECT_NE(other.thread_id, root.thread_id);
}

TEST_F(StoreTest, FullTextIndexFollowsEveryDeliveryAndFoldsDiacritics) {
  store_->deliver("deniz@orvane.test", msg("s@x", "Şantiye", "Güvenlik ekipmanını unutmayın"));
  store_->deliver("deniz@orvane.test", msg("t@x", "Toplantı", "Saat üçte"));
  // Counts the messages matching a query through SQLite's full-text MATCH, with the query bound as
  // a parameter.
  auto hits = [&](const char* q) {
    return db_->read([&](ov::Conn& c) {
      auto s = c.prepare("SELECT COUNT(*) FROM messages_fts WHERE messages_fts MATCH ?");
      s.args(q);
      s.step();
      return s.i64(0);
    });
  };
  // The stored word is "Şantiye", so both letter case and the cedilla must be folded. This word
  // comes from a subject and the next one from a body.
  EXPECT_EQ(hits("santiye"), 1);
  EXPECT_EQ(hits("guvenlik"), 1);
  EXPECT_EQ(hits("ayse"), 2);  // sender name
  EXPECT_EQ(hits("yok"), 0);
  // Equal counts catch a delivery that was left out of the index as well as one indexed twice.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts"), count("SELECT COUNT(*) FROM messages"));
}

TEST_F(StoreTest, RefusedDeliveriesStoreNothing) {
  add("dolu@orvane.test", 100);
  struct Case {
    std::string to, raw, code;
  } cases[] = {{"deniz@orvane.test", " \r\n\t\n", "bad_request"},
               {"kimse@orvane.test", msg("a@x", "x", "x"), "no_account"},
               {"dolu@orvane.test", msg("b@x", "x", std::string(200, 'x')), "mailbox_full"}};
  for (auto& c : cases) {
    try {
      store_->deliver(c.to, c.raw);
      ADD_FAILURE() << c.code;
    } catch (const ov::ApiError& e) {
      EXPECT_EQ(e.code, c.code);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages_fts"), 0);
  EXPECT_EQ(count("SELECT SUM(uid_next) FROM folders"), count("SELECT COUNT(*) FROM folders"));
  EXPECT_TRUE(events_.empty());
}

TEST_F(StoreTest, RoutingDeliversLocallyAndRecordsOutsideMail) {
  auto ekin = add("ekin@orvane.test");
  auto r = store_->route(deniz_.id, msg("o@x", "Dışarı", "merhaba"),
                         {"ekin@orvane.test", "yok@orvane.test", "biri@baska.example"});
  // The results are read by index in the order of the recipients, so a wrong size has to stop the
  // test here.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].status, "internal");
  EXPECT_EQ(r[1].status, "no_such_user");
  EXPECT_EQ(r[2].status, "outbound");
  EXPECT_EQ(count("SELECT COUNT(*) FROM outbound"), 1);
  // The address our domain does not have bounces back to the sender and is suppressed.
  EXPECT_EQ(events_, (std::vector<std::string>{ekin.id + ":new", deniz_.id + ":new"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM suppressions WHERE address = 'yok@orvane.test'"), 1);
  // The bounce is stored as a normal inbox message from the mailer-daemon address. Exactly one is
  // expected: neither the local delivery nor the outbound one may cause another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages m JOIN folders f ON f.id = m.folder_id WHERE f.role = 'inbox' "
                  "AND m.from_addr = 'mailer-daemon@orvane.test' AND m.category = 'notifications'"),
            1);
}

TEST_F(StoreTest, MigrationsRecordTheirVersion) {
  EXPECT_EQ(db_->schema_version(), ov::latest_schema_version());
  ov::migrate(*db_);  // a second run changes nothing
  // Each applied version leaves one row, so the row count equals the latest number; a second run
  // that recorded its versions again would exceed it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM schema_version"), ov::latest_schema_version());
}

}  // namespace
