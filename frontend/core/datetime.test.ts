import { describe, expect, it } from "vitest";
import {
  DEFAULT_DATE_PREFS,
  formatDate,
  formatListDate,
  formatNearFuture,
  formatShortDate,
  formatSize,
  formatTime,
  loadDatePrefs,
  normaliseDatePrefs,
  type DatePrefs,
} from "./datetime";

const P = (over: Partial<DatePrefs> = {}): DatePrefs => ({ ...DEFAULT_DATE_PREFS, ...over });
// 2026-03-05 14:07 in Istanbul (UTC+3).
const D = new Date("2026-03-05T11:07:00Z");

describe("preferences", () => {
  it("a stored value with an unknown zone is ignored entirely", () => {
    expect(loadDatePrefs({ timeZone: "Mars/Olympus", dateFormat: "yyyy-MM-dd", hour12: true })).toEqual(DEFAULT_DATE_PREFS);
    expect(loadDatePrefs({ timeZone: "Europe/Berlin", dateFormat: "bogus" })).toEqual(P({ timeZone: "Europe/Berlin" }));
  });
  it("setting values falls back per field", () => {
    expect(normaliseDatePrefs({ timeZone: "Nowhere/X", dateFormat: "dd.MM.yyyy", weekStart: 6 })).toEqual(
      P({ dateFormat: "dd.MM.yyyy", weekStart: 6 }),
    );
  });
});

describe("formatting", () => {
  it.each([
    [P(), "tr", "14:07"],
    [P({ hour12: true }), "tr", "2:07 ÖS"],
    [P({ hour12: true }), "en", "2:07 PM"],
    [P({ timeZone: "UTC", hour12: true }), "en", "11:07 AM"],
  ] as const)("time %j %s", (p, lang, out) => expect(formatTime(D, p, lang)).toBe(out));

  it("midnight in 12-hour mode is 12", () => {
    expect(formatTime(new Date("2026-03-04T21:00:00Z"), P({ hour12: true }), "en")).toBe("12:00 AM");
  });

  it.each([
    ["d MMM yyyy", "tr", "5 Mar 2026", "5 Mar"],
    ["d MMM yyyy", "en", "5 Mar 2026", "5 Mar"],
    ["dd.MM.yyyy", "tr", "05.03.2026", "05.03"],
    ["yyyy-MM-dd", "tr", "2026-03-05", "03-05"],
    ["MM/dd/yyyy", "en", "03/05/2026", "03/05"],
  ] as const)("date %s %s", (fmt, lang, full, short) => {
    expect(formatDate(D, P({ dateFormat: fmt }), lang)).toBe(full);
    expect(formatShortDate(D, P({ dateFormat: fmt }), lang)).toBe(short);
  });

  it("month names follow the language", () => {
    const aug = new Date("2026-08-09T09:00:00Z");
    expect(formatDate(aug, P(), "tr")).toBe("9 Ağu 2026");
    expect(formatDate(aug, P(), "en")).toBe("9 Aug 2026");
  });

  it.each([
    ["today", "2026-03-05T05:00:00Z", "08:00"],
    ["yesterday in the zone, though the same UTC day", "2026-03-04T20:59:00Z", "Dün"],
    ["three days ago", "2026-03-02T10:00:00Z", "Pzt"],
    ["earlier this year", "2026-01-20T10:00:00Z", "20 Oca"],
    ["last year", "2025-12-31T10:00:00Z", "31 Ara 2025"],
  ])("list date: %s", (_n, iso, out) => expect(formatListDate(new Date(iso), D, P(), "tr")).toBe(out));

  it("a list date reads each now and zone afresh", () => {
    const later = new Date("2026-03-05T12:00:00Z"); // 15:00 in Istanbul; 6 Mar 02:00 at UTC+14, where now is 6 Mar 01:07
    expect(formatListDate(later, D, P(), "tr")).toBe("15:00");
    expect(formatListDate(later, D, P({ timeZone: "Pacific/Kiritimati" }), "tr")).toBe("02:00");
    const d = new Date("2026-03-04T10:00:00Z");
    expect(formatListDate(d, D, P(), "tr")).toBe("Dün");
    expect(formatListDate(d, new Date("2026-03-06T11:07:00Z"), P(), "tr")).toBe("Çar");
  });

  it.each([
    ["2026-03-05T15:00:00Z", "Bugün 18:00"],
    ["2026-03-06T06:30:00Z", "Yarın 09:30"],
    ["2026-03-10T06:30:00Z", "10 Mar 09:30"],
    ["2027-01-02T06:30:00Z", "2 Oca 2027 09:30"],
  ])("near future %s", (iso, out) => expect(formatNearFuture(new Date(iso), D, P(), "tr")).toBe(out));

  it.each([
    [0, "tr", "0 B"],
    [1023, "tr", "1023 B"],
    [1024, "tr", "1 KB"],
    [1048575, "tr", "1024 KB"],
    [1048576 * 1.25, "tr", "1,3 MB"],
    [1048576 * 1.25, "en", "1.3 MB"],
    [1073741824 * 2, "tr", "2,0 GB"],
  ] as const)("size %d %s", (n, lang, out) => expect(formatSize(n, lang)).toBe(out));
});
