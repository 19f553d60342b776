import { describe, expect, it } from "vitest";
import { DEFAULT_DATE_PREFS } from "../core/datetime";
import { badgeOf, calendarDay, canPreview, cardName, dateBadge, icsFile, isDangerous, isVcard, whenLine, zipFileName, type Invite } from "./attachmentModel";

describe("attachment rows", () => {
  it.each([
    ["fatura.pdf.exe", true],
    ["rapor.exe.", true],
    ["rapor.EXE . ", true],
    ["kurulum.MsIxBundle", true],
    ["ayar.settingcontent-ms", true],
    // A right-to-left override makes "fatura\u202Egpj.exe" read as "fatura exe.jpg".
    ["fatura\u202Egpj.exe", true],
    ["notlar.txt", false],
    ["exe", false],
    ["rapor.pdf", false],
  ])("%j is dangerous: %s", (name, want) => expect(isDangerous(name)).toBe(want));

  it.each([
    ["fatura.PDF", "PDF", "#dc2626"],
    ["tablo.csv", "CSV", "#16a34a"],
    ["sunum.pptx", "PPTX", "#ea580c"],
    ["foto.jpeg", "JPEG", "#7c3aed"],
    ["arsiv.rar", "RAR", "#64748b"],
    ["notlar.markdown", "MARK", "#475569"],
    ["README", "DOS", "#475569"],
  ])("%j has the badge %s on %s", (name, label, colour) => expect(badgeOf(name)).toEqual({ label, colour }));

  it.each([
    ["image/png", 1000, true],
    ["IMAGE/JPG; name=a.jpg", 1000, true],
    ["application/pdf", 26214399, true],
    ["application/pdf", 26214400, false],
    ["image/svg+xml", 1000, false],
    ["text/html", 10, false],
  ])("%s of %d bytes can be previewed: %s", (contentType, size, want) => expect(canPreview({ index: 0, contentType, size })).toBe(want));

  it.each([
    ['Mart: "fatura" <2026>?', "Mart_ _fatura_ _2026_.zip"],
    ["", "ekler.zip"],
    ["x".repeat(90), "x".repeat(80) + ".zip"],
  ])("the archive of %j is %j", (subject, want) => expect(zipFileName(subject)).toBe(want));

  it.each([
    [{ contentType: "text/vcard; charset=utf-8", filename: "a" }, true],
    [{ contentType: "TEXT/X-VCARD" }, true],
    [{ contentType: "application/octet-stream", filename: "Deniz.VCF" }, true],
    [{ contentType: "text/plain", filename: "kart.vcard" }, true],
    [{ contentType: "text/calendar", filename: "davet.ics" }, false],
  ])("%j is a vCard: %s", (a, want) => expect(isVcard({ index: 0, ...a })).toBe(want));
});

describe("contact card names", () => {
  it.each([
    [{ displayName: "Ayşe Yılmaz", firstName: "A" }, "Ayşe Yılmaz"],
    [{ displayName: " ", firstName: "Ayşe", lastName: "Yılmaz" }, "Ayşe Yılmaz"],
    [{ lastName: "Yılmaz" }, "Yılmaz"],
    [{ nickname: "Ayşo", organization: "Orvane" }, "Ayşo"],
    [{ organization: "Orvane" }, "Orvane"],
    [{ emails: [{ value: "" }, { value: "a@o.test" }], phones: [{ value: "+90" }] }, "a@o.test"],
    [{ phones: [{ value: "+90 532" }] }, "+90 532"],
    [{}, "(adsız)"],
  ])("%j shows as %j", (c, want) => expect(cardName(c)).toBe(want));
});

describe("invitation texts", () => {
  const prefs = DEFAULT_DATE_PREFS; // Europe/Istanbul, 24-hour
  it("reads a timed event in the preferred zone and an all-day one as its date", () => {
    const timed: Invite = { start: "2026-03-31T21:30:00Z", end: "2026-03-31T22:30:00Z", location: "Oda 3" };
    expect(dateBadge(timed, prefs)).toEqual({ month: "NİS", day: 1 });
    expect(whenLine(timed, prefs, "tr")).toBe("1 Nisan Çarşamba · 00:30–01:30 · Oda 3");
    expect(calendarDay(timed.start, prefs)).toBe("2026-04-01");
    const allDay: Invite = { start: "2026-12-05", allDay: true };
    expect(dateBadge(allDay, prefs)).toEqual({ month: "ARA", day: 5 });
    expect(whenLine(allDay, prefs, "tr")).toBe("5 Aralık Cumartesi · tüm gün");
    expect(calendarDay("2026-12-05", prefs)).toBe("2026-12-05");
  });
});

describe("the calendar file", () => {
  const now = new Date("2026-05-01T08:00:00Z");
  const lines = (inv: Invite) => icsFile(inv, now)!.split("\r\n");

  it("carries the event, its organiser, its rule and a reminder, in order", () => {
    expect(
      lines({
        uid: "e1@demo",
        summary: "Plan, bütçe; karar",
        start: "2026-05-10T09:00:00Z",
        end: "2026-05-10T10:00:00Z",
        location: "Oda\\3",
        description: "Gündem:\n1. bütçe\u0007",
        organizer: { name: 'Ekin "E" Kaya', email: "ekin@orvane.test" },
        repeat: { freq: "weekly", interval: 0, count: 4 },
      }),
    ).toEqual([
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//Orvane//Masaustu//TR",
      "BEGIN:VEVENT",
      "UID:e1@demo",
      "DTSTAMP:20260501T080000Z",
      "DTSTART:20260510T090000Z",
      "DTEND:20260510T100000Z",
      "SUMMARY:Plan\\, bütçe\\; karar",
      "LOCATION:Oda\\\\3",
      "DESCRIPTION:Gündem:\\n1. bütçe",
      'ORGANIZER;CN="Ekin E Kaya":mailto:ekin@orvane.test',
      "RRULE:FREQ=WEEKLY;INTERVAL=1;COUNT=4",
      "BEGIN:VALARM",
      "TRIGGER:-PT15M",
      "ACTION:DISPLAY",
      "DESCRIPTION:Hatırlatma",
      "END:VALARM",
      "END:VEVENT",
      "END:VCALENDAR",
    ]);
  });

  it.each<[string, Invite, string[], string[]]>([
    ["an all-day event by dates", { start: "2026-05-10", end: "2026-05-11", allDay: true }, ["DTSTART;VALUE=DATE:20260510", "DTEND;VALUE=DATE:20260511"], ["DTEND:"]],
    ["no end, no summary, no UID", { start: "2026-05-10T09:00:00Z" }, ["SUMMARY:Etkinlik", `UID:${now.getTime()}@orvane`], ["DTEND", "LOCATION", "ORGANIZER", "RRULE"]],
    ["an organiser address with a colon", { start: "2026-05-10T09:00:00Z", organizer: { email: "a:b@x.test" } }, [], ["ORGANIZER"]],
    ["an organiser without a name", { start: "2026-05-10T09:00:00Z", organizer: { email: "a@x.test" } }, ['ORGANIZER;CN="a@x.test":mailto:a@x.test'], []],
    ["a rule until a date", { start: "2026-05-10T09:00:00Z", repeat: { freq: "daily", interval: 2, until: "2026-06-01" } }, ["RRULE:FREQ=DAILY;INTERVAL=2;UNTIL=20260601"], []],
    ["a rule until a time", { start: "2026-05-10T09:00:00Z", repeat: { freq: "monthly", until: "2026-09-01T21:00:00Z" } }, ["RRULE:FREQ=MONTHLY;INTERVAL=1;UNTIL=20260901T210000Z"], []],
  ])("%s", (_, inv, has, hasNot) => {
    const l = lines(inv);
    for (const x of has) expect(l).toContain(x);
    for (const x of hasNot) expect(l.some((y) => y.startsWith(x))).toBe(false);
  });

  it("keeps only the first 4000 characters of the description", () => {
    const d = lines({ start: "2026-05-10T09:00:00Z", description: "a".repeat(5000) }).find((l) => l.startsWith("DESCRIPTION:a"));
    expect(d).toBe(`DESCRIPTION:${"a".repeat(4000)}`);
  });

  it.each([[{}], [{ start: "yarın" }]])("is not made without a readable start: %j", (inv) => expect(icsFile(inv, now)).toBeNull());
});
