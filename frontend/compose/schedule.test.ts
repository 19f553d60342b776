import { describe, expect, it } from "vitest";
import { wallTimeToInstant } from "../core/datetime";
import { pickerInstant, pickerStart, schedulable, schedulePresets } from "./schedule";

const IST = "Europe/Istanbul"; // UTC+3 all year
const BERLIN = "Europe/Berlin"; // has summer time
const utc = (s: string) => Date.parse(s);

describe("wall-clock times in a zone", () => {
  it.each([
    ["Istanbul", IST, [2026, 12, 21, 8, 0], "2026-12-21T05:00:00Z"],
    ["Berlin in winter", BERLIN, [2026, 1, 10, 8, 0], "2026-01-10T07:00:00Z"],
    ["Berlin in summer", BERLIN, [2026, 7, 10, 8, 0], "2026-07-10T06:00:00Z"],
    ["Berlin on the night clocks go forward, after the gap", BERLIN, [2026, 3, 29, 8, 0], "2026-03-29T06:00:00Z"],
    ["UTC", "UTC", [2026, 2, 28, 23, 30], "2026-02-28T23:30:00Z"],
  ] as const)("%s", (_n, zone, [y, m, d, h, mi], want) => expect(wallTimeToInstant(y, m, d, h, mi, zone)).toBe(utc(want)));
});

describe("the menu's times", () => {
  const labels = (now: string) => schedulePresets(utc(now), IST).map((p) => `${p.label}|${p.hint}|${new Date(p.at).toISOString()}`);
  it("a Wednesday morning offers this evening, tomorrow and the next Monday", () => {
    expect(labels("2026-12-16T06:00:00Z")).toEqual([
      "Bu akşam|18:00|2026-12-16T15:00:00.000Z",
      "Yarın sabah|08:00|2026-12-17T05:00:00.000Z",
      "Yarın öğleden sonra|13:00|2026-12-17T10:00:00.000Z",
      "Pazartesi sabah|21.12 08:00|2026-12-21T05:00:00.000Z",
    ]);
  });
  it("from 17:00 on there is no this evening", () => {
    expect(labels("2026-12-16T14:00:00Z")[0]).toMatch(/^Yarın sabah/); // 17:00 in Istanbul
    expect(labels("2026-12-16T13:59:00Z")[0]).toMatch(/^Bu akşam/);
  });
  it("on a Monday the Monday is a week later; the month turns over", () => {
    expect(labels("2026-12-28T06:00:00Z").at(-1)).toBe("Pazartesi sabah|04.01 08:00|2027-01-04T05:00:00.000Z");
  });
  it("late on a Sunday (already Monday in the zone) counts from the zone's day", () => {
    expect(labels("2026-12-20T22:30:00Z").at(-1)).toBe("Pazartesi sabah|28.12 08:00|2026-12-28T05:00:00.000Z");
  });
});

describe("picked times", () => {
  const now = utc("2026-12-16T06:40:00Z"); // 09:40 in Istanbul
  it("starts an hour ahead, on the full hour", () => expect(pickerStart(now, IST)).toBe("2026-12-16T10:00"));
  it.each([
    ["30 s ahead", 30000, false],
    ["61 s ahead", 61000, true],
    ["365 days ahead", 365 * 86400000, true],
    ["366 days ahead", 366 * 86400000, false],
    ["in the past", -1000, false],
  ])("%s", (_n, ahead, ok) => expect(schedulable(now + ahead, now)).toBe(ok));
  it("reads the field in the zone and refuses what is no date-time", () => {
    expect(pickerInstant("2026-12-16T10:00", IST)).toBe(utc("2026-12-16T07:00:00Z"));
    expect(pickerInstant("", IST)).toBeNaN();
    expect(pickerInstant("2026-13-01T10:00", IST)).toBeNaN();
  });
});
