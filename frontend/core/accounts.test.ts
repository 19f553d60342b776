import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { buildDictionary } from "./dict";
import { installDictionary, setLanguage } from "./i18n";
import {
  codeReady,
  cleanCode,
  deviceName,
  initialOf,
  isAddress,
  parseKnown,
  pendingOf,
  pendingSummary,
  readKnown,
  rememberKnown,
  withKnown,
  writeKnown,
  type KnownAccount,
} from "./accounts";
import { KEYS } from "./storage";

// A tiny in-memory storage: these tests run without a DOM.
beforeEach(() => {
  const data = new Map<string, string>();
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, String(v)),
    removeItem: (k: string) => void data.delete(k),
    key: (i: number) => [...data.keys()][i] ?? null,
    get length() {
      return data.size;
    },
  };
});
afterEach(async () => {
  installDictionary(null);
  await setLanguage("tr");
});

describe("known accounts", () => {
  const entry = (email: string, at: number): KnownAccount => ({ email, name: "", at });

  it("stores the address trimmed and lower-cased, newest first, replacing an older entry", () => {
    let list = withKnown([], "a@orvane.test", "A", 1);
    list = withKnown(list, "b@orvane.test", "B", 2);
    list = withKnown(list, "  A@Orvane.TEST ", "Ayşe", 3);
    expect(list).toEqual([
      { email: "a@orvane.test", name: "Ayşe", at: 3 },
      { email: "b@orvane.test", name: "B", at: 2 },
    ]);
  });

  it("the eleventh address pushes the oldest out", () => {
    let list: KnownAccount[] = [];
    for (let i = 1; i <= 11; i++) list = withKnown(list, `u${i}@orvane.test`, "", i);
    expect(list).toHaveLength(10);
    expect(list[0].email).toBe("u11@orvane.test");
    expect(list.map((e) => e.email)).not.toContain("u1@orvane.test");
  });

  it("cuts the name to 120 characters", () => {
    expect(withKnown([], "a@orvane.test", "x".repeat(200), 1)[0].name).toHaveLength(120);
  });

  it.each([
    ["not an array", { email: "a@b.co" }, []],
    ["entries without a string address are dropped", [{ email: 5 }, null, "x", { name: "n" }, { email: "a@b.co", name: "A", at: 7 }], [{ email: "a@b.co", name: "A", at: 7 }]],
    ["a missing name or time is defaulted", [{ email: "a@b.co" }], [{ email: "a@b.co", name: "", at: 0 }]],
    ["only the first ten are kept", Array.from({ length: 12 }, (_, i) => entry(`u${i}@b.co`, i)), Array.from({ length: 10 }, (_, i) => entry(`u${i}@b.co`, i))],
  ])("reading: %s", (_n, raw, out) => expect(parseKnown(raw)).toEqual(out));

  it("writing an empty list removes the key", () => {
    rememberKnown("a@orvane.test", "A", 1);
    expect(readKnown()).toHaveLength(1);
    writeKnown([]);
    expect(localStorage.getItem(KEYS.knownAccounts)).toBeNull();
  });
});

describe("sign-in fields", () => {
  it.each([
    ["deniz@orvane.test", true],
    ["deniz@orvane.t", false],
    ["deniz@orvane", false],
    ["deniz orvane@x.test", false],
    ["@orvane.test", false],
    ["a@b@orvane.test", false],
  ])("isAddress(%j) is %s", (text, out) => expect(isAddress(text)).toBe(out));

  it.each([
    ["123456", "123456", true],
    ["123-456", "123-456", true],
    ["12345", "12345", false],
    ["12 34 5a6", "123456", true],
    ["1234-567890", "1234-567890", true],
    ["1234-5678901234", "1234-5678901", true],
    ["------", "------", false],
  ])("code %j keeps %j, ready: %s", (typed, kept, ready) => {
    expect(cleanCode(typed)).toBe(kept);
    expect(codeReady(cleanCode(typed))).toBe(ready);
  });

  it.each([
    ["ilkay", "x@y.co", "İ"],
    ["ırmak", "x@y.co", "I"],
    ["", "şule@orvane.test", "Ş"],
    ["   ", "ümit@orvane.test", "Ü"],
    ["😀 Ekin", "e@y.co", "😀"],
  ])("initial of %j / %j is %s", (name, email, out) => expect(initialOf(name, email)).toBe(out));

  it("names the device with the platform word and the translated product name", async () => {
    expect(deviceName()).toBe("Windows · Orvane Masaüstü");
    installDictionary(buildDictionary());
    await setLanguage("en");
    expect(deviceName()).toBe("Windows \u00b7 Orvane Desktop");
  });
});

describe("pending work summary", () => {
  const answer = [
    { accountId: "other", send: 9, snooze: 9, followup: 9 },
    { accountId: "acc1", send: 2, snooze: 0, followup: 1 },
  ];

  it.each([
    [{ send: 2, snooze: 0, followup: 1 }, "2 planlı mail zamanı gelince gönderilecek, 1 yanıt hatırlatması çalışmaya devam edecek."],
    [{ send: 0, snooze: 3, followup: 0 }, "3 ertelenen mail zamanı gelince gelen kutusuna dönecek."],
    [
      { send: 1, snooze: 1, followup: 1 },
      "1 planlı mail zamanı gelince gönderilecek, 1 ertelenen mail zamanı gelince gelen kutusuna dönecek, 1 yanıt hatırlatması çalışmaya devam edecek.",
    ],
    [{ send: 0, snooze: 0, followup: 0 }, ""],
  ])("%j", (counts, out) => expect(pendingSummary({ accountId: "x", ...counts })).toBe(out));

  it("takes this account's entry; an unreadable answer or entry counts as nothing", () => {
    expect(pendingOf(answer, "acc1")).toEqual({ accountId: "acc1", send: 2, snooze: 0, followup: 1 });
    expect(pendingOf(null, "acc1")).toEqual({ accountId: "acc1", send: 0, snooze: 0, followup: 0 });
    expect(pendingOf([{ accountId: "acc1", send: "2", snooze: -1, followup: NaN }], "acc1")).toEqual({
      accountId: "acc1",
      send: 0,
      snooze: 0,
      followup: 0,
    });
  });

  it("reads naturally in English, one or many", async () => {
    installDictionary(buildDictionary());
    await setLanguage("en");
    expect(pendingSummary({ accountId: "x", send: 1, snooze: 2, followup: 0 })).toBe(
      "1 scheduled email will be sent when due, 2 snoozed emails will return to the inbox when due.",
    );
  });
});
