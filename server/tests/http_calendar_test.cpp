// The calendar over real TLS: series expanded by libical across a window (zones with their
// daylight-saving change, EXDATE, changed occurrences, all-day and floating times), edits of
// one, the following or all occurrences, import and export of hand-written calendar files
// without losing events, subscriptions read from a local HTTP server, and reminders.
#include <gtest/gtest.h>

#include "harness.h"

using ovt::json;
using ovt::ServerProcess;

namespace {

std::string enc(const std::string& v) { return httplib::detail::encode_query_param(v); }

class CalendarTest : public ovt::TwoAccountsTest {
 protected:
  json occurrences(const std::string& from, const std::string& to, bool ekin = false) {
    std::string path = "/calendar/events?from=" + enc(from) + "&to=" + enc(to);
    auto r = ekin ? as_ekin("GET", path) : call("GET", path);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  // "title start" of each occurrence, in order.
  std::vector<std::string> shown(const std::string& from, const std::string& to, bool ekin = false) {
    std::vector<std::string> out;
    json list = occurrences(from, to, ekin);
    for (const auto& o : list["items"])
      out.push_back(o["title"].get<std::string>() + " " + o["start"].get<std::string>());
    return out;
  }
  json import(const std::string& ics, bool ekin = false) {
    json body = {{"ics", ics}};
    auto r = ekin ? as_ekin("POST", "/calendar/import", body) : call("POST", "/calendar/import", body);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  json weekly_meeting() {
    auto r = call("POST", "/calendar/events",
                  json{{"title", "Haftalık"}, {"start", "2026-03-02T07:00:00Z"}, {"end", "2026-03-02T08:00:00Z"},
                       {"tz", "Europe/Istanbul"}, {"rrule", "FREQ=WEEKLY;BYDAY=MO"}});
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body;
  }
};

TEST_F(CalendarTest, ImportedSeriesExpandInTheirZoneWithExceptionsAndChangedOccurrences) {
  json r = import(ovt::read_fixture("calendar/zoned-series.ics"));
  EXPECT_EQ(r, (json{{"added", 1}, {"updated", 0}, {"failed", 0}}));
  // New York changes to daylight time on 8 March: the wall-clock 08:30 stays, the instant moves.
  EXPECT_EQ(shown("2026-03-01T00:00:00Z", "2026-05-01T00:00:00Z"),
            (std::vector<std::string>{"XYZ Project Review 2026-03-05T13:30:00Z", "XYZ Project Review 2026-03-12T12:30:00Z",
                                      "XYZ Project Review (moved) 2026-03-26T14:00:00Z",
                                      "XYZ Project Review 2026-04-02T12:30:00Z", "XYZ Project Review 2026-04-09T12:30:00Z"}));
  json first = occurrences("2026-03-05T00:00:00Z", "2026-03-06T00:00:00Z")["items"][0];
  EXPECT_EQ(first["tz"], "America/New_York");
  EXPECT_EQ(first["reminders"], json::array({15}));
  EXPECT_EQ(first["recurring"], true);
  EXPECT_EQ(first["organizer"]["email"], "mrbig@example.com");

  r = import(ovt::read_fixture("calendar/allday-floating.ics"));
  EXPECT_EQ(r, (json{{"added", 3}, {"updated", 0}, {"failed", 1}}));
  EXPECT_EQ(shown("2026-02-28T00:00:00Z", "2026-03-12T00:00:00Z"),
            (std::vector<std::string>{"Conference 2026-03-01", "Conference 2026-03-02", "Conference 2026-03-05",
                                      "XYZ Project Review 2026-03-05T13:30:00Z", "Conference (day 4 moved) 2026-03-10"}));
  json floating = occurrences("2026-01-18T00:00:00Z", "2026-01-19T00:00:00Z")["items"];
  ASSERT_EQ(floating.size(), 1u);
  EXPECT_EQ(floating[0]["start"], "2026-01-18T07:30:00");
  EXPECT_EQ(floating[0]["end"], "2026-01-18T08:30:00");
  EXPECT_EQ(floating[0]["busy"], false);
  EXPECT_EQ(shown("2027-07-01T00:00:00Z", "2027-08-01T00:00:00Z"), (std::vector<std::string>{"Bastille Day Party 2027-07-14"}));

  import(ovt::read_fixture("calendar/own-zone.ics"));
  EXPECT_EQ(shown("2026-03-10T00:00:00Z", "2026-03-10T23:00:00Z"),
            (std::vector<std::string>{"Conference (day 4 moved) 2026-03-10", "Ofis toplantısı 2026-03-10T07:00:00Z"}));
  // The same file again updates what it added.
  EXPECT_EQ(import(ovt::read_fixture("calendar/own-zone.ics")), (json{{"added", 0}, {"updated", 1}, {"failed", 0}}));
}

TEST_F(CalendarTest, ExportThenImportElsewhereShowsTheSameOccurrences) {
  for (auto f : {"calendar/zoned-series.ics", "calendar/allday-floating.ics", "calendar/own-zone.ics"})
    import(ovt::read_fixture(f));
  auto ex = call("GET", "/calendar/export");
  ASSERT_EQ(ex.status, 200) << ex.raw;
  EXPECT_EQ(ex.body["count"], 5);
  EXPECT_EQ(ex.body["filename"], "takvim.ics");
  json r = import(ex.body["ics"].get<std::string>(), true);
  EXPECT_EQ(r, (json{{"added", 5}, {"updated", 0}, {"failed", 0}}));
  for (auto [from, to] : {std::pair{"2026-01-01T00:00:00Z", "2026-06-01T00:00:00Z"}, {"2026-07-01T00:00:00Z", "2026-08-01T00:00:00Z"}}) {
    json a = occurrences(from, to)["items"], b = occurrences(from, to, true)["items"];
    ASSERT_EQ(a.size(), b.size()) << from;
    for (size_t i = 0; i < a.size(); ++i)
      for (auto k : {"title", "start", "end", "allDay", "tz", "exception", "reminders", "busy", "location"})
        EXPECT_EQ(a[i][k], b[i][k]) << k << " of " << a[i]["title"];
  }
}

TEST_F(CalendarTest, ThisFollowingAndAllEditsOfAWeeklySeries) {
  std::string id = weekly_meeting()["id"];
  const std::string march_from = "2026-03-01T00:00:00Z", march_to = "2026-04-01T00:00:00Z";
  // Move the second Monday to Tuesday, delete the third.
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "this"}, {"occurrence", "20260309T070000Z"}, {"title", "Taşındı"},
                      {"start", "2026-03-10T09:00:00Z"}, {"end", "2026-03-10T10:00:00Z"}})
                .status,
            204);
  ASSERT_EQ(call("DELETE", "/calendar/events/" + id + "?scope=this&occurrence=20260316T070000Z").status, 204);
  EXPECT_EQ(shown(march_from, march_to),
            (std::vector<std::string>{"Haftalık 2026-03-02T07:00:00Z", "Taşındı 2026-03-10T09:00:00Z",
                                      "Haftalık 2026-03-23T07:00:00Z", "Haftalık 2026-03-30T07:00:00Z"}));
  json moved = occurrences("2026-03-10T00:00:00Z", "2026-03-11T00:00:00Z")["items"][0];
  EXPECT_EQ(moved["exception"], true);
  EXPECT_EQ(moved["occurrence"], "20260309T070000Z");

  // "Following" from the 23rd splits the series: the old one ends before it.
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "following"}, {"occurrence", "20260323T070000Z"}, {"title", "Yeni saat"},
                      {"start", "2026-03-23T08:00:00Z"}, {"end", "2026-03-23T09:00:00Z"}})
                .status,
            204);
  json items = occurrences(march_from, march_to)["items"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2]["title"], "Yeni saat");
  EXPECT_EQ(items[2]["start"], "2026-03-23T08:00:00Z");
  EXPECT_NE(items[2]["seriesId"], id);
  EXPECT_EQ(items[3]["start"], "2026-03-30T08:00:00Z");
  EXPECT_EQ(items[0]["seriesId"], id);

  // "All" on the old series moves every occurrence by the change made to one.
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "all"}, {"occurrence", "20260302T070000Z"}, {"start", "2026-03-02T06:00:00Z"},
                      {"end", "2026-03-02T06:30:00Z"}})
                .status,
            204);
  EXPECT_EQ(shown(march_from, "2026-03-09T00:00:00Z"), (std::vector<std::string>{"Haftalık 2026-03-02T06:00:00Z"}));
  // Deleting the following occurrences from the first removes the whole series.
  std::string next = items[2]["seriesId"];
  ASSERT_EQ(call("DELETE", "/calendar/events/" + next + "?scope=following&occurrence=20260323T080000Z").status, 204);
  EXPECT_EQ(call("PATCH", "/calendar/events/" + next, json{{"title", "x"}}).status, 404);
}

// RDATE adds occurrences to a rule (a date-time of the event's zone, a PERIOD's start) or makes
// a series without one (all-day dates); EXDATE removes an RDATE as it removes a rule's.
const std::vector<std::string> kRdateMarch = {
    "Kurul 2026-03-02T07:00:00Z", "Nöbet 2026-03-04", "Kurul 2026-03-05T12:00:00Z", "Kurul 2026-03-09T07:00:00Z",
    "Nöbet 2026-03-11",           "Kurul 2026-03-16T07:00:00Z", "Nöbet 2026-03-18", "Kurul 2026-03-20T12:00:00Z"};

TEST_F(CalendarTest, RdatesAreShownKeptByEditsAndExported) {
  const std::string from = "2026-03-01T00:00:00Z", to = "2026-04-01T00:00:00Z";
  EXPECT_EQ(import(ovt::read_fixture("calendar/rdates.ics")), (json{{"added", 2}, {"updated", 0}, {"failed", 0}}));
  EXPECT_EQ(shown(from, to), kRdateMarch);
  json extra = occurrences("2026-03-05T00:00:00Z", "2026-03-06T00:00:00Z")["items"][0];
  EXPECT_EQ(extra["recurring"], true);
  EXPECT_EQ(extra["occurrence"], "20260305T120000Z");
  json day = occurrences("2026-03-11T00:00:00Z", "2026-03-12T00:00:00Z")["items"][0];
  EXPECT_EQ(day["recurring"], true);
  EXPECT_TRUE(day["rrule"].is_null());

  // Edits that leave the recurrence alone keep the dates.
  for (const auto& item : {extra, day}) {
    std::string title = item["title"];
    ASSERT_EQ(call("PATCH", "/calendar/events/" + item["id"].get<std::string>(),
                   json{{"scope", "all"}, {"occurrence", item["occurrence"]}, {"location", "Salon"}})
                  .status,
              204);
  }
  EXPECT_EQ(shown(from, to), kRdateMarch);
  EXPECT_EQ(occurrences("2026-03-20T00:00:00Z", "2026-03-21T00:00:00Z")["items"][0]["location"], "Salon");

  // Out and into another account: the same occurrences.
  auto ex = call("GET", "/calendar/export");
  ASSERT_EQ(ex.status, 200) << ex.raw;
  EXPECT_NE(ex.body["ics"].get<std::string>().find("RDATE"), std::string::npos);
  EXPECT_EQ(import(ex.body["ics"].get<std::string>(), true), (json{{"added", 2}, {"updated", 0}, {"failed", 0}}));
  EXPECT_EQ(shown(from, to, true), kRdateMarch);
  // And the same file again replaces, not adds.
  EXPECT_EQ(import(ex.body["ics"].get<std::string>(), true), (json{{"added", 0}, {"updated", 2}, {"failed", 0}}));
  EXPECT_EQ(shown(from, to, true), kRdateMarch);
}

TEST_F(CalendarTest, EditsOfASeriesMoveSplitAndEndItsRdates) {
  const std::string from = "2026-03-01T00:00:00Z", to = "2026-04-01T00:00:00Z";
  import(ovt::read_fixture("calendar/rdates.ics"));
  json first = occurrences("2026-03-02T00:00:00Z", "2026-03-03T00:00:00Z")["items"][0];
  std::string kurul = first["id"];
  // Moving every occurrence an hour later moves the added dates and the left-out one too.
  ASSERT_EQ(call("PATCH", "/calendar/events/" + kurul,
                 json{{"scope", "all"}, {"occurrence", "20260302T070000Z"}, {"start", "2026-03-02T08:00:00Z"},
                      {"end", "2026-03-02T09:00:00Z"}})
                .status,
            204);
  ASSERT_EQ(call("DELETE", "/calendar/events/" + kurul + "?scope=this&occurrence=20260305T130000Z").status, 204);
  ASSERT_EQ(call("PATCH", "/calendar/events/" + kurul,
                 json{{"scope", "following"}, {"occurrence", "20260316T080000Z"}, {"title", "Yeni kurul"}})
                .status,
            204);
  std::string nobet = occurrences("2026-03-04T00:00:00Z", "2026-03-05T00:00:00Z")["items"][0]["id"];
  ASSERT_EQ(call("DELETE", "/calendar/events/" + nobet + "?scope=following&occurrence=20260318").status, 204);
  EXPECT_EQ(shown(from, to),
            (std::vector<std::string>{"Kurul 2026-03-02T08:00:00Z", "Nöbet 2026-03-04", "Kurul 2026-03-09T08:00:00Z",
                                      "Nöbet 2026-03-11", "Yeni kurul 2026-03-16T08:00:00Z",
                                      "Yeni kurul 2026-03-20T13:00:00Z"}));
  // Repeating switched off leaves the start alone.
  ASSERT_EQ(call("PATCH", "/calendar/events/" + nobet, json{{"scope", "all"}, {"rrule", nullptr}}).status, 204);
  EXPECT_EQ(shown("2026-03-03T00:00:00Z", "2026-03-15T00:00:00Z"),
            (std::vector<std::string>{"Nöbet 2026-03-04", "Kurul 2026-03-09T08:00:00Z"}));
}

// Splitting a series keeps its changed occurrences: those after the split go with the new
// series (moved as far as it moved, taking the edit where they had kept the series' value), those
// before stay; deleting the following ones takes only the changed occurrences from there.
TEST_F(CalendarTest, ChangedOccurrencesGoWithTheSeriesSplitOffAndStayBeforeTheSplit) {
  std::string id = weekly_meeting()["id"];
  const std::string from = "2026-03-01T00:00:00Z", to = "2026-04-14T00:00:00Z";
  auto patch = [&](const std::string& series, json body) {
    auto r = call("PATCH", "/calendar/events/" + series, body);
    ASSERT_EQ(r.status, 204) << r.raw;
  };
  patch(id, {{"scope", "this"}, {"occurrence", "20260309T070000Z"}, {"location", "Oda 2"}});
  patch(id, {{"scope", "this"}, {"occurrence", "20260323T070000Z"}, {"title", "Sunum"}});
  patch(id, {{"scope", "this"}, {"occurrence", "20260330T070000Z"}, {"title", "Taşındı"}, {"location", "Oda 3"},
             {"start", "2026-03-31T09:00:00Z"}, {"end", "2026-03-31T10:00:00Z"}});
  ASSERT_EQ(call("DELETE", "/calendar/events/" + id + "?scope=this&occurrence=20260406T070000Z").status, 204);

  // An hour later and in another room from the 16th on.
  patch(id, {{"scope", "following"}, {"occurrence", "20260316T070000Z"}, {"location", "Salon"},
             {"start", "2026-03-16T08:00:00Z"}, {"end", "2026-03-16T09:30:00Z"}});
  EXPECT_EQ(shown(from, to),
            (std::vector<std::string>{"Haftalık 2026-03-02T07:00:00Z", "Haftalık 2026-03-09T07:00:00Z",
                                      "Haftalık 2026-03-16T08:00:00Z", "Sunum 2026-03-23T08:00:00Z",
                                      "Taşındı 2026-03-31T09:00:00Z", "Haftalık 2026-04-13T08:00:00Z"}));
  json items = occurrences(from, to)["items"];
  std::string next = items[2]["seriesId"];
  ASSERT_NE(next, id);
  struct Want {
    size_t i;
    std::string series, occurrence, location, end;
    bool exception;
  };
  for (const auto& w : std::vector<Want>{{1, id, "20260309T070000Z", "Oda 2", "2026-03-09T08:00:00Z", true},
                                         {2, next, "20260316T080000Z", "Salon", "2026-03-16T09:30:00Z", false},
                                         {3, next, "20260323T080000Z", "Salon", "2026-03-23T09:30:00Z", true},
                                         {4, next, "20260330T080000Z", "Oda 3", "2026-03-31T10:00:00Z", true}}) {
    const json& o = items[w.i];
    EXPECT_EQ(o["seriesId"], w.series) << w.i;
    EXPECT_EQ(o["occurrence"], w.occurrence) << w.i;
    EXPECT_EQ(o["location"], w.location) << w.i;
    EXPECT_EQ(o["end"], w.end) << w.i;
    EXPECT_EQ(o["exception"], w.exception) << w.i;
  }
  // A moved changed occurrence is still edited by its new identifier.
  patch(next, {{"scope", "this"}, {"occurrence", "20260323T080000Z"}, {"title", "Sunum 2"}});
  EXPECT_EQ(occurrences("2026-03-23T00:00:00Z", "2026-03-24T00:00:00Z")["items"][0]["title"], "Sunum 2");

  // Deleting from the 30th on takes the changed occurrence there; the ones before stay.
  ASSERT_EQ(call("DELETE", "/calendar/events/" + next + "?scope=following&occurrence=20260330T080000Z").status, 204);
  EXPECT_EQ(shown(from, to),
            (std::vector<std::string>{"Haftalık 2026-03-02T07:00:00Z", "Haftalık 2026-03-09T07:00:00Z",
                                      "Haftalık 2026-03-16T08:00:00Z", "Sunum 2 2026-03-23T08:00:00Z"}));
}

// An edit of all occurrences made from a changed one: its own times sent back unchanged move
// nothing, and an edited field reaches the changed occurrences that had kept the series' value.
TEST_F(CalendarTest, AnEditOfAllFromAChangedOccurrenceKeepsTheSeriesWhereItWas) {
  std::string id = weekly_meeting()["id"];
  const std::string from = "2026-03-01T00:00:00Z", to = "2026-03-24T00:00:00Z";
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "this"}, {"occurrence", "20260309T070000Z"}, {"start", "2026-03-11T09:00:00Z"},
                      {"end", "2026-03-11T10:00:00Z"}})
                .status,
            204);
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "this"}, {"occurrence", "20260316T070000Z"}, {"title", "Özel"}})
                .status,
            204);
  // The editor sends every field back: the moved occurrence's own times with the new title.
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "all"}, {"occurrence", "20260309T070000Z"}, {"title", "Kurul"},
                      {"start", "2026-03-11T09:00:00Z"}, {"end", "2026-03-11T10:00:00Z"}})
                .status,
            204);
  EXPECT_EQ(shown(from, to), (std::vector<std::string>{"Kurul 2026-03-02T07:00:00Z", "Kurul 2026-03-11T09:00:00Z",
                                                       "Özel 2026-03-16T07:00:00Z", "Kurul 2026-03-23T07:00:00Z"}));
}

// A date added before the series' start is an occurrence before its first: "following" from the
// start splits the series instead of changing all of it.
TEST_F(CalendarTest, FollowingFromTheStartKeepsAnAddedDateBeforeIt) {
  import("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//TR\r\nBEGIN:VEVENT\r\nDTSTAMP:20260101T120000Z\r\n"
         "UID:early@example.com\r\nDTSTART:20260302T070000Z\r\nDTEND:20260302T080000Z\r\nRRULE:FREQ=WEEKLY\r\n"
         "RDATE:20260226T070000Z\r\nSUMMARY:Haftalık\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const std::string from = "2026-02-20T00:00:00Z", to = "2026-03-10T00:00:00Z";
  ASSERT_EQ(shown(from, to), (std::vector<std::string>{"Haftalık 2026-02-26T07:00:00Z", "Haftalık 2026-03-02T07:00:00Z",
                                                       "Haftalık 2026-03-09T07:00:00Z"}));
  std::string id = occurrences(from, to)["items"][0]["id"];
  ASSERT_EQ(call("PATCH", "/calendar/events/" + id,
                 json{{"scope", "following"}, {"occurrence", "20260302T070000Z"}, {"title", "Yeni"}})
                .status,
            204);
  EXPECT_EQ(shown(from, to), (std::vector<std::string>{"Haftalık 2026-02-26T07:00:00Z", "Yeni 2026-03-02T07:00:00Z",
                                                       "Yeni 2026-03-09T07:00:00Z"}));
  ASSERT_EQ(call("DELETE", "/calendar/events/" + id + "?scope=following&occurrence=20260226T070000Z").status, 204);
  EXPECT_EQ(shown(from, to), (std::vector<std::string>{"Yeni 2026-03-02T07:00:00Z", "Yeni 2026-03-09T07:00:00Z"}));
}

TEST_F(CalendarTest, BadBodiesAreRefusedWithTheirText) {
  struct Case {
    json body;
    std::string text;
  } cases[] = {
      {{{"title", "x"}}, "'start' is required."},
      {{{"start", "2026-03-02T10:00:00Z"}, {"end", "2026-03-02T09:00:00Z"}}, "The end cannot be before the start"},
      {{{"start", "2026-03-02"}, {"url", "javascript:alert(1)"}}, "The link must be a valid web address"},
      {{{"start", "2026-02-30"}}, "'start' could not be read."},
      {{{"start", "2026-03-02"}, {"rrule", "FREQ=SOMETIMES"}}, "The recurrence rule could not be read."},
      {{{"start", "2026-03-02"}, {"reminders", {1, 2, 3, 4, 5, 6}}}, "'reminders' must be at most 5 numbers."},
      {{{"start", "2026-03-02"}, {"tz", "Mars/Olympus"}}, "'tz' must be a known time zone."},
  };
  for (const auto& c : cases) {
    auto r = call("POST", "/calendar/events", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body["error"], c.text) << c.body.dump();
  }
  EXPECT_EQ(call("POST", "/calendar/import", json{{"ics", "not a calendar"}}).status, 422);
  EXPECT_EQ(call("POST", "/calendar/import", json{{"ics", std::string(2000001, 'x')}}).status, 413);
}

TEST_F(CalendarTest, CalendarsDefaultsAndTheLastOneStays) {
  json cals = call("GET", "/calendar").body["calendars"];
  ASSERT_EQ(cals.size(), 1u);
  EXPECT_EQ(cals[0]["isDefault"], true);
  std::string first = cals[0]["id"];
  EXPECT_EQ(call("DELETE", "/calendar/calendars/" + first).status, 409);
  auto made = call("POST", "/calendar/calendars", json{{"name", "İş"}});
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["calendar"]["color"], "#0891b2");
  std::string work = made.body["calendar"]["id"];
  ASSERT_EQ(call("PATCH", "/calendar/calendars/" + work, json{{"isDefault", true}}).status, 204);
  auto ev = call("POST", "/calendar/events", json{{"start", "2026-03-02"}, {"end", "2026-03-03"}, {"allDay", true}});
  ASSERT_EQ(ev.status, 201);
  json item = occurrences("2026-03-01T00:00:00Z", "2026-03-04T00:00:00Z")["items"][0];
  EXPECT_EQ(item["calendarId"], work);
  EXPECT_EQ(item["reminders"], json::array());
  // A hidden calendar's events are not listed.
  ASSERT_EQ(call("PATCH", "/calendar/calendars/" + work, json{{"visible", false}}).status, 204);
  EXPECT_TRUE(occurrences("2026-03-01T00:00:00Z", "2026-03-04T00:00:00Z")["items"].empty());
  ASSERT_EQ(call("DELETE", "/calendar/calendars/" + work).status, 204);
  cals = call("GET", "/calendar").body["calendars"];
  ASSERT_EQ(cals.size(), 1u);
  EXPECT_EQ(cals[0]["isDefault"], true);
}

TEST_F(CalendarTest, RemindersComeDueAndAcknowledgedOnesStayQuiet) {
  std::string id = weekly_meeting()["id"];  // reminders default to 15 minutes
  auto alarms = [&](const std::string& from, const std::string& to) {
    auto r = call("GET", "/calendar/alarms?from=" + from + "&to=" + to);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["alarms"];
  };
  // 2026-03-09 06:45Z = 1773038700000
  json a = alarms("1773038000000", "1773039000000");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["at"], 1773038700000LL);
  EXPECT_EQ(a[0]["minutes"], 15);
  EXPECT_EQ(a[0]["seriesId"], id);
  ASSERT_EQ(call("POST", "/calendar/alarms/ack", json{{"keys", {a[0]["key"]}}}).status, 204);
  EXPECT_TRUE(alarms("1773038000000", "1773039000000").empty());
  EXPECT_EQ(alarms("1773038000000", "1773038600000").size(), 0u);
}

// A local HTTP server publishing a calendar whose text the test changes.
struct Publisher {
  httplib::Server svr;
  std::thread th;
  int port = 0;
  std::string text;
  std::mutex mu;
  Publisher() {
    svr.Get("/cal.ics", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lk(mu);
      res.set_content(text, "text/calendar");
    });
    svr.Get("/big.ics", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(6u << 20, 'x'), "text/calendar");
    });
    port = svr.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { svr.listen_after_bind(); });
  }
  ~Publisher() {
    svr.stop();
    th.join();
  }
  void set(const std::string& t) {
    std::lock_guard lk(mu);
    text = t;
  }
  std::string url(const char* path = "/cal.ics") const { return "webcal://127.0.0.1:" + std::to_string(port) + path; }
};

std::string holidays(int n) {
  std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//TR\r\nX-WR-CALNAME:Tatiller\r\n";
  for (int i = 1; i <= n; ++i)
    s += "BEGIN:VEVENT\r\nUID:h" + std::to_string(i) + "@test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:202605" +
         (i < 10 ? "0" : "") + std::to_string(i) + "\r\nSUMMARY:Tatil " + std::to_string(i) +
         "\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n";
  return s + "END:VCALENDAR\r\n";
}

TEST(CalendarSubscriptions, ReadOnlyRefreshedAndLocalAddressesRefusedOutsideTests) {
  Publisher pub;
  pub.set(holidays(2));
  {
    ServerProcess strict;
    strict.create_account("deniz@orvane.test", "parola-123456");
    json s = strict.sign_in("deniz@orvane.test", "parola-123456");
    std::string base = "/v1/accounts/" + s["account"]["id"].get<std::string>();
    auto r = strict.api("POST", base + "/calendar/subscriptions", json{{"url", pub.url()}}, s["token"], "en");
    EXPECT_EQ(r.status, 422) << r.raw;
    EXPECT_EQ(r.body["error"], "This address cannot be subscribed to (a local network address).");
  }
  ServerProcess srv({}, {"ORVANE_SERVER_SUBSCRIPTIONS_PRIVATE=1"});
  srv.create_account("deniz@orvane.test", "parola-123456");
  json s = srv.sign_in("deniz@orvane.test", "parola-123456");
  std::string token = s["token"], base = "/v1/accounts/" + s["account"]["id"].get<std::string>();
  auto r = srv.api("POST", base + "/calendar/subscriptions", json{{"url", pub.url()}}, token, "en");
  ASSERT_EQ(r.status, 201) << r.raw;
  EXPECT_EQ(r.body["added"], 2);
  EXPECT_EQ(r.body["calendar"]["name"], "Tatiller");
  EXPECT_EQ(r.body["calendar"]["readOnly"], true);
  EXPECT_EQ(r.body["calendar"]["color"], "#ca8a04");
  EXPECT_EQ(r.body["calendar"]["subscription"]["host"], "127.0.0.1:" + std::to_string(pub.port));
  std::string cal = r.body["calendar"]["id"];
  auto events = [&] {
    return srv.api("GET", base + "/calendar/events?from=2026-05-01T00:00:00Z&to=2026-06-01T00:00:00Z", std::nullopt, token)
        .body["items"];
  };
  json items = events();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["reminders"], json::array());  // a publisher's alarms do not ring here
  std::string ev = items[0]["id"];
  EXPECT_EQ(srv.api("PATCH", base + "/calendar/events/" + ev, json{{"title", "x"}}, token).status, 409);
  EXPECT_EQ(srv.api("DELETE", base + "/calendar/events/" + ev, std::nullopt, token).status, 409);

  pub.set(holidays(3));
  r = srv.api("POST", base + "/calendar/calendars/" + cal + "/refresh", json::object(), token);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["added"], 3);
  EXPECT_EQ(events().size(), 3u);
  // The same UIDs in an own calendar stay apart from the subscription's.
  auto imp = srv.api("POST", base + "/calendar/import", json{{"ics", holidays(1)}}, token);
  EXPECT_EQ(imp.body["added"], 1) << imp.raw;
  EXPECT_EQ(events().size(), 4u);

  pub.set("garbage");
  r = srv.api("POST", base + "/calendar/calendars/" + cal + "/refresh", json::object(), token, "en");
  EXPECT_EQ(r.status, 422);
  json cals = srv.api("GET", base + "/calendar", std::nullopt, token, "en").body["calendars"];
  EXPECT_EQ(cals[1]["subscription"]["error"], "The address does not hold a calendar.");
  EXPECT_EQ(events().size(), 4u);  // a failed refresh keeps what was read before

  r = srv.api("POST", base + "/calendar/subscriptions", json{{"url", pub.url("/big.ics")}}, token, "en");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body["error"], "The calendar address could not be read: the calendar is too large (at most 5 MB).");
  EXPECT_EQ(srv.api("POST", base + "/calendar/subscriptions", json{{"url", "ftp://x.example/c.ics"}}, token).status, 400);
}

}  // namespace
