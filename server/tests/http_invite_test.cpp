// Invitations in mail over real TLS: what the message detail reads from a text/calendar
// part, the iTIP REPLY an answer sends to the organiser's mailbox, and the calendar requests
// of the invitation card (from-invite, by-uid, invite-cancel).
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

std::string enc(const std::string& v) { return httplib::detail::encode_query_param(v); }

// A message from the organiser to Deniz carrying the calendar text as an Outlook-style
// alternative (no file name) or as an attached davet.ics.
std::string invitation_mail(const std::string& ics, const std::string& method, bool as_file = false,
                            const std::string& from = "Ekin Aksoy <ekin@orvane.test>") {
  static int n = 0;
  std::string cal = "Content-Type: text/calendar; charset=utf-8; method=" + method + "\r\n";
  if (as_file) cal += "Content-Disposition: attachment; filename=\"davet.ics\"\r\n";
  return "From: " + from + "\r\nTo: deniz@orvane.test\r\nSubject: Davet\r\nDate: Tue, 03 Mar 2026 10:00:00 +0300\r\n"
         "Message-ID: <inv" + std::to_string(++n) + "@orvane.test>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "Davetlisiniz.\r\n--b\r\n" + cal + "\r\n" + ics + "--b--\r\n";
}

std::string vcalendar(const std::string& method, const std::string& event) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//TR\r\nMETHOD:" + method + "\r\nBEGIN:VEVENT\r\n" + event +
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

const std::string kMeeting =
    "UID:toplanti-42@orvane.test\r\nSEQUENCE:2\r\nDTSTAMP:20260303T070000Z\r\n"
    "DTSTART;TZID=Europe/Istanbul:20260310T100000\r\nDTEND;TZID=Europe/Istanbul:20260310T113000\r\n"
    "SUMMARY:Bütçe toplantısı\\, 2. tur\r\nLOCATION:Oda 3\r\nDESCRIPTION:Gündem:\\nbütçe\r\n"
    "ORGANIZER;CN=Ekin Aksoy:mailto:ekin@orvane.test\r\n"
    "ATTENDEE;CN=Deniz;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:DENIZ@orvane.test\r\n"
    "ATTENDEE;CN=Kaan;PARTSTAT=ACCEPTED:mailto:kaan@orvane.test\r\n";

class InviteTest : public ovt::TwoAccountsTest {
 protected:
  int64_t deliver_invite(const std::string& ics, const std::string& method, bool as_file = false) {
    return srv->deliver("deniz@orvane.test", invitation_mail(ics, method, as_file))["uid"];
  }
  json invite_of(int64_t uid, bool ekin = false) {
    std::string path = "/message?folder=inbox&uid=" + std::to_string(uid);
    auto r = ekin ? as_ekin("GET", path) : call("GET", path);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["invite"];
  }
  json by_uid(const std::string& uid) { return call("GET", "/calendar/by-uid?uid=" + enc(uid)).body["event"]; }
};

TEST_F(InviteTest, TheDetailReadsEachKindOfInvitation) {
  struct Case {
    const char* name;
    std::string method, event;
    json expect;  // the invite fields that matter for the case
  } cases[] = {
      {"timed, in a named zone", "REQUEST", kMeeting,
       {{"uid", "toplanti-42@orvane.test"}, {"method", "REQUEST"}, {"summary", "Bütçe toplantısı, 2. tur"},
        {"start", "2026-03-10T07:00:00Z"}, {"end", "2026-03-10T08:30:00Z"}, {"allDay", false},
        {"location", "Oda 3"}, {"description", "Gündem:\nbütçe"},
        {"organizer", {{"name", "Ekin Aksoy"}, {"email", "ekin@orvane.test"}}}, {"recurring", false},
        {"repeat", nullptr}, {"cancelled", false}}},
      {"all day", "REQUEST",
       "UID:tatil@x\r\nDTSTAMP:20260303T070000Z\r\nDTSTART;VALUE=DATE:20260423\r\nDTEND;VALUE=DATE:20260424\r\n"
       "SUMMARY:Tatil\r\nORGANIZER:mailto:ekin@orvane.test\r\n",
       {{"start", "2026-04-23"}, {"end", "2026-04-24"}, {"allDay", true}, {"organizer", {{"name", ""}, {"email", "ekin@orvane.test"}}}}},
      {"recurring, with a duration", "REQUEST",
       "UID:haftalik@x\r\nDTSTAMP:20260303T070000Z\r\nDTSTART:20260302T090000Z\r\nDURATION:PT45M\r\n"
       "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20260601T090000Z\r\nSUMMARY:Haftalık\r\n",
       {{"end", "2026-03-02T09:45:00Z"}, {"recurring", true},
        {"repeat", {{"freq", "WEEKLY"}, {"interval", 2}, {"count", nullptr}, {"until", "2026-06-01T09:00:00Z"}}}}},
      {"counted repeat", "REQUEST",
       "UID:gunluk@x\r\nDTSTAMP:20260303T070000Z\r\nDTSTART:20260302T090000Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\n",
       {{"repeat", {{"freq", "DAILY"}, {"interval", 1}, {"count", 5}, {"until", nullptr}}}, {"end", nullptr}}},
      {"cancelled by method", "CANCEL",
       "UID:toplanti-42@orvane.test\r\nSEQUENCE:3\r\nDTSTAMP:20260304T070000Z\r\nDTSTART:20260310T070000Z\r\n"
       "SUMMARY:Bütçe toplantısı\r\nORGANIZER:mailto:ekin@orvane.test\r\n",
       {{"method", "CANCEL"}, {"cancelled", true}}},
      {"cancelled by status", "REQUEST",
       "UID:iptal@x\r\nDTSTAMP:20260303T070000Z\r\nDTSTART:20260310T070000Z\r\nSTATUS:CANCELLED\r\n",
       {{"cancelled", true}}},
      {"an answer received", "REPLY",
       "UID:toplanti-42@orvane.test\r\nDTSTAMP:20260303T070000Z\r\nDTSTART:20260310T070000Z\r\n"
       "ORGANIZER:mailto:deniz@orvane.test\r\nATTENDEE;CN=\"Aksoy, Ekin\";PARTSTAT=TENTATIVE:mailto:Ekin@Orvane.test\r\n",
       {{"method", "REPLY"}, {"replier", {{"name", "Aksoy, Ekin"}, {"email", "ekin@orvane.test"}, {"status", "TENTATIVE"}}}}},
  };
  for (auto& c : cases) {
    json inv = invite_of(deliver_invite(vcalendar(c.method, c.event), c.method));
    ASSERT_TRUE(inv.is_object()) << c.name;
    for (auto& [k, v] : c.expect.items()) EXPECT_EQ(inv[k], v) << c.name << ": " << k;
    EXPECT_FALSE(inv.contains("myReply")) << c.name;
    if (c.method != "REPLY") {
      EXPECT_FALSE(inv.contains("replier")) << c.name;
    }
  }

  // Without a calendar part, or with one that is not iCalendar, there is no invitation.
  auto plain = srv->deliver("deniz@orvane.test",
                            "From: a@x.example\r\nTo: deniz@orvane.test\r\nSubject: x\r\n\r\nMerhaba\r\n")["uid"];
  EXPECT_TRUE(invite_of(plain).is_null());
  EXPECT_TRUE(invite_of(deliver_invite("bu bir takvim değil\r\n", "REQUEST", true)).is_null());
  std::string many;
  for (int i = 0; i < 300; ++i) many += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nDTSTART:20260302T090000Z\r\nEND:VEVENT\r\n";
  EXPECT_TRUE(invite_of(deliver_invite("BEGIN:VCALENDAR\r\n" + many + "END:VCALENDAR\r\n", "REQUEST", true)).is_null());
}

TEST_F(InviteTest, AnAnswerArrivesInTheOrganisersMailboxAsAnItipReply) {
  int64_t uid = deliver_invite(vcalendar("REQUEST", kMeeting), "REQUEST", true);
  auto r = call("POST", "/invite-reply", json{{"folder", "inbox"}, {"uid", uid}, {"status", "tentative"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body, (json{{"status", "tentative"}, {"to", "ekin@orvane.test"}}));
  EXPECT_EQ(invite_of(uid)["myReply"], "tentative");

  // Ekin, the organiser, has the answer in the inbox; its detail shows who answered how.
  ASSERT_TRUE(ovt::eventually([&] { return !items("inbox", true).empty(); }));
  json got = items("inbox", true)[0];
  EXPECT_EQ(got["subject"], "Belki: Bütçe toplantısı, 2. tur");
  json reply = invite_of(got["uid"], true);
  EXPECT_EQ(reply["method"], "REPLY");
  EXPECT_EQ(reply["uid"], "toplanti-42@orvane.test");
  EXPECT_EQ(reply["replier"], (json{{"name", "Deniz"}, {"email", "deniz@orvane.test"}, {"status", "TENTATIVE"}}));
  auto raw = as_ekin("GET", "/raw?folder=inbox&uid=" + std::to_string(got["uid"].get<int64_t>()) + "&download=1").raw;
  for (const char* want : {"method=REPLY", "In-Reply-To:"}) EXPECT_NE(raw.find(want), std::string::npos) << want;

  // The calendar text itself: the same UID and SEQUENCE, a DTSTAMP, and only Deniz, answering.
  auto detail = as_ekin("GET", "/attachment?folder=inbox&uid=" + std::to_string(got["uid"].get<int64_t>()) + "&index=0");
  ASSERT_EQ(detail.status, 200) << detail.raw;
  std::string ics = detail.raw;
  for (const char* want : {"METHOD:REPLY", "UID:toplanti-42@orvane.test", "SEQUENCE:2", "DTSTAMP:", "PARTSTAT=TENTATIVE",
                           "mailto:DENIZ@orvane.test", "ORGANIZER;CN=Ekin Aksoy:mailto:ekin@orvane.test"})
    EXPECT_NE(ics.find(want), std::string::npos) << want << "\n" << ics;
  for (const char* gone : {"kaan@orvane.test", "RSVP", "NEEDS-ACTION"}) EXPECT_EQ(ics.find(gone), std::string::npos) << gone;

  // A changed mind replaces the remembered answer; the copy is kept in Deniz's Sent folder.
  EXPECT_EQ(call("POST", "/invite-reply", json{{"folder", "inbox"}, {"uid", uid}, {"status", "declined"}}).status, 200);
  EXPECT_EQ(invite_of(uid)["myReply"], "declined");
  EXPECT_EQ(items("sent").size(), 2u);
}

TEST_F(InviteTest, AnswersThatCannotBeSentAreRefusedWithTheirReason) {
  int64_t invite = deliver_invite(vcalendar("REQUEST", kMeeting), "REQUEST");
  int64_t reply = deliver_invite(vcalendar("REPLY", "UID:u@x\r\nDTSTART:20260310T070000Z\r\nORGANIZER:mailto:deniz@orvane.test\r\n"
                                                     "ATTENDEE;PARTSTAT=ACCEPTED:mailto:ekin@orvane.test\r\n"), "REPLY");
  int64_t cancel = deliver_invite(vcalendar("CANCEL", "UID:u@x\r\nDTSTART:20260310T070000Z\r\nORGANIZER:mailto:ekin@orvane.test\r\n"), "CANCEL");
  int64_t no_org = deliver_invite(vcalendar("REQUEST", "UID:v@x\r\nDTSTART:20260310T070000Z\r\n"), "REQUEST");
  int64_t plain = srv->deliver("deniz@orvane.test", "From: a@x.example\r\nTo: deniz@orvane.test\r\nSubject: x\r\n\r\nMerhaba\r\n")["uid"];
  struct Case {
    const char* name;
    json body;
    int status;
    const char* code;
  } cases[] = {{"unknown status", {{"folder", "inbox"}, {"uid", invite}, {"status", "maybe"}}, 400, "bad_request"},
               {"no status", {{"folder", "inbox"}, {"uid", invite}}, 400, "bad_request"},
               {"a reply", {{"folder", "inbox"}, {"uid", reply}, {"status", "accepted"}}, 409, "invitation_reply"},
               {"a cancellation", {{"folder", "inbox"}, {"uid", cancel}, {"status", "accepted"}}, 409, "invitation_cancelled"},
               {"no organiser", {{"folder", "inbox"}, {"uid", no_org}, {"status", "accepted"}}, 409, "no_organizer"},
               {"no invitation", {{"folder", "inbox"}, {"uid", plain}, {"status", "accepted"}}, 404, "no_invitation"},
               {"no message", {{"folder", "inbox"}, {"uid", 999}, {"status", "accepted"}}, 404, "not_found"}};
  for (auto& c : cases) {
    auto r = call("POST", "/invite-reply", c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw;
    EXPECT_EQ(r.body["code"], c.code) << c.name;
  }
  auto tr = call("POST", "/invite-reply", json{{"folder", "inbox"}, {"uid", plain}, {"status", "accepted"}}, "tr");
  EXPECT_EQ(tr.body["error"], "Bu postada davet yok.");
  EXPECT_TRUE(items("inbox", true).empty());
}

TEST_F(InviteTest, TheCalendarAddsFindsMarksAndRemovesTheInvitedEvent) {
  int64_t invite = deliver_invite(vcalendar("REQUEST", kMeeting), "REQUEST");
  EXPECT_TRUE(by_uid("toplanti-42@orvane.test").is_null());
  ASSERT_EQ(call("POST", "/calendar/from-invite", json{{"folder", "inbox"}, {"uid", invite}}).status, 204);
  json ev = by_uid("toplanti-42@orvane.test");
  ASSERT_TRUE(ev.is_object());
  EXPECT_EQ(ev["start"], "2026-03-10T07:00:00Z");
  EXPECT_EQ(ev["status"], "confirmed");
  EXPECT_EQ(ev["myStatus"], "needs-action");
  EXPECT_EQ(ev["title"], "Bütçe toplantısı, 2. tur");

  // After an answer the same request records it; the event is not added twice.
  ASSERT_EQ(call("POST", "/calendar/from-invite", json{{"folder", "inbox"}, {"uid", invite}, {"status", "accepted"}}).status, 204);
  EXPECT_EQ(by_uid("toplanti-42@orvane.test")["myStatus"], "accepted");
  EXPECT_EQ(by_uid("toplanti-42@orvane.test")["id"], ev["id"]);
  // The calendar is Deniz's own.
  EXPECT_TRUE(as_ekin("GET", "/calendar/by-uid?uid=toplanti-42%40orvane.test").body["event"].is_null());

  // Cancelling needs the organiser's cancellation; mark keeps the event, delete removes it.
  EXPECT_EQ(call("POST", "/calendar/invite-cancel", json{{"folder", "inbox"}, {"uid", invite}, {"mode", "mark"}}).body["code"],
            "not_cancelled");
  int64_t cancel = deliver_invite(
      vcalendar("CANCEL", "UID:toplanti-42@orvane.test\r\nSEQUENCE:3\r\nDTSTART:20260310T070000Z\r\nORGANIZER:mailto:ekin@orvane.test\r\n"),
      "CANCEL");
  EXPECT_EQ(call("POST", "/calendar/invite-cancel", json{{"folder", "inbox"}, {"uid", cancel}, {"mode", "hide"}}).status, 400);
  ASSERT_EQ(call("POST", "/calendar/invite-cancel", json{{"folder", "inbox"}, {"uid", cancel}, {"mode", "mark"}}).status, 204);
  EXPECT_EQ(by_uid("toplanti-42@orvane.test")["status"], "cancelled");
  ASSERT_EQ(call("POST", "/calendar/invite-cancel", json{{"folder", "inbox"}, {"uid", cancel}, {"mode", "delete"}}).status, 204);
  EXPECT_TRUE(by_uid("toplanti-42@orvane.test").is_null());
  auto again = call("POST", "/calendar/invite-cancel", json{{"folder", "inbox"}, {"uid", cancel}, {"mode", "delete"}});
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body["code"], "event_not_found");

  // An answer received is not an event to add; by-uid wants a uid.
  int64_t reply = deliver_invite(vcalendar("REPLY", "UID:u@x\r\nDTSTART:20260310T070000Z\r\n"
                                                     "ATTENDEE;PARTSTAT=ACCEPTED:mailto:ekin@orvane.test\r\n"), "REPLY");
  EXPECT_EQ(call("POST", "/calendar/from-invite", json{{"folder", "inbox"}, {"uid", reply}}).status, 409);
  EXPECT_EQ(call("GET", "/calendar/by-uid?uid=").status, 400);
}

// An invited series keeps its added and left-out dates in the calendar, and a newer version
// of the invitation replaces them.
TEST_F(InviteTest, AnInvitedSeriesKeepsItsRdatesAndExdates) {
  const std::string series =
      "UID:seri-7@orvane.test\r\nSEQUENCE:0\r\nDTSTAMP:20260303T070000Z\r\n"
      "DTSTART;TZID=Europe/Istanbul:20260302T100000\r\nDTEND;TZID=Europe/Istanbul:20260302T110000\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE;TZID=Europe/Istanbul:20260309T100000\r\n"
      "RDATE;TZID=Europe/Istanbul:20260305T150000\r\nSUMMARY:Seri\r\nORGANIZER:mailto:ekin@orvane.test\r\n";
  auto shown = [&] {
    std::vector<std::string> out;
    auto r = call("GET", "/calendar/events?from=" + enc("2026-03-01T00:00:00Z") + "&to=" + enc("2026-04-01T00:00:00Z"));
    for (const auto& o : r.body["items"]) out.push_back(o["start"].get<std::string>());
    return out;
  };
  int64_t invite = deliver_invite(vcalendar("REQUEST", series), "REQUEST");
  ASSERT_EQ(call("POST", "/calendar/from-invite", json{{"folder", "inbox"}, {"uid", invite}}).status, 204);
  EXPECT_EQ(shown(), (std::vector<std::string>{"2026-03-02T07:00:00Z", "2026-03-05T12:00:00Z", "2026-03-16T07:00:00Z"}));

  std::string next = series;
  next.replace(next.find("SEQUENCE:0"), 10, "SEQUENCE:1");
  next.replace(next.find("20260305T150000"), 15, "20260306T150000");
  int64_t update = deliver_invite(vcalendar("REQUEST", next), "REQUEST");
  ASSERT_EQ(call("POST", "/calendar/from-invite", json{{"folder", "inbox"}, {"uid", update}}).status, 204);
  EXPECT_EQ(shown(), (std::vector<std::string>{"2026-03-02T07:00:00Z", "2026-03-06T12:00:00Z", "2026-03-16T07:00:00Z"}));
}

TEST(InviteDemoTest, TheDemoInvitationIsReadFromItsDavetIcs) {
  ServerProcess s({"--demo"}, {"ORVANE_DEMO_ANCHOR=2026-03-15"});
  auto d = s.sign_in("deniz@orvane.test", "Deniz-Demo-2026");
  std::string base = "/v1/accounts/" + d["account"]["id"].get<std::string>();
  std::string token = d["token"];
  auto found = s.api("GET", base + "/search?folder=inbox&scope=subject&q=" + enc("Çeyrek değerlendirme"), std::nullopt, token).body;
  json list = found.is_array() ? found : found["items"];
  ASSERT_FALSE(list.empty());
  auto msg = s.api("GET", base + "/message?folder=inbox&uid=" + std::to_string(list[0]["uid"].get<int64_t>()), std::nullopt, token).body;
  json inv = msg["invite"];
  ASSERT_TRUE(inv.is_object()) << msg.dump();
  EXPECT_EQ(inv["summary"], "Çeyrek değerlendirme toplantısı");
  EXPECT_EQ(inv["location"], "Toplantı Odası 3");
  EXPECT_EQ(inv["method"], "REQUEST");
  EXPECT_EQ(inv["allDay"], false);
  EXPECT_TRUE(inv["uid"].get<std::string>().rfind("davet-0-", 0) == 0) << inv["uid"];
  EXPECT_TRUE(inv["start"].get<std::string>().back() == 'Z') << inv["start"];
  EXPECT_FALSE(inv["organizer"]["email"].get<std::string>().empty());
  bool listed = false;
  for (auto& a : msg["attachments"]) listed = listed || a["filename"] == "davet.ics";
  EXPECT_TRUE(listed);
}

}  // namespace
