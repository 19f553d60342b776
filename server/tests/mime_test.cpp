// MIME ingestion on real-world-shaped messages.
#include <gtest/gtest.h>

#include <fstream>

#include "mail/mime.h"
#include "mail/mime_bounds.h"
#include "util/clock.h"

namespace {

// Feeds sample message files and short strings to the MIME code and compares the decoded values.
// Files are read in binary mode, so line ends and raw 8-bit bytes reach the parser unchanged, and
// parse() turns them into a ParsedMessage. The attachment test keeps the raw text as well, because
// attachment_content() takes the raw message and an index, and that index has to agree with the
// order in ParsedMessage::attachments. The date, preview and HTML-to-text helpers are tested on
// literals.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ORVANE_FIXTURES) + "/" + name, std::ios::binary);
  // EXPECT is used because ASSERT works only in functions that return void.
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// When parsing fails, the failure is recorded and an empty message returned, so the caller's
// checks still run without touching an empty optional.
ov::ParsedMessage parse(const std::string& name) {
  auto p = ov::parse_message(fixture(name));
  EXPECT_TRUE(p.has_value()) << name;
  return p.value_or(ov::ParsedMessage{});
}

TEST(Mime, EncodedWordsInHeadersAndAddresses) {
  auto p = parse("encoded-words.eml");
  EXPECT_EQ(p.subject, "Şubat raporu ve bütçe önerisi");
  ASSERT_EQ(p.from.size(), 1u);
  EXPECT_EQ(p.from[0].name, "Ayşe Yılmaz");
  EXPECT_EQ(p.from[0].address, "ayse@kuzey.example");
  // A group is flattened into its members.
  ASSERT_EQ(p.to.size(), 2u);
  EXPECT_EQ(p.to[0].name, "Mehmet Öztürk");
  EXPECT_EQ(p.to[1].address, "zeynep@kaya.example");
  ASSERT_EQ(p.cc.size(), 1u);
  // The comma belongs to the name and must not split this into two recipients.
  EXPECT_EQ(p.cc[0].name, "Demir, Can");
  EXPECT_EQ(p.message_id, "rapor-2@kuzey.example");
  EXPECT_EQ(p.in_reply_to, "rapor-1@kuzey.example");
  // Ids are kept without their angle brackets and in the header's order, the direct parent last.
  EXPECT_EQ(p.references, (std::vector<std::string>{"kok@kuzey.example", "rapor-1@kuzey.example"}));
  ASSERT_TRUE(p.date_ms.has_value());
  EXPECT_EQ(*p.date_ms, 1772522100000LL);  // 2026-03-03 07:15:00 UTC
  EXPECT_NE(p.text.find("şubat raporu ekte değil"), std::string::npos) << p.text;
  EXPECT_TRUE(p.attachments.empty());
}

TEST(Mime, AlternativeGivesBothBodiesAndListHeaders) {
  auto p = parse("alternative.eml");
  EXPECT_NE(p.text.find("yapay zeka"), std::string::npos);
  EXPECT_NE(p.html.find("<h1>Başlıklar</h1>"), std::string::npos);
  EXPECT_TRUE(p.attachments.empty());
  // With value_or a missing header fails the comparison instead of throwing.
  EXPECT_EQ(p.priority.value_or(""), "high");
  EXPECT_EQ(p.read_receipt_to.value_or(""), "okundu@teknoloji.example");
  EXPECT_EQ(p.list_unsubscribe.value_or(""), "<https://teknoloji.example/cik>");
  EXPECT_EQ(p.category, "updates");
}

TEST(Mime, NestedMixedKeepsBodyAndOrdersAttachments) {
  auto raw = fixture("nested-mixed.eml");
  // Here value() throws when parsing fails and ends the test, since everything below depends on
  // the result.
  auto p = ov::parse_message(raw).value();
  EXPECT_NE(p.text.find("Teklifi iletiyorum."), std::string::npos);
  EXPECT_NE(p.html.find("cid:logo@atlas"), std::string::npos);
  // The positions checked here are the indexes passed to attachment_content() further down.
  ASSERT_EQ(p.attachments.size(), 3u);
  EXPECT_EQ(p.attachments[0].content_type, "image/png");
  EXPECT_EQ(p.attachments[0].content_id, "logo@atlas");
  EXPECT_TRUE(p.attachments[0].is_inline);
  EXPECT_EQ(p.attachments[1].filename, "teklif.pdf");
  EXPECT_EQ(p.attachments[1].content_type, "application/pdf");
  EXPECT_FALSE(p.attachments[1].is_inline);
  EXPECT_EQ(p.attachments[2].content_type, "message/rfc822");
  EXPECT_EQ(p.attachments[2].filename, "Ilk teklif.eml");

  // The bytes served for an index are the decoded part, of the size the index reported.
  auto pdf = ov::attachment_content(raw, 1).value();
  // rfind with position 0 tests for a prefix without searching the rest.
  EXPECT_EQ(pdf.bytes.rfind("%PDF-1.4", 0), 0u);
  EXPECT_EQ(pdf.bytes.size(), p.attachments[1].size);
  auto png = ov::attachment_content(raw, 0).value();
  // Skips the first byte of the PNG signature, 0x89, which is not text.
  EXPECT_EQ(png.bytes.substr(1, 3), "PNG");
  auto inner = ov::attachment_content(raw, 2).value();
  EXPECT_NE(inner.bytes.find("Subject: Ilk teklif"), std::string::npos);
  // An index equal to the count gives an empty optional, not an exception.
  EXPECT_FALSE(ov::attachment_content(raw, 3).has_value());
}

TEST(Mime, InlineImagesWithContentIds) {
  auto p = parse("inline-images.eml");
  EXPECT_NE(p.html.find("cid:plan1"), std::string::npos);
  ASSERT_EQ(p.attachments.size(), 2u);
  EXPECT_EQ(p.attachments[0].filename, "plan1.png");
  EXPECT_EQ(p.attachments[0].content_id, "plan1");
  EXPECT_EQ(p.attachments[1].content_id, "plan2");
  EXPECT_EQ(p.attachments[1].content_type, "image/gif");
  EXPECT_EQ(p.attachments[1].size, 43u);
  for (auto& a : p.attachments) EXPECT_TRUE(a.is_inline);
}

TEST(Mime, BrokenCharsetsStillGiveValidUtf8) {
  auto p = parse("broken-charset.eml");
  // Raw 8-bit header bytes and an unknown charset label fall back to the Turkish code page.
  EXPECT_EQ(p.from.at(0).name, "Gökhan Arslan");
  EXPECT_NE(p.subject.find("Şantiye ziyareti"), std::string::npos) << p.subject;
  EXPECT_EQ(p.text, "Güvenlik ekipmanını unutmayın.");
  // A message is accepted without a date. The field stays empty rather than 0, so it has to be
  // checked before use.
  EXPECT_FALSE(p.date_ms.has_value());
  ASSERT_EQ(p.attachments.size(), 1u);
  EXPECT_EQ(p.attachments[0].filename, "notlar.txt");
}

TEST(Mime, DatesForHeadersInAnyZone) {
  // 2026-12-01 06:30:05 UTC; an instant that crosses a day, a month and a year in some zones.
  const int64_t t = 1796106605000;
  // Offsets are in minutes. For -420 the clock goes back 7 hours, from 06:30:05 to 23:30:05 on the
  // day before, which is also the month before. The last row is one second before midnight UTC on
  // 31 December and lands in the next year at +0300.
  struct Case { int64_t ms; int offset; const char* want; } cases[] = {
      {t, 0, "Tue, 01 Dec 2026 06:30:05 +0000"},
      {t, ov::kTurkeyOffsetMinutes, "Tue, 01 Dec 2026 09:30:05 +0300"},
      {t, -420, "Mon, 30 Nov 2026 23:30:05 -0700"},
      {t, 330, "Tue, 01 Dec 2026 12:00:05 +0530"},
      {1798761599000, 180, "Fri, 01 Jan 2027 02:59:59 +0300"},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::rfc5322_date(c.ms, c.offset), c.want) << c.offset;
}

// Mail as servers pass it on, quirks and all (the shapes of a public MIME test corpus): each
// is taken, and its text is found.
TEST(Mime, QuirkyMailIsTakenAndShowsItsText) {
  struct Case {
    const char* name;
    std::string raw;
    const char* text;      // in the body
    size_t attachments;
  } cases[] = {
      {"no headers at all", "just some words\nwithout any header lines at all\n",
       "just some words", 0},
      {"MIME headers only", "Content-Type: text/plain; charset=us-ascii\nMIME-Version: 1.0\n\nonly the body\n",
       "only the body", 0},
      {"a type without subtype", "From: a@b.example\nContent-Type: text; charset=us-ascii\n\nno subtype here\n",
       "no subtype here", 0},
      {"no blank line after the headers", "From: a@b.example\nSubject: s\ncounter to RFC 2822, no blank line\n",
       "counter to RFC 2822", 0},
      {"inline text with a file name",
       "From: a@b.example\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n"
       "Content-Disposition: inline; filename=\"msg.txt\"\n\na simple kind of mirror\n--B--\n",
       "a simple kind of mirror", 1},
      {"text named by its type only",
       "From: a@b.example\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain; name=\"msg.txt\"\n"
       "\nto reflect upon our own\n--B--\n",
       "to reflect upon our own", 1},
      {"an unknown text subtype", "Content-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/x-one\n\nBlah\n--B--\n",
       "Blah", 0},
      {"a boundary that never comes",
       "From: a@b.example\nContent-Type: multipart/mixed; boundary=\"BOUNDARY\"\n\nHi there,\nThis is the dingus fish.\n",
       "This is the dingus fish.", 0},
      {"a multipart without boundary", "From: a@b.example\nContent-Type: multipart/alternative;\n\nBlah blah blah\n",
       "Blah blah blah", 0},
  };
  for (auto& c : cases) {
    auto p = ov::parse_message(c.raw);
    ASSERT_TRUE(p.has_value()) << c.name;
    EXPECT_NE(p->text.find(c.text), std::string::npos) << c.name << ": " << p->text;
    EXPECT_EQ(p->attachments.size(), c.attachments) << c.name;
  }
  EXPECT_FALSE(ov::parse_message("").has_value());
  EXPECT_FALSE(ov::parse_message(" \r\n\t\n").has_value());

  // Text and HTML parts side by side (not forms of one content): the HTML body holds them all,
  // in their order, where the reading pane would have shown the HTML alone.
  auto mixed = ov::parse_message(
      "From: a@b.example\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\nfirst <plain>\n"
      "--B\nContent-Type: text/html\n\n<p>second</p>\n--B\nContent-Type: text/plain\n\nthird\n--B--\n");
  EXPECT_EQ(mixed->html, "<pre>first &lt;plain&gt;</pre>\n<hr>\n<p>second</p>\n<hr>\n<pre>third</pre>");
  auto alternative = ov::parse_message(
      "From: a@b.example\nContent-Type: multipart/alternative; boundary=B\n\n--B\nContent-Type: text/plain\n\nplain\n"
      "--B\nContent-Type: text/html\n\n<p>rich</p>\n--B--\n");
  EXPECT_EQ(alternative->html, "<p>rich</p>");
}

// A forward as attachment, a message that is nothing but another one, and a digest: each inner
// message is read with its headers and body (and stays an attachment).
TEST(Mime, AttachedMessagesAreReadAsMessages) {
  struct Case {
    const char* name;
    std::string raw;
    std::vector<std::pair<std::string, std::string>> inner;  // subject, text
  } cases[] = {
      {"the whole body", "Content-Type: message/rfc822\nSubject: The enclosing message\n\nSubject: An enclosed message\n"
       "From: Ayşe <ayse@kuzey.example>\n\nHere is the body of the message.\n",
       {{"An enclosed message", "Here is the body of the message."}}},
      {"a digest", "From: a@b.example\nContent-Type: multipart/digest; boundary=B\n\n--B\n\nSubject: ee\n\nmessage 1\n"
       "--B\nContent-Type: message/rfc822\n\nSubject: ff\n\nmessage 2\n--B--\n",
       {{"ee", "message 1"}, {"ff", "message 2"}}},
      {"forwarded, inside another", "From: a@b.example\nContent-Type: multipart/mixed; boundary=B\n\n--B\n\nsee below\n"
       "--B\nContent-Type: message/rfc822\n\nSubject: outer\nContent-Type: multipart/mixed; boundary=C\n\n--C\n\nouter text\n"
       "--C\nContent-Type: message/rfc822\n\nSubject: inner\n\ninner text\n--C--\n--B--\n",
       {{"outer", "outer text"}, {"inner", "inner text"}}},
  };
  for (auto& c : cases) {
    auto p = ov::parse_message(c.raw);
    ASSERT_TRUE(p.has_value()) << c.name;
    ASSERT_EQ(p->embedded.size(), c.inner.size()) << c.name;
    for (size_t i = 0; i < c.inner.size(); ++i) {
      EXPECT_EQ(p->embedded[i].subject, c.inner[i].first) << c.name;
      EXPECT_NE(p->embedded[i].text.find(c.inner[i].second), std::string::npos) << c.name << ": " << p->embedded[i].text;
      ASSERT_LT(p->embedded[i].attachment, p->attachments.size()) << c.name;
      EXPECT_EQ(p->attachments[p->embedded[i].attachment].content_type, "message/rfc822") << c.name;
    }
  }
  auto whole = ov::parse_message(cases[0].raw);
  ASSERT_EQ(whole->embedded[0].from.size(), 1u);
  EXPECT_EQ(whole->embedded[0].from[0].address, "ayse@kuzey.example");
  EXPECT_EQ(whole->embedded[0].depth, 1);
  EXPECT_EQ(ov::parse_message(cases[2].raw)->embedded[1].depth, 2);
}

// What GMime would read without end or recursion is bounded before it gets there.
TEST(Mime, HostileHeadersAndNestingStayBounded) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Groups inside groups: GMime reads each level with a call of its own, off the stack.
  auto groups = ov::parse_message("From: a@b.example\r\nTo: " + repeat("g:", 50000) + "x@y.example" + repeat(";", 50000) +
                                  "\r\nSubject: groups\r\n\r\nstill here\r\n");
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ(groups->subject, "groups");
  EXPECT_NE(groups->text.find("still here"), std::string::npos);

  std::string to;
  for (int i = 0; i < 3000; ++i) to += (i ? ", " : "") + std::string("u") + std::to_string(i) + "@x.example";
  std::string refs;
  for (int i = 0; i < 500; ++i) refs += " <r" + std::to_string(i) + "@x.example>";
  auto many = ov::parse_message("From: a@b.example\r\nTo: " + to + "\r\nReferences:" + refs + "\r\n\r\nbody\r\n");
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->to.size(), ov::kMaxAddressesPerHeader);
  ASSERT_EQ(many->references.size(), ov::kMaxReferences);
  EXPECT_EQ(many->references.front(), "r0@x.example");  // the thread's root
  EXPECT_EQ(many->references.back(), "r499@x.example");  // the parent

  std::string nested = "From: a@b.example\r\n";
  for (int i = 0; i < 200; ++i) nested += "Subject: level " + std::to_string(i) + "\r\nContent-Type: message/rfc822\r\n\r\n";
  nested += "Subject: bottom\r\n\r\nbottom text\r\n";
  auto deep = ov::parse_message(nested);
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->embedded.size(), static_cast<size_t>(ov::kMaxEmbeddedDepth));
}

TEST(Mime, HtmlToTextAndPreview) {
  // Style and script contents vanish, entities are decoded, and the no-break space and the
  // paragraph break each end up as one plain space.
  EXPECT_EQ(ov::make_preview(ov::html_to_text(
                "<html><head><style>p{color:red}</style></head><body><p>Merhaba&nbsp;<b>dünya</b></p>"
                "<script>alert(1)</script><p>ikinci &amp; son</p></body></html>")),
            "Merhaba dünya ikinci & son");
  std::string long_text(500, 'a');
  long_text += "çok";
  EXPECT_EQ(ov::make_preview(long_text, 10), std::string(10, 'a'));
  // The limit counts characters, not bytes. Each ş takes two bytes in UTF-8, so three of them are
  // 6 bytes; cutting after 3 bytes would split the second letter.
  EXPECT_EQ(ov::make_preview("şşşşş", 3), "şşş");
}

}  // namespace
