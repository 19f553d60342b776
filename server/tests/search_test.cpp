// Message search on a fresh store: the Turkish folding of the full-text index, the statement
// builder (values only as parameters), both plans giving the same rows, and the whole-mailbox
// folder and time limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "auth/accounts.h"
#include "mail/mailbox.h"
#include "mail/store.h"
#include "search/search.h"
#include "storage/db.h"
#include "storage/turkish_tokenizer.h"
#include "util/crypto.h"

namespace {

namespace fs = std::filesystem;
using ov::Plan;
using ov::SearchSpec;
using ov::TextScope;

std::string msg(const std::string& from, const std::string& subject, const std::string& body,
                const std::string& date = "Tue, 03 Mar 2026 10:00:00 +0300") {
  return "From: " + from + "\r\nTo: Deniz <deniz@orvane.test>\r\nSubject: " + subject + "\r\nDate: " + date +
         "\r\nMessage-ID: <" + ov::random_alnum(12) + "@x.example>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
         body + "\r\n";
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ov::crypto_init();
    ov::set_argon_cost("test");
    ov::set_secret_key(std::string(32, 'k'));
    dir_ = fs::temp_directory_path() / ("orvane-search-" + ov::random_alnum(8));
    fs::create_directories(dir_);
    db_ = std::make_unique<ov::Db>((dir_ / "t.db").string());
    ov::migrate(*db_);
    ov::NewAccount n;
    n.email = "deniz@orvane.test";
    n.password = "Parola-1234";
    account_ = db_->write([&](ov::Conn& c) { return ov::create_account(c, n); }).id;
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }
  void put(const std::string& raw, const std::string& folder = "inbox") {
    ov::StoreOptions o;
    o.folder = folder;
    db_->write([&](ov::Conn& c) { ov::store_message(c, account_, raw, o); });
  }
  ov::SearchResult search(const SearchSpec& spec, const std::string& folder = "inbox", ov::SearchLimits limits = {}) {
    return db_->read([&](ov::Conn& c) {
      std::optional<ov::Folder> f;
      if (!folder.empty()) f = ov::require_folder(c, account_, folder);
      return ov::run_search(c, account_, f, spec, limits);
    });
  }
  std::vector<std::string> subjects(const SearchSpec& spec, const std::string& folder = "inbox") {
    std::vector<std::string> out;
    for (auto& it : search(spec, folder).items) out.push_back(it["subject"]);
    return out;
  }
  fs::path dir_;
  std::unique_ptr<ov::Db> db_;
  std::string account_;
};

// The connection caches statements by their text's address: the texts must outlive it.
const char* kept(const std::string& sql) {
  static std::set<std::string> texts;
  return texts.insert(sql).first->c_str();
}

SearchSpec text(const std::string& q, TextScope scope = TextScope::sender_subject) {
  SearchSpec s;
  s.q = q;
  s.scope = scope;
  return s;
}

TEST_F(SearchTest, TheIndexFoldsTurkishLettersCaseAndAccents) {
  std::string tokens = db_->read([](ov::Conn& c) {
    return ov::turkish_tokens(c.raw(), "Şükrü IŞIK İZMİR'de ÇAĞRI ağaç Öykü café ışık");
  });
  EXPECT_EQ(tokens, "sukru isik izmir de cagri agac oyku cafe isik");
}

TEST_F(SearchTest, TypedTextFindsWordsWhateverTheirTurkishLettersOrCase) {
  put(msg("Şükrü Işık <sukru@x.example>", "İZMİR toplantısı", "Çarşamba günü görüşelim."));
  put(msg("SUKRU ISIK <s2@x.example>", "izmir raporu", "carsamba gunu"));
  put(msg("Ayşe <ayse@x.example>", "Bütçe", "Öğle yemeği"));
  struct Case {
    std::string q;
    TextScope scope;
    std::vector<std::string> found;
  } cases[] = {
      {"şükrü", TextScope::sender_subject, {"izmir raporu", "İZMİR toplantısı"}},
      {"SUKRU", TextScope::sender_subject, {"izmir raporu", "İZMİR toplantısı"}},
      {"ışık", TextScope::sender_subject, {"izmir raporu", "İZMİR toplantısı"}},
      {"IŞIK", TextScope::sender_subject, {"izmir raporu", "İZMİR toplantısı"}},
      {"İzmir", TextScope::sender_subject, {"izmir raporu", "İZMİR toplantısı"}},
      {"izm", TextScope::sender_subject, {"izmir raporu", "İZMİR toplantısı"}},       // word beginnings
      {"zmir", TextScope::sender_subject, {}},                                         // not word middles
      {"butce", TextScope::sender_subject, {"Bütçe"}},
      {"çarşamba", TextScope::sender_subject, {}},                                     // bodies need scope body
      {"ÇARŞAMBA", TextScope::body, {"izmir raporu", "İZMİR toplantısı"}},
      {"ogle yemegi", TextScope::everything, {"Bütçe"}},
      {"ogle izmir", TextScope::everything, {}},                                       // every word must match
      {"ZMİR", TextScope::subject, {"izmir raporu", "İZMİR toplantısı"}},              // subject: anywhere
      {"\"*", TextScope::sender_subject, {}},
      {"\" OR 1=1 --", TextScope::sender_subject, {}},
  };
  for (auto& c : cases) {
    auto got = subjects(text(c.q, c.scope));
    std::sort(got.begin(), got.end());
    auto want = c.found;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.q;
  }
}

TEST_F(SearchTest, TheStatementCarriesNoRequestTextOnlyParameters) {
  const std::string hostile[] = {"x' OR '1'='1", "a\"); DROP TABLE messages; --", "%_*", "zz_marker(subject) --"};
  for (auto& h : hostile) {
    SearchSpec s = text(h);
    s.from = h;
    s.to = h;
    s.since_ms = 1;
    s.before_ms = 2;
    s.larger_bytes = 3;
    s.unseen = s.flagged = s.attachments = true;
    for (auto scope : {TextScope::sender_subject, TextScope::subject, TextScope::body, TextScope::everything})
      for (auto plan : {Plan::hits_first, Plan::people_first, Plan::by_date})
        for (bool folder : {true, false}) {
          s.scope = scope;
          ov::SearchPlace place;
          place.account_id = h;
          if (folder) place.folder_id = 7;
          else place.folder_ids_json = "[1,2]";
          std::string match = ov::fts_match(h, scope);
          auto q = ov::build_search(s, match, ov::people_match(s), place, plan, 200);
          EXPECT_EQ(q.sql.find(h), std::string::npos) << q.sql;
          EXPECT_EQ(q.sql.find("DROP"), std::string::npos) << q.sql;
          EXPECT_EQ(static_cast<size_t>(std::count(q.sql.begin(), q.sql.end(), '?')), q.params.size()) << q.sql;
          EXPECT_NE(q.sql.find("LIMIT ?"), std::string::npos);
          // The statement prepares and runs with the values bound.
          db_->read([&](ov::Conn& c) {
            auto st = c.prepare(kept(q.sql));
            ov::bind_params(st, q);
            st.run();
            return 0;
          });
        }
  }
}

TEST_F(SearchTest, BothPlansGiveTheSameRowsNewestFirst) {
  for (int i = 0; i < 40; ++i) {
    std::string day = std::to_string(1 + i % 28);
    put(msg(i % 3 ? "Ayşe <ayse@x.example>" : "Mehmet <m@x.example>", "Rapor " + std::to_string(i),
            i % 2 ? "sevkiyat planı" : "bütçe", "Mon, " + day + " Feb 2026 " + std::to_string(10 + i % 10) + ":00:00 +0300"));
  }
  struct Case {
    std::string q, from;
  } cases[] = {{"rapor", ""}, {"ayse", ""}, {"mehmet rapor", ""}, {"rapor", "ayşe"}, {"", "hme"}, {"", "x.exa"}};
  for (auto& k : cases) {
    SearchSpec spec = text(k.q);
    spec.from = k.from;
    std::string match = ov::fts_match(spec.q, spec.scope), people = ov::people_match(spec);
    std::vector<std::vector<std::string>> rows;
    for (auto plan : {Plan::hits_first, Plan::people_first, Plan::by_date}) {
      if ((plan == Plan::hits_first && match.empty()) || (plan == Plan::people_first && people.empty())) continue;
      rows.emplace_back();
      db_->read([&](ov::Conn& c) {
        ov::Folder f = ov::require_folder(c, account_, "inbox");
        ov::SearchPlace place;
        place.folder_id = f.id;
        auto sq = ov::build_search(spec, match, people, place, plan, 15);
        auto st = c.prepare(kept(sq.sql));
        ov::bind_params(st, sq);
        while (st.step()) rows.back().push_back(st.text(3) + "@" + std::to_string(st.i64(7)));
        return 0;
      });
    }
    ASSERT_GE(rows.size(), 2u) << k.q << k.from;
    for (auto& r : rows) EXPECT_EQ(r, rows[0]) << k.q << " / " << k.from;
    EXPECT_FALSE(rows[0].empty()) << k.q << " / " << k.from;
  }
  auto items = search(text("rapor")).items;
  ASSERT_EQ(items.size(), 40u);
  for (size_t i = 1; i < items.size(); ++i) EXPECT_GE(items[i - 1]["date"], items[i]["date"]);
}

TEST_F(SearchTest, SenderAndRecipientFiltersFindTheirTextAnywhereFolded) {
  put(msg("Şükrü Işık <sukru.isik@kuzey.example>", "bir", "x"));
  put(msg("Ayşe Kaya <ayse@ornek.test>", "iki", "x"));
  struct Case {
    std::string from, to;
    std::vector<std::string> found;
  } cases[] = {
      {"şükrü", "", {"bir"}}, {"SUKRU ISIK", "", {"bir"}}, {"kru.is", "", {"bir"}}, {"yşe", "", {"iki"}},
      {"ka", "", {"iki"}},  // two characters: no trigram, matched by the statement alone
      {"ornek.test", "", {"iki"}}, {"", "deniz", {"iki", "bir"}}, {"kuzey", "deniz@", {"bir"}}, {"zzz", "", {}},
      {"", "address", {}}, {"", "na", {}},  // what is stored about the recipients is not looked in
  };
  for (auto& c : cases) {
    SearchSpec s;
    s.from = c.from;
    s.to = c.to;
    EXPECT_EQ(subjects(s), c.found) << c.from << " / " << c.to;
  }
}

TEST_F(SearchTest, DatesAreWholeDaysSinceInclusiveBeforeExclusive) {
  put(msg("A <a@x.example>", "ilk gün", "x", "Sun, 01 Mar 2026 00:30:00 +0300"));
  put(msg("A <a@x.example>", "son gün", "x", "Tue, 03 Mar 2026 23:30:00 +0300"));
  put(msg("A <a@x.example>", "sonraki", "x", "Wed, 04 Mar 2026 00:30:00 +0300"));
  SearchSpec s;
  s.since_ms = 1772312400000;   // 2026-03-01 00:00 in Turkey
  s.before_ms = 1772571600000;  // 2026-03-04 00:00 in Turkey
  EXPECT_EQ(subjects(s), (std::vector<std::string>{"son gün", "ilk gün"}));
}

TEST_F(SearchTest, TheWholeMailboxStopsAtItsFolderAndTimeLimits) {
  put(msg("A <a@x.example>", "Fatura gelen", "x"), "inbox");
  put(msg("A <a@x.example>", "Fatura arşiv", "x"), "archive");
  put(msg("A <a@x.example>", "Fatura çöp", "x"), "trash");
  auto all = search(text("fatura"), "");
  EXPECT_EQ(all.items.size(), 3u);
  EXPECT_FALSE(all.partial);
  std::set<std::string> folders;
  for (auto& it : all.items) folders.insert(it["folder"]);
  EXPECT_EQ(folders, (std::set<std::string>{"INBOX", "Archive", "Trash"}));

  ov::SearchLimits two;
  two.max_folders = 2;  // inbox and the next in menu order (drafts): the archive is left out
  auto cut = search(text("fatura"), "", two);
  EXPECT_TRUE(cut.partial);
  EXPECT_FALSE(cut.timed_out);
  ASSERT_EQ(cut.items.size(), 1u);
  EXPECT_EQ(cut.items[0]["folder"], "INBOX");

  ov::SearchLimits none;
  none.budget = std::chrono::milliseconds(0);
  auto late = search(text("fatura"), "", none);
  EXPECT_TRUE(late.partial);
  EXPECT_TRUE(late.timed_out);
}

}  // namespace
