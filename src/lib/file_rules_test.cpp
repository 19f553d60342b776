#include "lib/file_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/base64.h"

namespace orvane {
namespace {

TEST(FileRules, SaveableTextNames) {
  const std::pair<std::string, bool> cases[] = {
      {"notlar.txt", true}, {"NOTLAR.TXT", true}, {"davet.Ics", true}, {"kisiler.vcf", true}, {"a.csv", true},
      {".csv", true},       {"csv", false},       {"a.csv.pdf", false}, {"a.pdf", false},    {"a.txt ", false},
      {"a.tx", false},      {"", false},          {"/home/k/a.CSV", true}, {"a.\xC4\xB0CS", false},  // dotted capital I
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(saveable_text_name(name), ok) << name;
}

TEST(FileRules, Invitations) {
  const std::string begin = "BEGIN:VCALENDAR\r\n";
  const std::string end = "END:VCALENDAR";
  auto sized = [&](std::size_t n) { return begin + std::string(n - begin.size() - end.size(), 'X') + end; };
  const std::pair<std::string, bool> cases[] = {
      {begin + end, true},
      {begin + end + "\r\n", true},
      {begin + end + " \t\r\n\r\n", true},
      {sized(65536), true},
      {sized(65537), false},
      {"BEGIN:VCALENDAR\n" + end, false},
      {"begin:vcalendar\r\n" + end, false},
      {" " + begin + end, false},
      {begin + "END:VCALENDARX", false},
      {begin + "end:vcalendar", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(invitation_ok(text), ok) << text.substr(0, 40);
  EXPECT_EQ(invitation_file_name(1766246400123), "davet-1766246400123.ics");
}

TEST(FileRules, DownloadTargets) {
  EXPECT_TRUE(account_id_ok("abcd-1234"));
  EXPECT_TRUE(account_id_ok(std::string(64, 'a')));
  for (const std::string bad : {std::string("abcdefg"), std::string(65, 'a'), std::string("abcd_1234"), std::string("abcd.1234"),
                                std::string("abcd/1234"), std::string("abçd1234")}) {
    EXPECT_FALSE(account_id_ok(bad)) << bad;
  }
  EXPECT_TRUE(folder_ok(std::string(400, 'k')));
  EXPECT_FALSE(folder_ok(std::string(401, 'k')));

  EXPECT_EQ(attachment_path("acc-12345", "Gelen Kutusu/Ağ", 7, 0),
            "/v1/accounts/acc-12345/attachment?folder=Gelen%20Kutusu%2FA%C4%9F&uid=7&index=0");
  EXPECT_EQ(mail_file_path("acc-12345", "a~b_c.d-e", 4294967295u, "eml"),
            "/v1/accounts/acc-12345/raw?folder=a~b_c.d-e&uid=4294967295&download=1");
  EXPECT_EQ(mail_file_path("acc-12345", "inbox", 3, "zip"), "/v1/accounts/acc-12345/attachments-zip?folder=inbox&uid=3");
  EXPECT_EQ(mail_file_path("acc-12345", "inbox", 3, "EML"), std::nullopt);
  EXPECT_EQ(mail_file_path("acc-12345", "inbox", 3, "pdf"), std::nullopt);
}

TEST(FileRules, ContentTypes) {
  const std::pair<std::string, std::string> downloads[] = {
      {"image/png", "image/png"},
      {"text/plain;\tcharset=utf-8", "text/plain;\tcharset=utf-8"},
      {"", "application/octet-stream"},
      {"image/png; name=\"r\xC3\xA9sim.png\"", "application/octet-stream"},
      {"image/png\x7f", "application/octet-stream"},
      {"image/png\r", "application/octet-stream"},
  };
  for (const auto& [header, want] : downloads) EXPECT_EQ(download_content_type(header), want) << header;

  const std::pair<std::string, std::optional<std::string>> previews[] = {
      {"image/png", "image/png"},
      {"image/png; name=resim.png", "image/png"},
      {"image/jpeg", "image/jpeg"},
      {"image/gif;x", "image/gif"},
      {"image/webp", "image/webp"},
      {"application/pdf", "application/pdf"},
      {"image/svg+xml", std::nullopt},
      {"text/html", std::nullopt},
      {"Image/PNG", std::nullopt},
      {" image/png", std::nullopt},
      {"application/octet-stream", std::nullopt},
  };
  for (const auto& [type, want] : previews) EXPECT_EQ(preview_type(type), want) << type;
}

TEST(FileRules, Base64) {
  EXPECT_EQ(decode_base64("YWJjZA=="), "abcd");
  EXPECT_EQ(decode_base64("YWJjZA"), "abcd");
  EXPECT_EQ(decode_base64(""), "");
  for (const char* bad : {"a", "YWJjZA=", "YWJjZA===", "YW Jj", "YWJj!", "YWJj\n", "YW-_"}) {
    EXPECT_EQ(decode_base64(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(encode_base64("abcd"), "YWJjZA==");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(decode_base64(encode_base64(all)), all);
}

TEST(FileRules, FileUris) {
  EXPECT_EQ(file_uri("/tmp/Orvane/davet-1.ics"), "file:///tmp/Orvane/davet-1.ics");
  EXPECT_EQ(file_uri("/home/ağ/a b#?.ics"), "file:///home/a%C4%9F/a%20b%23%3F.ics");
}

}  // namespace
}  // namespace orvane
