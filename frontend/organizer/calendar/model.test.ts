// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { buildRule, describeRule, layoutDay, nthWeekday, occurrencesOfDay, parseRule, reminderLabel, viewRange, viewTitle, zonedMs, type Occurrence } from "./model";
import { shouldSchedule, taskReminders, type Reminder } from "./reminders";
import { normaliseLink, parseAttendees } from "./EventEditor";

const TZ = "Europe/Istanbul";

function occ(key: string, start: string, end: string, allDay = false): Occurrence {
  return {
    key, id: key, seriesId: null, occurrence: null, calendarId: "c", title: key, location: "", url: "", description: "",
    allDay, start, end, tz: TZ, rrule: null, recurring: false, exception: false, status: "confirmed", myStatus: "accepted",
    organizer: null, attendees: [], reminders: [], color: null, busy: true,
  };
}

describe("ranges and titles", () => {
  it.each([
    ["month", "2026-03-12", "2026-02-23", "2026-04-06", "Mart 2026"],
    ["week", "2026-03-12", "2026-03-09", "2026-03-16", "9–15 Mart 2026"],
    ["week", "2026-03-31", "2026-03-30", "2026-04-06", "30 Mar – 5 Nis 2026"],
    ["day", "2026-03-12", "2026-03-12", "2026-03-13", "12 Mart 2026 Perşembe"],
    ["agenda", "2026-03-12", "2026-03-12", "2026-04-11", "12 Mar – 10 Nis 2026"],
  ] as const)("%s of %s", (mode, day, from, to, title) => {
    expect(viewRange(mode, day, 1)).toEqual({ from, to });
    expect(viewTitle(mode, day, 1, "tr")).toBe(title);
  });
});

describe("days and columns", () => {
  it("puts all-day events first and keeps zero-length events at the day's start", () => {
    const list = [
      occ("late", "2026-03-12T09:00:00Z", "2026-03-12T10:00:00Z"),
      occ("band", "2026-03-12", "2026-03-13", true),
      occ("midnight", "2026-03-11T21:00:00Z", "2026-03-11T21:00:00Z"),
      occ("yesterday", "2026-03-11T10:00:00Z", "2026-03-11T21:00:00Z"),
    ];
    expect(occurrencesOfDay(list, "2026-03-12", TZ).map((o) => o.key)).toEqual(["band", "midnight", "late"]);
  });

  it("three overlapping events take three columns; one starting at their end starts a new group at full width", () => {
    const at = (h: number) => new Date(zonedMs("2026-03-12", h * 60, TZ)).toISOString();
    const placed = layoutDay([occ("a", at(10), at(11)), occ("b", at(10), at(11)), occ("c", at(10), at(11)), occ("d", at(11), at(12))], "2026-03-12", TZ);
    expect(placed.map((p) => [p.item.key, p.column, p.columns])).toEqual([
      ["a", 0, 3],
      ["b", 1, 3],
      ["c", 2, 3],
      ["d", 0, 1],
    ]);
  });
});

describe("recurrence rules", () => {
  it("a weekly rule without days uses the start's weekday", () => {
    expect(buildRule({ freq: "WEEKLY", interval: 1, byDay: [], byMonthDay: null, count: null, until: null }, "2026-03-12", false, TZ)).toBe("FREQ=WEEKLY;BYDAY=TH");
  });
  it.each([
    ["2026-04-29", "-1WE"], // the 29th of a 30-day month: no Wednesday a week later
    ["2026-03-12", "2TH"],
    ["2026-03-21", "3SA"],
    ["2026-03-28", "-1SA"], // the last Saturday, though the 4th
  ])("the nth weekday of %s is %s", (day, code) => expect(nthWeekday(day)).toBe(code));
  it("ends on the date at 23:59:59 local time, in UTC; all-day rules end on the date", () => {
    const r = { freq: "DAILY" as const, interval: 2, byDay: [], byMonthDay: null, count: null, until: "20260401" };
    expect(buildRule(r, "2026-03-12", false, TZ)).toBe("FREQ=DAILY;INTERVAL=2;UNTIL=20260401T205959Z");
    expect(buildRule(r, "2026-03-12", true, TZ)).toBe("FREQ=DAILY;INTERVAL=2;UNTIL=20260401");
  });
  it.each([
    ["FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "Her hafta · hafta içi"],
    ["FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", "2 haftada bir · Pazartesi, Çarşamba"],
    ["FREQ=MONTHLY;BYDAY=-1FR;COUNT=6", "Her ay · son Cuma · 6 kez"],
    ["FREQ=MONTHLY;BYMONTHDAY=15", "Her ay · 15. gün"],
    ["FREQ=DAILY;BYHOUR=9", "Özel tekrar (FREQ=DAILY;BYHOUR=9)"],
  ])("%s reads %s", (rule, text) => expect(describeRule(rule, "tr")).toBe(text));
  it("rules outside the edited subset are complex", () => {
    expect(parseRule("FREQ=WEEKLY;BYDAY=1MO")).toBeNull();
    expect(parseRule("FREQ=HOURLY")).toBeNull();
    expect(parseRule("FREQ=MONTHLY;BYDAY=2TU")).not.toBeNull();
  });
});

describe("reminder labels", () => {
  it.each([
    [15, false, "15 dakika önce"],
    [0, true, "Gün başında"],
    [-540, true, "Aynı gün 09:00"],
    [-600, true, "10:00 (aynı gün)"],
    [4320, false, "3 gün önce"],
    [90, false, "90 dakika önce"],
  ])("%i minutes (all day %s)", (m, allDay, label) => expect(reminderLabel(m, allDay)).toBe(label));
});

describe("the reminder engine's choices", () => {
  const now = Date.parse("2026-03-12T10:00:00Z");
  const r = (at: number, key = "k"): Reminder => ({ key, account: "a", kind: "event", target: "e", title: "", location: "", start: "", allDay: false, at });
  it("rings one 5 minutes late at once, not one 15 minutes late, nor one already rung", () => {
    expect(shouldSchedule(r(now - 5 * 60000), {}, now)).toBe(true);
    expect(shouldSchedule(r(now - 15 * 60000), {}, now)).toBe(false);
    expect(shouldSchedule(r(now + 60000), { k: now - 1000 }, now)).toBe(false);
  });
  it("takes open tasks reminded within 6 hours, and overdue ones still owed", () => {
    const tasks = [
      { id: "1", title: "Soon", done: false, dueDate: "2026-03-12", dueTime: "14:00", remindAt: now + 3600000 },
      { id: "2", title: "Done", done: true, dueDate: null, dueTime: null, remindAt: now + 3600000 },
      { id: "3", title: "Far", done: false, dueDate: null, dueTime: null, remindAt: now + 7 * 3600000 },
      { id: "4", title: "Owed", done: false, dueDate: null, dueTime: null, remindAt: now - 86400000, reminderPending: true },
      { id: "5", title: "Past", done: false, dueDate: null, dueTime: null, remindAt: now - 86400000 },
    ];
    const got = taskReminders("a", tasks, now);
    expect(got.map((x) => x.key)).toEqual([`task:1:${now + 3600000}`, `task:4:${now - 86400000}`]);
    expect(got[0].due).toBe("12 Mar 14:00");
  });
});

describe("editor input", () => {
  it("attendees are split, lower-cased and kept when valid", () => {
    expect(parseAttendees("Ayse@X.example; bad, kaan@y.example  ayse@x.example")).toEqual(["ayse@x.example", "kaan@y.example"]);
  });
  it.each([
    ["meet.example/abc", "https://meet.example/abc"],
    ["http://x.example", "http://x.example"],
    ["javascript:alert(1)", null],
    ["", ""],
  ])("link %s", (text, out) => expect(normaliseLink(text)).toBe(out));
});
