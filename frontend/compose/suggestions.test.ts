import { describe, expect, it } from "vitest";
import {
  fold,
  hintLine,
  pickSuggestion,
  readContactsAnswer,
  readSuggestAnswer,
  stripPrefixes,
  subjectListFits,
  subjectSuggestions,
  visibleSuggestions,
  type AddressSuggestion,
} from "./suggestions";

const contact = (address: string, name = ""): AddressSuggestion => ({ kind: "contact", address, name, members: [] });
const recent = (address: string): AddressSuggestion => ({ kind: "recent", address, name: "", members: [] });
const group = (name: string, ...addrs: string[]): AddressSuggestion => ({ kind: "group", address: "", name, groupId: name, members: addrs.map((address) => ({ address })) });

describe("address suggestions", () => {
  it.each([
    ["an address already in the field (any case) is not offered", [contact("Ekin@Orvane.test"), contact("kaan@orvane.test")], ["ekin@orvane.test"], [], ["kaan@orvane.test"]],
    ["a hidden recent entry is dropped, a contact with that address is not", [recent("eski@x.com"), contact("ESKI@x.com")], [], ["eski@x.com"], ["ESKI@x.com"]],
    ["the same address twice shows once", [contact("a@x.com"), recent("A@x.com")], [], [], ["a@x.com"]],
    ["a group stays while one member is missing", [group("Ekip", "a@x.com", "b@x.com")], ["a@x.com"], [], ["Ekip"]],
    ["a group whose members are all there goes", [group("Ekip", "a@x.com", "b@x.com")], ["A@x.com", "b@x.com"], [], []],
  ])("%s", (_name, items, list, hidden, want) => {
    expect(visibleSuggestions(items, list, hidden).map((i) => (i.kind === "group" ? i.name : i.address))).toEqual(want);
  });

  it("shows at most eight rows", () => {
    const items = Array.from({ length: 12 }, (_, i) => contact(`k${i}@x.com`));
    expect(visibleSuggestions(items, [], [])).toHaveLength(8);
  });

  it("picking a group adds each missing member once, keeping what is there", () => {
    const g = group("Ekip", "a@x.com", "B@x.com", "c@x.com", "b@x.com");
    expect(pickSuggestion(g, ["b@x.com"])).toEqual(["b@x.com", "a@x.com", "c@x.com"]);
    expect(pickSuggestion(contact("a@x.com"), ["A@x.com"])).toEqual(["A@x.com"]);
  });

  it("reads the service answers and drops malformed entries", () => {
    expect(
      readSuggestAnswer({
        items: [
          { kind: "contact", address: " ekin@orvane.test ", name: "Ekin" },
          { kind: "group", name: "Ekip", groupId: 7, members: ["a@x.com", { address: "b@x.com", name: "B" }, 5] },
          { kind: "group", name: "Boş", members: [] },
          { kind: "recent", address: "" },
          null,
        ],
      }).map((i) => [i.kind, i.address, i.groupId, i.members.map((m) => m.address)]),
    ).toEqual([
      ["contact", "ekin@orvane.test", undefined, []],
      ["group", "", "7", ["a@x.com", "b@x.com"]],
    ]);
    expect(readSuggestAnswer(null)).toEqual([]);
    expect(readContactsAnswer({ contacts: [{ address: "a@x.com", name: "A" }, { name: "adresi yok" }] })).toEqual([
      { kind: "recent", address: "a@x.com", name: "A", members: [] },
    ]);
  });
});

describe("subject suggestions", () => {
  it.each([
    ["İSTANBUL Şubesi", "istanbul subesi"],
    ["Çağrı Öğün", "cagri ogun"],
    ["Kâğıt ÎMAN Ûmit", "kagit iman umit"],
    ["Café naïve", "cafe naive"],
    ["IŞIK", "isik"],
  ])("folds %j to %j", (s, want) => expect(fold(s)).toBe(want));

  it.each([
    ["Re: Fwd: Toplantı", "Toplantı"],
    ["  YNT:  ilt: RE[3]: Bütçe   taslağı ", "Bütçe taslağı"],
    ["AW: WG: Sv: Vs: Tr: R: Plan", "Plan"],
    ["Yan:Yanıt bekleniyor", "Yanıt bekleniyor"],
    ["Rapor: Ekim", "Rapor: Ekim"],
    ["Re:", ""],
    ["İLT: Duyuru", "Duyuru"],
  ])("strips %j to %j", (s, want) => expect(stripPrefixes(s)).toBe(want));

  const sent = [
    { subject: "Re: Haftalık rapor", date: "2026-03-02T10:00:00Z" },
    { subject: "Aylık RAPOR özeti", date: "2026-03-01T10:00:00Z" },
    { subject: "Fwd: haftalik rapor", date: "2026-02-20T10:00:00Z" },
    { subject: "Rapor", date: "2026-02-10T10:00:00Z" },
    { subject: "Raporlar arşivi" },
    { subject: "" },
    { subject: 42 },
    { subject: "Gizli rapor" },
  ];

  it("offers each earlier subject once, those starting with the text first, without the text itself or hidden ones", () => {
    expect(subjectSuggestions("rapor", sent, ["Re: GİZLİ RAPOR"])).toEqual([
      { subject: "Raporlar arşivi", date: null },
      { subject: "Haftalık rapor", date: "2026-03-02T10:00:00Z" },
      { subject: "Aylık RAPOR özeti", date: "2026-03-01T10:00:00Z" },
    ]);
  });

  it("needs two characters and keeps at most eight", () => {
    expect(subjectSuggestions("r", sent, [])).toEqual([]);
    const many = Array.from({ length: 20 }, (_, i) => ({ subject: `Plan ${i}` }));
    expect(subjectSuggestions("pl", many, [])).toHaveLength(8);
  });

  it.each([
    ["Haftalık", "haft", true],
    ["Haftalık rapor", "haftalik", true],
    ["Haf", "haft", false],
    ["H", "h", false],
  ])("a list for %j fits %j: %s", (current, debounced, want) => expect(subjectListFits(current, debounced)).toBe(want));
});

describe("the hint line", () => {
  it("names the first problem address and counts the others", () => {
    const h = hintLine(["ekin@orvane.test", "ali@firma.con", "bozuk", "geri@x.com"], new Map([["geri@x.com", "mailbox full"]]));
    expect(h).toMatchObject({ address: "ali@firma.con", fix: true, more: 2 });
  });

  it("offers no fix when the fixed address is already there, and names a bounce", () => {
    expect(hintLine(["ali@firma.con", "ali@firma.com"], new Map())).toMatchObject({ fix: false, more: 0 });
    expect(hintLine(["Geri@X.com"], new Map([["geri@x.com", "user unknown"]]))).toEqual({
      address: "Geri@X.com",
      text: "Bu adres daha önce geri döndü: {reason}",
      vars: { reason: "user unknown" },
      fix: false,
      more: 0,
    });
    expect(hintLine(["ekin@orvane.test"], new Map())).toBeNull();
  });
});
