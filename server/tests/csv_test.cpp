// Address-book files: the CSV reader and writer (quoting, separators, encodings, the Google
// and Outlook columns, hostile tables) and vCard writing read back by the vCard reader.
#include <gtest/gtest.h>

#include "contacts/address_book.h"
#include "contacts/csv.h"
#include "contacts/vcard.h"

namespace {

using json = nlohmann::json;

TEST(Csv, SplitsFieldsTheWaySpreadsheetsWriteThem) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> want;
  } cases[] = {
      {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"quoted separator and doubled quote", "\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}},
      {"a line break inside quotes", "\"line 1\r\nline 2\",z\r\n", {{"line 1\r\nline 2", "z"}}},
      {"CRLF, LF and a missing final newline", "a\r\nb\nc", {{"a"}, {"b"}, {"c"}}},
      {"blank lines are skipped", "a\n\n\nb\n", {{"a"}, {"b"}}},
      {"empty fields stay", ",,\n", {{"", "", ""}}},
      {"a quote inside an unquoted field is text", "5\" disk,x\n", {{"5\" disk", "x"}}},
      {"an unclosed quote runs to the end", "a,\"open\nstill\n", {{"a", "open\nstill\n"}}},
  };
  for (auto& c : cases) EXPECT_EQ(ov::read_csv(c.text, ',', 100).rows, c.want) << c.name;
}

TEST(Csv, GuessesTheSeparatorFromTheHeader) {
  EXPECT_EQ(ov::guess_separator("Ad;Soyad;E-posta\nx;y;z\n"), ';');
  EXPECT_EQ(ov::guess_separator("First Name\tLast Name\n"), '\t');
  EXPECT_EQ(ov::guess_separator("\"a;b\",c,d\n"), ',');
}

TEST(Csv, ReadsGoogleOutlookAndPlainTables) {
  // Google's numbered columns, several values in one cell and its group labels.
  auto g = ov::parse_contacts_csv(
      "Name,Given Name,Family Name,Group Membership,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
      "Organization 1 - Name,Organization 1 - Title,Birthday\n"
      "Ayşe Yılmaz,Ayşe,Yılmaz,* myContacts ::: Arkadaşlar,* Work,ayse@x.example ::: ayse2@x.example,Mobile,+90 532 000 00 00,"
      "Kuzey,Şef,--04-12\n");
  ASSERT_EQ(g.contacts.size(), 1u);
  auto& a = g.contacts[0];
  EXPECT_EQ(a.display_name, "Ayşe Yılmaz");
  ASSERT_EQ(a.emails.size(), 2u);
  EXPECT_EQ(a.emails[0].label, "work");
  EXPECT_EQ(a.emails[1].value, "ayse2@x.example");
  EXPECT_EQ(a.phones.at(0).label, "mobile");
  EXPECT_EQ(a.organization, "Kuzey");
  EXPECT_EQ(a.job_title, "Şef");
  EXPECT_EQ(a.birthday, "--04-12");
  EXPECT_EQ(a.categories, std::vector<std::string>{"Arkadaşlar"});

  // Outlook's fixed columns, month-first birthdays and its "no birthday" mark.
  auto o = ov::parse_contacts_csv(
      "\xEF\xBB\xBF" "First Name,Last Name,E-mail Address,Mobile Phone,Business Phone,Company,Business City,Birthday,Categories\r\n"
      "Mehmet,Demir,mehmet@x.example,0532,0212,Atlas,İzmir,4/12/1985,Atlas;Proje\r\n"
      "Emre,Koç,emre@x.example,,,,,0/0/00,\r\n");
  ASSERT_EQ(o.contacts.size(), 2u);
  EXPECT_EQ(o.contacts[0].first_name, "Mehmet");
  EXPECT_EQ(o.contacts[0].phones.size(), 2u);
  EXPECT_EQ(o.contacts[0].phones[0].label, "mobile");
  EXPECT_EQ(o.contacts[0].phones[1].label, "work");
  ASSERT_EQ(o.contacts[0].addresses.size(), 1u);
  EXPECT_EQ(o.contacts[0].addresses[0].label, "work");
  EXPECT_EQ(o.contacts[0].addresses[0].city, "İzmir");
  EXPECT_EQ(o.contacts[0].birthday, "1985-04-12");
  EXPECT_EQ(o.contacts[0].categories, (std::vector<std::string>{"Atlas", "Proje"}));
  EXPECT_EQ(o.contacts[1].birthday, "");

  // Turkish headers, semicolons and the Windows code page a local spreadsheet writes.
  auto t = ov::parse_contacts_csv("Ad;Soyad;E-posta\n\xDE\x65yma;\xD6zt\xFCrk;seyma@x.example\n");
  ASSERT_EQ(t.contacts.size(), 1u);
  EXPECT_EQ(t.contacts[0].first_name, "Şeyma");
  EXPECT_EQ(t.contacts[0].last_name, "Öztürk");

  // UTF-16 with its byte order mark.
  std::string u16 = "\xFF\xFE";
  for (char ch : std::string("Name,E-mail Address\nBora,b@x.example\n")) u16 += ch, u16 += '\0';
  auto w = ov::parse_contacts_csv(u16);
  ASSERT_EQ(w.contacts.size(), 1u);
  EXPECT_EQ(w.contacts[0].emails.at(0).value, "b@x.example");

  // Rows with nothing a contact is made of are counted, not kept.
  auto e = ov::parse_contacts_csv("Name,Notes\n,yalnız not\nDeniz,\n");
  EXPECT_EQ(e.contacts.size(), 1u);
  EXPECT_EQ(e.invalid, 1u);
}

TEST(Csv, HostileTablesAreCut) {
  std::string many = "Name\n";
  for (size_t i = 0; i < ov::kMaxFileContacts + 50; ++i) many += "k" + std::to_string(i) + "\n";
  auto f = ov::parse_contacts_csv(many);
  EXPECT_EQ(f.contacts.size(), ov::kMaxFileContacts);
  EXPECT_TRUE(f.truncated);

  std::string wide(ov::kMaxCsvColumns * 3, ',');
  auto t = ov::read_csv(wide + "\n", ',', 10);
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].size(), ov::kMaxCsvColumns);
  EXPECT_TRUE(t.cut);
  EXPECT_FALSE(t.truncated);

  std::string huge = "Name,Notes\nx,\"" + std::string(ov::kMaxCsvFieldBytes * 2, 'a') + "\"\n";
  t = ov::read_csv(huge, ',', 10);
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[1][1].size(), ov::kMaxCsvFieldBytes);
  auto n = ov::parse_contacts_csv(huge);
  ASSERT_EQ(n.contacts.size(), 1u);
  EXPECT_LE(n.contacts[0].notes.size(), 4000u);

  // NUL bytes and a header of nothing but separators yield no contacts and no crash.
  EXPECT_TRUE(ov::parse_contacts_csv(std::string("\0\0,\0\n\0", 6)).contacts.empty());
  EXPECT_TRUE(ov::parse_contacts_csv(",,,\n,,,\n").contacts.empty());
}

TEST(Csv, FieldsAreQuotedAndFormulasDisarmed) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {" padded", "\" padded\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"-2+3", "'-2+3"},
      {"+90 532 111 22 33", "+90 532 111 22 33"},
      {"-", "-"},
  };
  for (auto& c : cases) EXPECT_EQ(ov::csv_field(c.in), c.out) << c.in;
  // Reading takes the apostrophe off again.
  auto f = ov::parse_contacts_csv("Name,Notes\nx,'=1+2\n");
  ASSERT_EQ(f.contacts.size(), 1u);
  EXPECT_EQ(f.contacts[0].notes, "=1+2");
}

json sample_record() {
  return json::parse(R"({"displayName":"Özgür Aydın, Dr.","firstName":"Özgür","lastName":"Aydın","nickname":"Özi",
    "organization":"A;B Ltd","department":"Satış","jobTitle":"Müdür",
    "emails":[{"label":"work","value":"ozgur@x.example"},{"label":"özel","value":"o2@x.example"}],
    "phones":[{"label":"mobile","value":"+90 532 000 11 22"},{"label":"fax","value":"0212 000"}],
    "urls":[{"label":"","value":"https://x.example"}],
    "addresses":[{"label":"home","street":"Atatürk Cd. 5","city":"İzmir","region":"Konak","postcode":"35000","country":"Türkiye"}],
    "birthday":"--02-29","notes":"Çok satırlı\nnot; virgül, ve \"tırnak\""})");
}

void expect_same(const ov::ParsedContact& p, const json& rec, bool all_labels) {
  json back = ov::contact_record(p);
  for (const char* k : {"firstName", "lastName", "organization", "jobTitle", "birthday", "notes"}) EXPECT_EQ(back[k], rec[k]) << k;
  ASSERT_EQ(back["emails"].size(), 2u);
  EXPECT_EQ(back["emails"][1]["value"], "o2@x.example");
  EXPECT_EQ(back["phones"], rec["phones"]);
  if (all_labels) EXPECT_EQ(back["emails"], rec["emails"]);
  EXPECT_EQ(back["addresses"][0]["city"], "İzmir");
}

TEST(VCardWriter, FoldsLongLinesAndReadsBackTheSameContact) {
  json rec = sample_record();
  rec["notes"] = std::string(300, 'x') + " Ğğ " + std::string(100, 'y');
  std::string card = ov::write_vcard(rec, {"Atlas, Proje"});
  size_t start = 0;
  while (start < card.size()) {
    size_t end = card.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 75u) << card.substr(start, end - start);
    start = end + 2;
  }
  auto f = ov::parse_vcards(card);
  ASSERT_EQ(f.contacts.size(), 1u);
  expect_same(f.contacts[0], rec, true);
  EXPECT_EQ(f.contacts[0].display_name, "Özgür Aydın, Dr.");
  EXPECT_EQ(f.contacts[0].department, "Satış");
  EXPECT_EQ(f.contacts[0].categories, std::vector<std::string>{"Atlas, Proje"});
}

TEST(CsvWriter, BothStylesReadBack) {
  json rec = sample_record();
  rec["birthday"] = "1980-02-29";
  for (auto style : {ov::CsvStyle::google, ov::CsvStyle::outlook}) {
    std::string text = ov::write_contacts_csv({{rec, {"Atlas"}}}, style);
    auto f = ov::parse_contacts_csv(text);
    ASSERT_EQ(f.contacts.size(), 1u) << text;
    expect_same(f.contacts[0], rec, style == ov::CsvStyle::google);
    EXPECT_EQ(f.contacts[0].categories, std::vector<std::string>{"Atlas"});
  }
}

}  // namespace
