// The vCard reader: the forms real address books write, and the bounds that cut a hostile file.
#include <gtest/gtest.h>

#include "contacts/vcard.h"

namespace {

using ov::parse_vcards;

TEST(VCard, ReadsTheFormsAddressBooksWrite) {
  struct Case {
    const char* name;
    std::string text;
    std::string field, want;
  } cases[] = {
      {"escaped separators stay in their component", "BEGIN:VCARD\nVERSION:3.0\nORG:A\\;B Ltd;Satış\nEND:VCARD\n",
       "organization", "A;B Ltd"},
      {"department", "BEGIN:VCARD\nVERSION:3.0\nORG:A\\;B Ltd;Satış\nEND:VCARD\n", "department", "Satış"},
      {"tab folding", "BEGIN:VCARD\r\nFN:Uzun\r\n\t Ad\r\nEND:VCARD\r\n", "display_name", "Uzun Ad"},
      {"byte order mark and lower-case names", "\xEF\xBB\xBF" "begin:vcard\nfn:Küçük\nend:vcard\n", "display_name", "Küçük"},
      {"quoted-printable UTF-8 over soft breaks",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=96zg=C3=BC=\r\nr Ayd=C4=B1n\r\nEND:VCARD\r\n",
       "display_name", "Özgür Aydın"},
      {"undeclared Turkish code page", "BEGIN:VCARD\r\nFN:\xDE\x65yma\r\nEND:VCARD\r\n", "display_name", "Şeyma"},
      {"a nested agent card is skipped", "BEGIN:VCARD\nFN:Asıl\nAGENT:\nBEGIN:VCARD\nFN:Vekil\nEND:VCARD\nTITLE:Şef\nEND:VCARD\n",
       "display_name", "Asıl"},
      {"and its owner keeps reading", "BEGIN:VCARD\nFN:Asıl\nAGENT:\nBEGIN:VCARD\nFN:Vekil\nEND:VCARD\nTITLE:Şef\nEND:VCARD\n",
       "job_title", "Şef"},
      {"a full birthday", "BEGIN:VCARD\nFN:x\nBDAY:1985-04-12\nEND:VCARD\n", "birthday", "1985-04-12"},
      {"a birthday without a year", "BEGIN:VCARD\nFN:x\nBDAY:--0412\nEND:VCARD\n", "birthday", "--04-12"},
      {"an address", "BEGIN:VCARD\nFN:x\nADR;TYPE=work:;;Atatürk Cd. 5;İzmir;;35000;Türkiye\nEND:VCARD\n", "address",
       "work|Atatürk Cd. 5|İzmir|35000|Türkiye"},
  };
  for (auto& c : cases) {
    auto f = parse_vcards(c.text);
    ASSERT_EQ(f.contacts.size(), 1u) << c.name;
    auto& v = f.contacts[0];
    std::string got = c.field == "organization" ? v.organization
                      : c.field == "department" ? v.department
                      : c.field == "display_name" ? v.display_name
                      : c.field == "job_title" ? v.job_title
                      : c.field == "birthday" ? v.birthday
                      : v.addresses.empty() ? ""
                                            : v.addresses[0].label + "|" + v.addresses[0].street + "|" + v.addresses[0].city +
                                                  "|" + v.addresses[0].postcode + "|" + v.addresses[0].country;
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_FALSE(f.truncated) << c.name;
  }
}

TEST(VCard, EmptyAndUnfinishedCardsYieldNothing) {
  for (std::string text : {std::string(), std::string("BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n"),
                           std::string("BEGIN:VCARD\nFN:Yarım\n"), std::string("FN:Kartsız\n"), std::string("\0\0\0", 3)})
    EXPECT_TRUE(parse_vcards(text).contacts.empty()) << text;
}

TEST(VCard, HostileFilesAreCutNotFollowed) {
  std::string many;
  for (size_t i = 0; i <= ov::kMaxVCards; ++i) many += "BEGIN:VCARD\nFN:k" + std::to_string(i) + "\nEND:VCARD\n";
  auto f = parse_vcards(many);
  EXPECT_EQ(f.contacts.size(), ov::kMaxVCards);
  EXPECT_TRUE(f.truncated);

  // One endless folded line: the value is cut at the line bound.
  std::string folded = "BEGIN:VCARD\nNOTE:";
  for (int i = 0; i < 20000; ++i) folded += "\n xxxxxxxxxx";
  folded += "\nFN:Sonra\nEND:VCARD\n";
  f = parse_vcards(folded);
  ASSERT_EQ(f.contacts.size(), 1u);
  EXPECT_TRUE(f.cut);
  EXPECT_FALSE(f.truncated) << "only a cut value, every card was read";
  EXPECT_EQ(f.contacts[0].display_name, "Sonra");
  EXPECT_LE(f.contacts[0].notes.size(), 4000u * 4);

  std::string props = "BEGIN:VCARD\nFN:Çok\n";
  for (size_t i = 0; i < ov::kMaxVCardProperties + 10; ++i) props += "EMAIL:a" + std::to_string(i) + "@x.example\n";
  f = parse_vcards(props + "END:VCARD\n");
  ASSERT_EQ(f.contacts.size(), 1u);
  EXPECT_EQ(f.contacts[0].emails.size(), 20u);
  EXPECT_TRUE(f.cut);
  EXPECT_FALSE(f.truncated) << "only a cut value, every card was read";
}

}  // namespace
