import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildDictionary } from "../core/dict";
import { installDictionary, setLanguage } from "../core/i18n";
import type { NoteTarget } from "../core/notify";
import {
  clickPlan,
  FIRST_POLL_MS,
  inboxNews,
  isVip,
  vipMatcher,
  MailWatcher,
  newMailText,
  quarantineText,
  senderText,
  type InboxPage,
  type UidMemory,
  type WatchedAccount,
} from "./live";
import type { Item } from "./listModel";

const item = (uid: number, extra: Partial<Item> = {}): Item => ({ uid, seen: false, ...extra });
const uids = (items: Item[]) => items.map((i) => i.uid);

describe("what is new in an inbox", () => {
  it.each<[string, InboxPage, UidMemory, number[], UidMemory]>([
    ["first run records the baseline only", { uidValidity: 7, items: [item(12), item(11)] }, {}, [], { "a:7": 12 }],
    ["first run of an empty inbox remembers nothing", { uidValidity: 7, items: [] }, {}, [], {}],
    ["nothing above the remembered uid", { uidValidity: 7, items: [item(12), item(11)] }, { "a:7": 12 }, [], { "a:7": 12 }],
    ["one new message", { uidValidity: 7, items: [item(13), item(12)] }, { "a:7": 12 }, [13], { "a:7": 13 }],
    ["an already read message is not new", { uidValidity: 7, items: [item(14, { seen: true }), item(13)] }, { "a:7": 12 }, [13], { "a:7": 14 }],
    ["all of them read: nothing new, memory still moves", { uidValidity: 7, items: [item(14, { seen: true })] }, { "a:7": 12 }, [], { "a:7": 14 }],
    [
      "a new uid validity starts a new entry without notifying",
      { uidValidity: 8, items: [item(3), item(2)] },
      { "a:7": 900 },
      [],
      { "a:7": 900, "a:8": 3 },
    ],
    [
      "old uids are never compared with the new generation's",
      { uidValidity: 8, items: [item(950)] },
      { "a:7": 900, "a:8": 3 },
      [950],
      { "a:7": 900, "a:8": 950 },
    ],
    [
      "many at once: every unread item of the page above the mark, page order kept",
      { uidValidity: 7, items: Array.from({ length: 50 }, (_, i) => item(200 - i)) },
      { "a:7": 160 },
      Array.from({ length: 40 }, (_, i) => 200 - i),
      { "a:7": 200 },
    ],
    [
      "a date-sorted page out of uid order still finds the highest",
      { uidValidity: 7, items: [item(15), item(20), item(9)] },
      { "a:7": 14 },
      [15, 20],
      { "a:7": 20 },
    ],
    ["a remembered value above the page (messages deleted) is kept", { uidValidity: 7, items: [item(10)] }, { "a:7": 30 }, [], { "a:7": 30 }],
    ["another account's entry stays", { uidValidity: 1, items: [item(5)] }, { "b:1": 99 }, [], { "b:1": 99, "a:1": 5 }],
    ["no uidValidity counts as 0", { items: [item(5)] }, { "a:0": 4 }, [5], { "a:0": 5 }],
  ])("%s", (_n, page, memory, fresh, after) => {
    const r = inboxNews("a", page, memory);
    expect(uids(r.fresh)).toEqual(fresh);
    expect(r.memory).toEqual(after);
  });

  it("leaves the memory object alone when nothing changed", () => {
    const m = { "a:7": 12 };
    expect(inboxNews("a", { uidValidity: 7, items: [item(12)] }, m).memory).toBe(m);
  });
});

describe("VIP match", () => {
  it.each<[string, string | null, string[] | null, boolean]>([
    ["an exact address", "Ayse@Ornek.test", ["ayse@ornek.test"], true],
    ["another address", "ali@ornek.test", ["ayse@ornek.test"], false],
    ["a domain entry matches every address ending in it", "Ali@Ornek.Test", ["@ornek.test"], true],
    ["a subdomain's address does not end in the entry", "ali@is.ornek.test", ["@ornek.test"], false],
    ["a domain entry does not match a longer domain name", "ali@benornek.test", ["@ornek.test"], false],
    ["an entry without @ is not a suffix", "xayse@ornek.test", ["ayse@ornek.test"], false],
    ["no list", "ayse@ornek.test", null, false],
    ["an empty list", "ayse@ornek.test", [], false],
    ["no address", null, ["@ornek.test"], false],
    ["an address with two @ ends in the entry", "a@b@ornek.test", ["@ornek.test"], true],
    ["an entry of two @ parts", "a@b@ornek.test", ["@b@ornek.test"], true],
    ["a lone @ entry matches an address ending in @", "ayse@", ["@"], true],
    ["a lone @ entry matches no plain address", "ayse@ornek.test", ["@"], false],
    ["spaces around the address", "  ayse@ornek.test ", ["ayse@ornek.test"], true],
  ])("%s", (_n, address, list, out) => {
    expect(isVip(address, list)).toBe(out);
    // The matcher built once for a list answers as the suffix rule does.
    const a = address?.trim().toLowerCase() ?? "";
    const bySuffix = !!a && (list ?? []).some((e) => (e.startsWith("@") ? a.endsWith(e) : a === e));
    expect(vipMatcher(list)(address)).toBe(bySuffix);
  });
});

describe("notification texts", () => {
  afterEach(async () => {
    installDictionary(null);
    await setLanguage("tr");
  });

  const ayse = { name: "Ayşe Kaya", address: "ayse@ornek.test" };
  it.each<[string, Item[], boolean, string]>([
    ["one, name and address", [item(1, { from: ayse, subject: "Toplantı" })], true, "Ayşe Kaya <ayse@ornek.test>\nToplantı"],
    ["one, name only", [item(1, { from: { name: "Ayşe" }, subject: "S" })], true, "Ayşe\nS"],
    ["one, address only", [item(1, { from: { name: " ", address: "a@b.test" }, subject: "S" })], true, "a@b.test\nS"],
    ["one, no sender, no subject", [item(1, { from: null, subject: "  " })], true, "Yeni posta\n(konu yok)"],
    ["one, preview off", [item(1, { from: ayse, subject: "Gizli" })], false, "Yeni posta"],
    [
      "several: the count and the first two senders",
      [item(3, { from: ayse, subject: "Bir" }), item(2, { from: { address: "b@c.test" } }), item(1, { from: ayse, subject: "Üç" })],
      true,
      "3 yeni posta\nAyşe Kaya: Bir\nb@c.test: (konu yok)",
    ],
    ["several, preview off", [item(2, { from: ayse, subject: "Bir" }), item(1, { from: ayse, subject: "İki" })], false, "2 yeni posta"],
  ])("%s", (_n, items, preview, body) => {
    expect(newMailText("deniz@orvane.test", items, preview)).toEqual({ title: "deniz@orvane.test", body });
  });

  it.each<[string, "tr" | "en", number, string | null, string, string]>([
    ["Turkish", "tr", 5, "deniz@orvane.test", "deniz@orvane.test", "5 şüpheli posta karantinaya alındı. İnceleyip istediğini serbest bırakabilirsin."],
    ["English, one", "en", 1, "deniz@orvane.test", "deniz@orvane.test", "1 suspicious message was quarantined. Review and release it if you need to."],
    ["English, several", "en", 4, "", "Quarantine", "4 suspicious messages were quarantined. Review and release any you need."],
    ["no address", "tr", 2, null, "Karantina", "2 şüpheli posta karantinaya alındı. İnceleyip istediğini serbest bırakabilirsin."],
  ])("quarantine, %s", async (_n, lang, n, email, title, body) => {
    installDictionary(buildDictionary());
    await setLanguage(lang);
    expect(quarantineText(email, n)).toEqual({ title, body });
  });

  it("English texts for new mail", async () => {
    installDictionary(buildDictionary());
    await setLanguage("en");
    expect(newMailText("x@y.test", [item(2), item(1)], true).body).toBe("2 new messages\n(no subject)\n(no subject)");
    expect(newMailText("x@y.test", [item(1)], false).body).toBe("New message");
    expect(senderText(null)).toBe("New message");
  });
});

describe("a click on a notification", () => {
  const signedIn = (id: string) => id === "acc-1234";
  const paths = (_id: string, role: string) => (role === "sent" ? "Gönderilmiş Öğeler" : role);
  it.each<[string, NoteTarget, ReturnType<typeof clickPlan>]>([
    [
      "one message in the inbox",
      { account: "acc-1234", folder: "inbox", uid: 42 },
      { account: "acc-1234", view: { kind: "mail", folder: "inbox" }, sel: { account: "acc-1234", folder: "inbox", uid: 42 } },
    ],
    ["several messages", { account: "acc-1234", folder: "inbox", uid: null }, { account: "acc-1234", view: { kind: "mail", folder: "inbox" }, sel: null }],
    ["quarantine", { account: "acc-1234", folder: "quarantine", uid: 5 }, { account: "acc-1234", view: { kind: "quarantine", dir: "incoming" }, sel: null }],
    [
      "sent, through the account's folder path",
      { account: "acc-1234", folder: "sent", uid: 7 },
      { account: "acc-1234", view: { kind: "mail", folder: "Gönderilmiş Öğeler" }, sel: { account: "acc-1234", folder: "sent", uid: 7 } },
    ],
    [
      "another folder opens the inbox and selects there by the target's folder",
      { account: "acc-1234", folder: "Projeler", uid: 3 },
      { account: "acc-1234", view: { kind: "mail", folder: "inbox" }, sel: { account: "acc-1234", folder: "Projeler", uid: 3 } },
    ],
    ["an account not signed in", { account: "acc-9999", folder: "inbox", uid: 1 }, null],
  ])("%s", (_n, target, plan) => expect(clickPlan(target, signedIn, paths)).toEqual(plan));
});

// --- the watcher, on fake timers --------------------------------------------------

interface Rig {
  w: MailWatcher;
  notes: Array<{ title: string; body: string; target: NoteTarget; tag?: string }>;
  fetches: string[];
  newMail: string[];
  quarantine: string[];
  memory: UidMemory;
  inbox: Map<string, InboxPage>;
  settings: { notifications: boolean; notifyPreview: boolean; pollSeconds: number };
  vip: string[] | Error;
  viewing: boolean;
  /** When set, fetches wait for it. */
  gate: Promise<void> | null;
}

const A: WatchedAccount = { id: "acc-aaaa1111", email: "deniz@orvane.test", needsReauth: false, vipOnly: false };
const B: WatchedAccount = { id: "acc-bbbb2222", email: "ekin@orvane.test", needsReauth: false, vipOnly: false };

function rig(accounts: WatchedAccount[] = [A]): Rig {
  const r = {
    notes: [],
    fetches: [],
    newMail: [],
    quarantine: [],
    memory: {},
    inbox: new Map(),
    settings: { notifications: true, notifyPreview: true, pollSeconds: 60 },
    vip: [],
    viewing: false,
    gate: null,
  } as unknown as Rig;
  r.w = new MailWatcher({
    fetchInbox: async (id) => {
      r.fetches.push(id);
      if (r.gate) await r.gate;
      const p = r.inbox.get(id);
      if (!p) throw new Error("offline");
      return structuredClone(p);
    },
    fetchVip: async () => {
      if (r.vip instanceof Error) throw r.vip;
      return r.vip;
    },
    notify: async (title, body, opts) => void r.notes.push({ title, body, ...opts }),
    newMail: (id) => void r.newMail.push(id),
    quarantineChanged: (id) => void r.quarantine.push(id),
    settings: () => r.settings,
    viewingQuarantine: () => r.viewing,
    readMemory: () => ({ ...r.memory }),
    writeMemory: (m) => void (r.memory = { ...m }),
  });
  r.w.setAccounts(accounts);
  return r;
}

const from = (address: string, name = "") => ({ name, address });

describe("the mail watcher", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("the first start after sign-in notifies nothing for mail already there, then notifies what comes", async () => {
    const r = rig();
    r.inbox.set(A.id, { uidValidity: 1, items: [item(5), item(4)] });
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS - 1);
    expect(r.fetches).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.fetches).toEqual([A.id]);
    expect(r.notes).toEqual([]);
    expect(r.memory).toEqual({ [`${A.id}:1`]: 5 });
    r.newMail.length = 0;

    r.inbox.set(A.id, { uidValidity: 1, items: [item(6, { from: from("ayse@ornek.test", "Ayşe"), subject: "Selam" }), item(5)] });
    r.w.liveEvent({ account: A.id, type: "new" });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.notes).toEqual([{ title: A.email, body: "Ayşe <ayse@ornek.test>\nSelam", target: { account: A.id, folder: "inbox", uid: 6 } }]);
    expect(r.newMail).toEqual([A.id]);
    r.w.stop();
  });

  // The open list follows every check that sees a higher uid than the screen's
  // checks saw before, notified or not; a check that sees nothing newer leaves it.
  it.each([
    ["the first check of the screen, no baseline yet (mail came before it)", undefined, [[6, 5]], [1]],
    ["the first check of the screen, with a baseline from an earlier run", 6, [[6, 5]], [1]],
    ["an empty inbox", undefined, [[]], [0]],
    ["a later check that sees nothing newer", undefined, [[6, 5], [6, 5]], [1, 1]],
    ["a later check that sees a newer, already read message", undefined, [[6, 5], [7, 6, 5]], [1, 2]],
    ["messages deleted meanwhile", undefined, [[6, 5], [5]], [1, 1]],
  ] as Array<[string, number | undefined, number[][], number[]]>)("refreshes the lists: %s", async (_n, baseline, pages, refreshed) => {
    const r = rig();
    if (baseline !== undefined) r.memory = { [`${A.id}:1`]: baseline };
    const counts: number[] = [];
    for (const uids of pages) {
      r.inbox.set(A.id, { uidValidity: 1, items: uids.map((u) => item(u, { seen: true })) });
      await r.w.check(A.id);
      counts.push(r.newMail.length);
    }
    expect(counts).toEqual(refreshed);
    expect(r.notes).toEqual([]);
    r.w.stop();
  });

  it("mail that came while the program was closed is notified once at the next start, if still unread", async () => {
    const r = rig();
    r.memory = { [`${A.id}:1`]: 5 };
    r.inbox.set(A.id, { uidValidity: 1, items: [item(8, { seen: true }), item(7), item(6), item(5)] });
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.notes.map((n) => [n.body.split("\n")[0], n.target])).toEqual([["2 yeni posta", { account: A.id, folder: "inbox" }]]);
    await vi.advanceTimersByTimeAsync(60000);
    expect(r.fetches.length).toBe(2);
    expect(r.notes.length).toBe(1);
    r.w.stop();
  });

  it.each([
    [60, 60000],
    [120, 120000],
    [10, 30000], // never more often than every 30 s
  ])("polls every max(30, %i) s, accounts one after another", async (pollSeconds, every) => {
    const r = rig([A, B]);
    r.settings.pollSeconds = pollSeconds;
    r.w.setAccounts([A, B]);
    r.inbox.set(A.id, { uidValidity: 1, items: [] });
    r.inbox.set(B.id, { uidValidity: 1, items: [] });
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.fetches).toEqual([A.id, B.id]);
    await vi.advanceTimersByTimeAsync(every - 1);
    expect(r.fetches.length).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.fetches).toEqual([A.id, B.id, A.id, B.id]);
    r.w.stop();
  });

  it("a change of pollSeconds or of the accounts restarts the schedule from the 4 s start", async () => {
    const r = rig();
    r.inbox.set(A.id, { uidValidity: 1, items: [] });
    await vi.advanceTimersByTimeAsync(3000);
    r.settings.pollSeconds = 120;
    r.w.settingsChanged();
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.fetches).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(r.fetches).toEqual([A.id]);
    r.w.setAccounts([A, B]);
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.fetches).toEqual([A.id, A.id, B.id]);
    r.w.stop();
  });

  it("a live hint checks at once and again 3, 30 and 90 s later; late mail is caught by the late checks", async () => {
    const r = rig();
    r.memory = { [`${A.id}:1`]: 5 };
    r.inbox.set(A.id, { uidValidity: 1, items: [item(5)] });
    r.settings.pollSeconds = 300;
    r.w.setAccounts([A]);
    r.w.liveEvent({ account: A.id, type: "new" });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.fetches.length).toBe(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.fetches.length).toBe(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(r.fetches.length).toBe(3); // the first poll
    r.inbox.set(A.id, { uidValidity: 1, items: [item(6), item(5)] });
    await vi.advanceTimersByTimeAsync(25000);
    expect(r.notes.length).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
    expect(r.notes.map((n) => n.target.uid)).toEqual([6]);
    await vi.advanceTimersByTimeAsync(60000);
    expect(r.fetches.length).toBe(5);
    expect(r.notes.length).toBe(1);
    r.w.stop();
  });

  it("a burst of hints while a check runs does not overlap checks of one account", async () => {
    const r = rig();
    r.memory = { [`${A.id}:1`]: 5 };
    r.inbox.set(A.id, { uidValidity: 1, items: [item(6), item(5)] });
    let open!: () => void;
    r.gate = new Promise((res) => (open = res));
    for (let i = 0; i < 5; i++) r.w.liveEvent({ account: A.id, type: "new" });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.fetches.length).toBe(1);
    open();
    r.gate = null;
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.notes.length).toBe(1);
    r.w.stop();
  });

  it.each([
    ["an account not signed in", { account: "acc-zzzz9999", type: "new" }],
    ["no account", { type: "new" }],
    ["not an object", "mail"],
    ["null", null],
  ])("ignores a live event for %s", async (_n, payload) => {
    const r = rig();
    r.w.liveEvent(payload);
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.fetches).toEqual([]);
    r.w.stop();
  });

  it("skips accounts that need re-authentication", async () => {
    const r = rig([{ ...A, needsReauth: true }, B]);
    r.inbox.set(B.id, { uidValidity: 1, items: [] });
    r.w.liveEvent({ account: A.id, type: "new" });
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.fetches).toEqual([B.id]);
    r.w.stop();
  });

  it("with notifications off the lists still refresh and the memory still moves", async () => {
    const r = rig();
    r.settings.notifications = false;
    r.memory = { [`${A.id}:1`]: 5 };
    r.inbox.set(A.id, { uidValidity: 1, items: [item(6), item(5)] });
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.newMail).toEqual([A.id]);
    expect(r.notes).toEqual([]);
    expect(r.memory).toEqual({ [`${A.id}:1`]: 6 });
    r.w.stop();
  });

  it("a failed check changes nothing and the next poll tries again", async () => {
    const r = rig();
    r.memory = { [`${A.id}:1`]: 5 };
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.memory).toEqual({ [`${A.id}:1`]: 5 });
    r.inbox.set(A.id, { uidValidity: 1, items: [item(6), item(5)] });
    await vi.advanceTimersByTimeAsync(60000);
    expect(r.notes.length).toBe(1);
    r.w.stop();
  });

  it.each<[string, string[] | Error, Array<[string, string]>, Array<number | undefined>]>([
    ["only VIP senders notify; one VIP of two gives the uid", ["@ornek.test"], [["a@ornek.test", "Bir"], ["b@baska.test", "İki"]], [7]],
    ["several VIP messages: no uid", ["a@ornek.test", "b@baska.test"], [["a@ornek.test", "Bir"], ["b@baska.test", "İki"]], [undefined]],
    ["no VIP among them: nothing", ["c@ornek.test"], [["a@ornek.test", "Bir"], ["b@baska.test", "İki"]], []],
    ["a VIP list that cannot be read matches no one", new Error("404"), [["a@ornek.test", "Bir"]], []],
  ])("VIP-only account: %s", async (_n, vip, senders, notified) => {
    const r = rig([{ ...A, vipOnly: true }]);
    r.vip = vip;
    r.memory = { [`${A.id}:1`]: 5 };
    r.inbox.set(A.id, { uidValidity: 1, items: senders.map(([a, s], i) => item(7 + i, { from: from(a), subject: s })) });
    await vi.advanceTimersByTimeAsync(FIRST_POLL_MS);
    expect(r.notes.map((n) => n.target.uid)).toEqual(notified);
    expect(r.newMail).toEqual([A.id]);
    expect(r.memory[`${A.id}:1`]).toBe(6 + senders.length);
    r.w.stop();
  });

  it("five quarantine events within 8 s give one notification with the count 5", async () => {
    const r = rig([A, B]);
    for (let i = 0; i < 5; i++) {
      r.w.liveEvent({ account: A.id, type: "quarantine" });
      await vi.advanceTimersByTimeAsync(1000);
    }
    r.w.liveEvent({ account: B.id, type: "quarantine" });
    expect(r.quarantine).toEqual([A.id, A.id, A.id, A.id, A.id, B.id]);
    expect(r.notes).toEqual([]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.notes).toEqual([
      {
        title: A.email,
        body: "5 şüpheli posta karantinaya alındı. İnceleyip istediğini serbest bırakabilirsin.",
        target: { account: A.id, folder: "quarantine" },
        tag: `q-${A.id}`,
      },
    ]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(r.notes.map((n) => [n.tag, n.body.split(" ")[0]])).toEqual([
      [`q-${A.id}`, "5"],
      [`q-${B.id}`, "1"],
    ]);
    // A quarantine event schedules no inbox check.
    expect(r.fetches.every((id) => id === A.id || id === B.id)).toBe(true);
    r.w.stop();
  });

  it.each([
    ["notifications are off", (r: Rig) => void (r.settings.notifications = false)],
    ["the user looks at that quarantine", (r: Rig) => void (r.viewing = true)],
    ["the screen stopped", (r: Rig) => r.w.stop()],
  ])("no quarantine notification when %s", async (_n, change) => {
    const r = rig();
    r.w.liveEvent({ account: A.id, type: "quarantine" });
    change(r);
    await vi.advanceTimersByTimeAsync(8000);
    expect(r.notes).toEqual([]);
    r.w.stop();
  });

  it("after stop nothing runs: no polls, no pending hint checks", async () => {
    const r = rig();
    r.inbox.set(A.id, { uidValidity: 1, items: [] });
    r.w.liveEvent({ account: A.id, type: "new" });
    await vi.advanceTimersByTimeAsync(0);
    r.w.stop();
    await vi.advanceTimersByTimeAsync(200000);
    expect(r.fetches.length).toBe(1);
  });
});
