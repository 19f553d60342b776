// Invitation text read with libical, the bounds checked before it, and the REPLY built from it.
#include <gtest/gtest.h>

#include "calendar/invite.h"

namespace {

std::string cal(const std::string& event, const std::string& extra = "") {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n" + extra + "BEGIN:VEVENT\r\n" + event + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

const std::string kZone =
    "BEGIN:VTIMEZONE\r\nTZID:Ofis Saati\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0300\r\n"
    "TZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

TEST(Invite, TimesAreReadInTheirZoneOrLeftFloating) {
  auto own = ov::parse_invite(cal("UID:a\r\nDTSTART;TZID=Ofis Saati:20260310T100000\r\n", kZone));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->start, "2026-03-10T07:00:00Z");
  auto floating = ov::parse_invite(cal("UID:a\r\nDTSTART:20260310T100000\r\n"));
  ASSERT_TRUE(floating);
  EXPECT_EQ(floating->start, "2026-03-10T10:00:00");
  auto none = ov::parse_invite(cal("UID:a\r\nSUMMARY:Zamansız\r\n"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->start, "");
  EXPECT_EQ(none->summary, "Zamansız");
}

TEST(Invite, TextBeyondTheBoundsOrWithoutAnEventIsNotRead) {
  std::string attendees;
  for (size_t i = 0; i <= ov::kMaxCalendarAttendees; ++i) attendees += "ATTENDEE:mailto:k" + std::to_string(i) + "@x.example\r\n";
  std::string huge(ov::kMaxCalendarBytes, 'x');
  for (std::string text : {cal("UID:a\r\n" + attendees), cal("UID:a\r\nDESCRIPTION:" + huge + "\r\n"), std::string("BEGIN:VCALENDAR\r\n"),
                           std::string("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"),
                           std::string("\0BEGIN:VEVENT", 13), std::string()})
    EXPECT_FALSE(ov::parse_invite(text)) << text.substr(0, 60);
}

TEST(Invite, AnAddressThatCouldNameSomeoneElseIsDropped) {
  for (std::string org : {"mailto:o@x.example>, b@y.example", "mailto:o@x.e\x82xample", "mailto:\"o\"@x.example", "mailto:o@x"}) {
    auto inv = ov::parse_invite(cal("UID:a\r\nDTSTART:20260310T100000Z\r\nORGANIZER:" + org + "\r\n"));
    ASSERT_TRUE(inv) << org;
    EXPECT_EQ(inv->organizer.email, "") << org;
    EXPECT_NO_THROW((void)ov::invite_json(*inv).dump()) << org;
  }
  auto ok = ov::parse_invite(cal("UID:a\r\nORGANIZER;CN=O:MAILTO:O@X.example\r\n"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->organizer.email, "o@x.example");
}

TEST(Invite, AReplyFromSomeoneNotListedAddsThemAndKeepsTheZones) {
  auto ics = ov::build_reply_calendar(
      cal("UID:a\r\nDTSTART;TZID=Ofis Saati:20260310T100000\r\nORGANIZER:mailto:o@x.example\r\n"
          "ATTENDEE:mailto:list@x.example\r\n",
          kZone),
      "deniz@orvane.test", "Deniz \"D\" Ersoy", "DECLINED", 1772700000000);
  ASSERT_TRUE(ics);
  for (const char* want : {"METHOD:REPLY", "BEGIN:VTIMEZONE", "TZID:Ofis Saati", "SEQUENCE:0", "DTSTAMP:20260305T",
                           "PARTSTAT=DECLINED", "mailto:deniz@orvane.test", "CN=Deniz D Ersoy"})
    EXPECT_NE(ics->find(want), std::string::npos) << want << "\n" << *ics;
  EXPECT_EQ(ics->find("list@x.example"), std::string::npos);
  auto back = ov::parse_invite(*ics);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->method, "REPLY");
  ASSERT_TRUE(back->replier);
  EXPECT_EQ(back->replier->status, "DECLINED");
  EXPECT_EQ(back->start, "2026-03-10T07:00:00Z");
}

}  // namespace
