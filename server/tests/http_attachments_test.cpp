// Downloads of a message's files over real TLS: all attachments as one ZIP (read back with
// unzip), the whole message as an .eml, and the contacts of vCard attachments with their
// import into the address book.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "harness.h"

using ovt::json;

namespace {

std::string part(const std::string& type, const std::string& name, const std::string& body, bool base64 = false) {
  return "--b\r\nContent-Type: " + type + "; name=\"" + name + "\"\r\nContent-Disposition: attachment; filename=\"" + name +
         "\"\r\n" + (base64 ? "Content-Transfer-Encoding: base64\r\n" : "") + "\r\n" + body + "\r\n";
}

std::string with_parts(const std::string& subject, const std::string& parts) {
  static int n = 0;
  return "From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: " + subject +
         "\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\nMessage-ID: <att" + std::to_string(++n) +
         "@orvane.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
         "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEkler ekte.\r\n" + parts + "--b--\r\n";
}

// Runs a command on a file holding `bytes` and answers its output.
std::string run_on(const std::string& bytes, const std::string& command, const std::string& dir) {
  std::string path = dir + "/got.zip";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string out;
  FILE* p = popen((command + " " + path + " 2>&1").c_str(), "r");
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

class AttachmentsTest : public ovt::TwoAccountsTest {};

TEST_F(AttachmentsTest, AllAttachmentsComeAsOneZipWithCleanUniqueNames) {
  std::string big(200000, 'a');
  std::string parts = part("text/plain", "rapor.txt", "ilk rapor") + part("text/plain", "RAPOR.txt", "ikinci rapor") +
                      part("application/octet-stream", "../../etc/pass:wd", "x") +
                      part("text/plain", "=?utf-8?B?w5bEn3JlbmNpIGxpc3Rlc2kudHh0?=", big) +
                      part("image/png", "nokta.png", "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", true);
  int64_t uid = srv->deliver("deniz@orvane.test", with_parts("Haftalık: rapor/özet?", parts))["uid"];
  auto r = call("GET", "/attachments-zip?folder=inbox&uid=" + std::to_string(uid));
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.headers.find("Content-Type")->second, "application/zip");
  std::string cd = r.headers.find("Content-Disposition")->second;
  // (the client library gives header values percent-decoded)
  EXPECT_NE(cd.find("filename*=UTF-8''Haftalık_ rapor_özet_.zip"), std::string::npos) << cd;

  // unzip checks every CRC and lists the names as stored (UTF-8, no directories).
  std::string test = run_on(r.raw, "unzip -t", srv->data_dir());
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  std::string list = run_on(r.raw, "unzip -Z1", srv->data_dir());
  EXPECT_EQ(list, "rapor.txt\nRAPOR (2).txt\n_.._etc_pass_wd\nÖğrenci listesi.txt\nnokta.png\n");
  std::string second = run_on(r.raw, "unzip -p", srv->data_dir());
  EXPECT_NE(second.find("ilk rapor"), std::string::npos);
  EXPECT_NE(second.find(big), std::string::npos);
  EXPECT_LT(r.raw.size(), big.size() / 10);  // text is deflated

  // A message with no attachments, another account's message, and no such message.
  int64_t bare = srv->deliver("deniz@orvane.test", "From: a@x.example\r\nTo: deniz@orvane.test\r\nSubject: x\r\n\r\nMerhaba\r\n")["uid"];
  EXPECT_EQ(call("GET", "/attachments-zip?folder=inbox&uid=" + std::to_string(bare)).body["code"], "no_attachments");
  EXPECT_EQ(call("GET", "/attachments-zip?folder=inbox&uid=999").status, 404);
  EXPECT_EQ(call("GET", "/attachments-zip?folder=inbox&uid=0").status, 400);
  EXPECT_EQ(as_ekin("GET", "/attachments-zip?folder=inbox&uid=" + std::to_string(uid)).status, 404);
}

TEST_F(AttachmentsTest, TheWholeMessageDownloadsAsAnEmlNamedAfterItsSubject) {
  std::string raw = with_parts("Sözleşme: son hâli", part("text/plain", "a.txt", "a"));
  int64_t uid = srv->deliver("deniz@orvane.test", raw)["uid"];
  auto r = call("GET", "/raw?folder=inbox&uid=" + std::to_string(uid) + "&download=1");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.headers.find("Content-Type")->second, "message/rfc822");
  std::string cd = r.headers.find("Content-Disposition")->second;
  EXPECT_EQ(cd.rfind("attachment; ", 0), 0u) << cd;
  EXPECT_NE(cd.find("Sözleşme_ son hâli.eml"), std::string::npos) << cd;
  EXPECT_NE(r.raw.find("Subject: S"), std::string::npos);
  EXPECT_NE(r.raw.find("Ekler ekte."), std::string::npos);
  int64_t untitled = srv->deliver("deniz@orvane.test", "From: a@x.example\r\nTo: deniz@orvane.test\r\n\r\nMerhaba\r\n")["uid"];
  cd = call("GET", "/raw?folder=inbox&uid=" + std::to_string(untitled) + "&download=1").headers.find("Content-Disposition")->second;
  EXPECT_NE(cd.find("filename=\"posta.eml\""), std::string::npos) << cd;
}

const std::string kCards30 =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ayşe Yılmaz\r\nN:Yılmaz;Ayşe;;;\r\nORG:Kuzey Lojistik;Satış\r\nTITLE:Müdür\\, bölge\r\n"
    "item1.EMAIL;TYPE=INTERNET,WORK:ayse@kuzey.example\r\nTEL;TYPE=CELL:+90 532 000 00 01\r\n"
    "NOTE:uzun bir not satırı\r\n  katlanmış\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ekin Aksoy\r\nEMAIL:EKIN@orvane.test\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Demir;Mehmet;;;\r\nNICKNAME:Memo,Mehmo\r\nEMAIL:mehmet@atlas.example\r\nEND:VCARD\r\n";
const std::string kCard40 =
    "BEGIN:VCARD\nVERSION:4.0\nFN:Burak Şahin\nEMAIL;TYPE=home:burak@ev.example\nTEL;VALUE=uri;TYPE=\"voice,work\":tel:+90-212-555-0000\n"
    "END:VCARD\n";
const std::string kCard21 =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=WINDOWS-1254;ENCODING=QUOTED-PRINTABLE:=DE=FDk;=C7a=F0la=\r\nr\r\n"
    "TEL;CELL:05320000002\r\nEND:VCARD\r\n";

TEST_F(AttachmentsTest, VcardAttachmentsBecomeContactsAndOnlyThePickedOnesAreAdded) {
  // Ekin is already in the address book.
  ASSERT_EQ(call("POST", "/addressbook/contacts/quick", json{{"address", "ekin@orvane.test"}, {"name", "Ekin"}}).status, 200);
  std::string parts = part("text/vcard", "kisiler.vcf", kCards30) + part("text/x-vcard", "burak.vcard", kCard40) +
                      part("application/octet-stream", "eski.vcf", kCard21) + part("text/plain", "not.txt", "x");
  int64_t uid = srv->deliver("deniz@orvane.test", with_parts("Kartvizitler", parts))["uid"];
  auto cards = [&](int index) {
    auto r = call("GET", "/addressbook/attachment?folder=inbox&uid=" + std::to_string(uid) + "&index=" + std::to_string(index));
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["contacts"];
  };

  json c = cards(0);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0]["displayName"], "Ayşe Yılmaz");
  EXPECT_EQ(c[0]["firstName"], "Ayşe");
  EXPECT_EQ(c[0]["lastName"], "Yılmaz");
  EXPECT_EQ(c[0]["organization"], "Kuzey Lojistik");
  EXPECT_EQ(c[0]["jobTitle"], "Müdür, bölge");
  EXPECT_EQ(c[0]["emails"], (json{{{"label", "work"}, {"value", "ayse@kuzey.example"}}}));
  EXPECT_EQ(c[0]["phones"], (json{{{"label", "mobile"}, {"value", "+90 532 000 00 01"}}}));
  EXPECT_EQ(c[0]["notes"], "uzun bir not satırı katlanmış");
  EXPECT_EQ(c[0]["exists"], false);
  EXPECT_EQ(c[1]["exists"], true);  // by address, whatever its case
  EXPECT_EQ(c[2]["nickname"], "Memo");
  EXPECT_EQ(c[2]["displayName"], "");

  json v4 = cards(1);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0]["emails"][0], (json{{"label", "home"}, {"value", "burak@ev.example"}}));
  EXPECT_EQ(v4[0]["phones"][0], (json{{"label", "work"}, {"value", "+90-212-555-0000"}}));
  json v21 = cards(2);  // named .vcf, quoted-printable in the Turkish code page
  ASSERT_EQ(v21.size(), 1u);
  EXPECT_EQ(v21[0]["lastName"], "Şık");
  EXPECT_EQ(v21[0]["firstName"], "Çağlar");
  auto not_card = call("GET", "/addressbook/attachment?folder=inbox&uid=" + std::to_string(uid) + "&index=3");
  EXPECT_EQ(not_card.body["code"], "not_a_vcard");
  EXPECT_EQ(call("GET", "/addressbook/attachment?folder=inbox&uid=" + std::to_string(uid) + "&index=9").status, 404);

  // Only the picked contact is added; known ones never twice.
  auto import = [&](json body) { return call("POST", "/addressbook/attachment/import", body); };
  json base = {{"folder", "inbox"}, {"uid", uid}, {"index", 0}};
  json pick2 = base;
  pick2["pick"] = {2};
  EXPECT_EQ(import(pick2).body, (json{{"added", 1}}));
  c = cards(0);
  EXPECT_EQ(c[0]["exists"], false);
  EXPECT_EQ(c[2]["exists"], true);
  EXPECT_EQ(import(base).body, (json{{"added", 1}}));  // no pick: all, of which only Ayşe is new
  EXPECT_EQ(import(base).body, (json{{"added", 0}}));
  auto found = call("POST", "/addressbook/lookup", json{{"addresses", {"ayse@kuzey.example", "mehmet@atlas.example"}}}).body["found"];
  EXPECT_EQ(found.size(), 2u);

  for (json bad : {json{{"folder", "inbox"}, {"uid", uid}, {"index", 0}, {"pick", {7}}},
                   json{{"folder", "inbox"}, {"uid", uid}, {"index", 0}, {"pick", "1"}},
                   json{{"folder", "inbox"}, {"uid", uid}}})
    EXPECT_EQ(import(bad).status, 400) << bad;
  EXPECT_EQ(import(json{{"folder", "inbox"}, {"uid", uid}, {"index", 3}}).status, 415);
}

}  // namespace
