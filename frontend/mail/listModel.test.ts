import { describe, expect, it } from "vitest";
import {
  afterRemove,
  buildRows,
  clickRow,
  extendRange,
  groupTargets,
  highlight,
  keepUnchanged,
  NO_SELECTION,
  shortAccountLabels,
  unifiedPage,
  type Item,
  type Row,
} from "./listModel";

const item = (uid: number, extra: Partial<Item> = {}): Item => ({ uid, date: `2026-03-${String(uid).padStart(2, "0")}T09:00:00Z`, seen: true, ...extra });
const base = { account: "A", folder: "INBOX", threads: false, unreadOnly: false, isPending: () => false, expanded: new Set<string>() };
const keys = (rows: Row[]) => rows.map((r) => r.key);

describe("visible rows", () => {
  it("drops pending removals and repeated identities, keeps same uids of other accounts", () => {
    const rows = buildRows([item(1), item(2), item(1), item(2, { account: "B", folder: "inbox" }), item(3)], {
      ...base,
      isPending: (_a, _f, uid) => uid === 3,
    });
    expect(keys(rows)).toEqual(["A|INBOX|1", "A|INBOX|2", "B|inbox|2"]);
  });

  it("unread-only keeps unseen items", () => {
    expect(keys(buildRows([item(1), item(2, { seen: false })], { ...base, unreadOnly: true }))).toEqual(["A|INBOX|2"]);
  });

  it("groups conversations by account and thread in order of first appearance", () => {
    const items = [item(5, { threadId: "t" }), item(4), item(3, { threadId: "t", seen: false }), item(2, { threadId: "u" }), item(1, { threadId: "t", account: "B" })];
    const closed = buildRows(items, { ...base, threads: true });
    expect(keys(closed)).toEqual(["A|INBOX|5", "A|INBOX|4", "A|INBOX|2", "B|INBOX|1"]);
    expect(closed[0].head).toEqual({ key: "A|t", count: 2, open: false, unread: true });
    expect(closed[2].head).toBeUndefined();
    const open = buildRows(items, { ...base, threads: true, expanded: new Set(["A|t"]) });
    expect(keys(open)).toEqual(["A|INBOX|5", "A|INBOX|3", "A|INBOX|4", "A|INBOX|2", "B|INBOX|1"]);
    expect(open[1].child).toBe(true);
  });
});

describe("rows kept from the list before", () => {
  it("keeps a row whose item and place are unchanged, and takes the new row where anything changed", () => {
    const items = [item(5, { threadId: "t" }), item(4), item(3, { threadId: "t" }), item(2)];
    const before = buildRows(items, { ...base, threads: true });
    const map = new Map(before.map((r) => [r.key, r]));
    // A page more arrives: the old items stay the same objects.
    const more = buildRows([...items, item(1)], { ...base, threads: true });
    const kept = keepUnchanged(more, map);
    expect(kept.slice(0, 3).every((r, i) => r === before[i])).toBe(true);
    expect(kept[3]).toBe(more[3]);
    // The conversation grows, an item is replaced, a conversation opens: those rows are new.
    const grown = keepUnchanged(buildRows([...items, item(1, { threadId: "t" })], { ...base, threads: true }), map);
    expect(grown[0]).not.toBe(before[0]);
    expect(grown[0].head?.count).toBe(3);
    expect(grown[1]).toBe(before[1]);
    const replaced = keepUnchanged(buildRows([items[0], item(4, { seen: false }), items[2], items[3]], { ...base, threads: true }), map);
    expect(replaced[1]).not.toBe(before[1]);
    const opened = keepUnchanged(buildRows(items, { ...base, threads: true, expanded: new Set(["A|t"]) }), map);
    expect(opened[0]).not.toBe(before[0]);
    expect(opened[1].child).toBe(true);
    expect(opened[1]).not.toBe(map.get("A|INBOX|3"));
  });
});

describe("clicks", () => {
  const rows = buildRows([item(1), item(2), item(3), item(4)], base);

  it("a Shift-click without an anchor opens the row; the next Shift-click checks the range", () => {
    const first = clickRow(NO_SELECTION, rows, 1, { shift: true });
    expect(first.open?.key).toBe("A|INBOX|2");
    expect(first.sel.anchor).toBe(1);
    const second = clickRow(first.sel, rows, 3, { shift: true });
    expect(second.open).toBeNull();
    expect([...second.sel.checked]).toEqual(["A|INBOX|2", "A|INBOX|3", "A|INBOX|4"]);
  });

  it("Ctrl toggles and moves the anchor; in selection mode a plain click toggles", () => {
    const a = clickRow(NO_SELECTION, rows, 0, { ctrl: true });
    expect([...a.sel.checked]).toEqual(["A|INBOX|1"]);
    const b = clickRow(a.sel, rows, 2, {});
    expect(b.open).toBeNull();
    expect([...b.sel.checked]).toEqual(["A|INBOX|1", "A|INBOX|3"]);
    const c = clickRow({ ...b.sel, checked: new Set(), mode: false }, rows, 2, {});
    expect(c.open?.key).toBe("A|INBOX|3");
  });

  it("Shift+Down extends from the selected row", () => {
    const s1 = extendRange(NO_SELECTION, rows, 1, 1);
    const s2 = extendRange(s1, rows, 1, 1);
    expect([...s2.checked]).toEqual(["A|INBOX|2", "A|INBOX|3", "A|INBOX|4"]);
    expect(extendRange(s2, rows, 1, -1).checked.size).toBe(2);
  });
});

describe("selection after a removal", () => {
  const rows = buildRows([item(1), item(2), item(3)], base);
  it.each([
    ["next takes the row moving into its place", "A|INBOX|2", ["A|INBOX|2"], "next", "A|INBOX|3"],
    ["next on the last row takes the new last row", "A|INBOX|3", ["A|INBOX|3"], "next", "A|INBOX|2"],
    ["next skips other removed rows", "A|INBOX|1", ["A|INBOX|1", "A|INBOX|2"], "next", "A|INBOX|3"],
    ["prev takes the one before", "A|INBOX|2", ["A|INBOX|2"], "prev", "A|INBOX|1"],
    ["list clears", "A|INBOX|2", ["A|INBOX|2"], "list", null],
    ["nothing left clears", "A|INBOX|2", ["A|INBOX|1", "A|INBOX|2", "A|INBOX|3"], "next", null],
    ["a selection not removed stays", "A|INBOX|1", ["A|INBOX|2"], "next", undefined],
  ] as const)("%s", (_n, sel, removed, rule, out) => {
    const r = afterRemove(rows, sel, new Set(removed), rule);
    expect(r === null || r === undefined ? r : r.key).toBe(out);
  });
});

describe("targets", () => {
  it("group by account and folder", () => {
    const rows = buildRows([item(1), item(2, { folder: "Spam" }), item(3), item(3, { account: "B", folder: "inbox" })], base);
    expect(groupTargets(rows).map((g) => [g.account, g.folder, g.uids])).toEqual([
      ["A", "INBOX", [1, 3]],
      ["A", "Spam", [2]],
      ["B", "inbox", [3]],
    ]);
  });
});

describe("all inboxes", () => {
  // Two accounts, each serving pages of two, newest first.
  const mailbox: Record<string, Item[]> = {
    A: [item(30), item(29), item(10), item(9)],
    B: [item(20), item(19), item(18), item(17)],
  };
  const fetchPage = async (acc: string, cursor: string | undefined) => {
    if (acc === "C") throw new Error("boom");
    const at = cursor ? Number(cursor) : 0;
    const items = mailbox[acc].slice(at, at + 2);
    return { items, nextCursor: at + 2 < mailbox[acc].length ? String(at + 2) : null };
  };

  it("never shows an older message before a newer one of an account not paged that far", async () => {
    const seen: number[] = [];
    let param = { cursors: {}, carry: [] as Item[] } as Parameters<typeof unifiedPage>[1];
    for (let i = 0; i < 10; i++) {
      const page = await unifiedPage(["A", "B", "C"], param, fetchPage);
      seen.push(...page.items.map((m) => m.uid));
      if (!page.next) break;
      param = page.next;
    }
    expect(seen).toEqual([30, 29, 20, 19, 18, 17, 10, 9]);
  });

  it("tags items with their account and the inbox, and a failing account counts as exhausted", async () => {
    const page = await unifiedPage(["A", "C"], { cursors: {}, carry: [] }, fetchPage);
    expect(page.items[0]).toMatchObject({ account: "A", folder: "inbox" });
    expect(page.next?.cursors.C).toBeNull();
  });
});

describe("short account labels", () => {
  it.each([
    [["Ali@Orvane.test"], ["ali@orvane.test"]],
    [["muhasebe.departmani@ornekkurulus.com.tr"], ["muhasebe.dep…@ornekkurulus"]],
    [["cok.uzun.bir.adres@ornek-sirketi-uzun.com"], ["cok.uzun.bir…@ornek-sirket…"]],
    [
      ["satis.birimi.1@ornekkurulus.com.tr", "satis.birimi.2@ornekkurulus.com.tr"],
      ["satis.birimi.1@ornekkurulus.com.tr", "satis.birimi.2@ornekkurulus.com.tr"],
    ],
  ])("%j", (emails, out) => expect([...shortAccountLabels(emails).values()]).toEqual(out));
});

describe("highlighting", () => {
  it("matches after Turkish folding, merges overlaps and ignores one-letter words", () => {
    expect(highlight("Şubat ÖDEME planı", "odeme sub a")).toEqual([
      { text: "Şub", hit: true },
      { text: "at ", hit: false },
      { text: "ÖDEME", hit: true },
      { text: " planı", hit: false },
    ]);
    expect(highlight("abcd", "abc bcd")).toEqual([{ text: "abcd", hit: true }]);
  });
});
