import { describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import {
  folderAliases,
  invalidateFolderLists,
  patchLists,
  pendingRemoval,
  removeMessages,
  resolveFolder,
  rollback,
  type MessageItem,
} from "./listCache";
import { qk } from "./query";

const FOLDERS = [
  { path: "INBOX", role: "inbox" },
  { path: "Gönderilmiş", role: "sent" },
  { path: "Çöp", role: "trash" },
  { path: "Projeler" },
];

const m = (uid: number, extra: Partial<MessageItem> = {}): MessageItem => ({
  uid,
  date: `2026-01-${String(10 + uid).padStart(2, "0")}T10:00:00Z`,
  seen: false,
  ...extra,
});
const paged = (...pages: MessageItem[][]) => ({ pages: pages.map((items) => ({ items, nextCursor: null })), pageParams: [null] });

function fixture() {
  const qc = new QueryClient();
  qc.setQueryData(qk.folders("A"), FOLDERS);
  qc.setQueryData(qk.list("A", "inbox", null, null), paged([m(1), m(2)], [m(3)]));
  qc.setQueryData(qk.list("A", "INBOX", "primary", null), paged([m(2)]));
  qc.setQueryData(qk.list("A", "Projeler", null, null), paged([m(1)]));
  qc.setQueryData(qk.list("B", "inbox", null, null), paged([m(2)]));
  qc.setQueryData(qk.search("A", "all", "x", false, false, null), {
    items: [m(2, { folder: "INBOX" }), m(2, { folder: "Projeler" }), m(5, { folder: "inbox" })],
    partial: true,
    timedOut: false,
  });
  qc.setQueryData(qk.starred("A"), [m(1, { folder: "INBOX" }), m(9, { folder: "Çöp" })]);
  qc.setQueryData(qk.unified(["A", "B"]), paged([m(2, { account: "B", folder: "inbox" }), m(1, { account: "A", folder: "inbox" })]));
  return qc;
}

const seen = (uids: number[]) => (items: MessageItem[]) => items.map((x) => (uids.includes(x.uid) ? { ...x, seen: true } : x));
const uidsOf = (d: unknown) => ((d as { pages: { items: MessageItem[] }[] }).pages.flatMap((p) => p.items)).map((x) => x.uid);

describe("folder aliases", () => {
  const qc = fixture();
  it.each([
    ["inbox", ["inbox", "INBOX"]],
    ["INBOX", ["INBOX", "inbox"]],
    ["Inbox", ["Inbox", "inbox", "INBOX"]],
    ["sent", ["sent", "Gönderilmiş"]],
    ["Gönderilmiş", ["Gönderilmiş", "sent"]],
    ["Projeler", ["Projeler"]],
    ["archive", ["archive"]],
  ])("%s", (folder, out) => expect(folderAliases(qc, "A", folder).sort()).toEqual([...out].sort()));

  it.each([
    ["inbox", "INBOX"],
    ["INBOX", "INBOX"],
    ["trash", "Çöp"],
    ["Projeler", "Projeler"],
    ["archive", "archive"],
  ])("%s resolves to %s", (folder, path) => expect(resolveFolder(qc, "A", folder)).toBe(path));

  it("works without a cached folder list", () => {
    const empty = new QueryClient();
    expect(folderAliases(empty, "A", "inbox").sort()).toEqual(["INBOX", "inbox"]);
    expect(folderAliases(empty, "A", "sent")).toEqual(["sent"]);
  });
});

describe("patchLists", () => {
  it("reaches every alias of the inbox, search, starred and all inboxes — and only this account", () => {
    const qc = fixture();
    patchLists(qc, "A", "INBOX", seen([1, 2]));
    const seenUids = (d: unknown) =>
      (d as { pages: { items: MessageItem[] }[] }).pages.flatMap((p) => p.items).filter((x) => x.seen).map((x) => x.uid);

    expect(seenUids(qc.getQueryData(qk.list("A", "inbox", null, null)))).toEqual([1, 2]);
    expect(seenUids(qc.getQueryData(qk.list("A", "INBOX", "primary", null)))).toEqual([2]);
    expect(seenUids(qc.getQueryData(qk.list("A", "Projeler", null, null)))).toEqual([]);
    expect(seenUids(qc.getQueryData(qk.list("B", "inbox", null, null)))).toEqual([]);

    const search = qc.getQueryData<{ items: MessageItem[]; partial: boolean; timedOut: boolean }>(
      qk.search("A", "all", "x", false, false, null),
    )!;
    // Same uid in another folder is left alone; partial/timedOut survive.
    expect(search.items.map((x) => [x.uid, x.folder, x.seen])).toEqual([
      [2, "INBOX", true],
      [2, "Projeler", false],
      [5, "inbox", false],
    ]);
    expect([search.partial, search.timedOut]).toEqual([true, false]);

    const starred = qc.getQueryData<MessageItem[]>(qk.starred("A"))!;
    expect(Array.isArray(starred)).toBe(true);
    expect(starred.map((x) => x.seen)).toEqual([true, false]);

    const uni = qc.getQueryData<{ pages: { items: MessageItem[] }[] }>(qk.unified(["A", "B"]))!;
    expect(uni.pages[0].items.map((x) => [x.account, x.uid, x.seen])).toEqual([
      ["B", 2, false],
      ["A", 1, true],
    ]);
  });

  it("removing keeps the others in place, touches no cache without the folder, and rolls back", () => {
    const qc = fixture();
    const before = qc.getQueryData(qk.search("A", "all", "x", false, false, null));
    const touched = removeMessages(qc, "A", "inbox", [2, 5]);
    expect(uidsOf(qc.getQueryData(qk.list("A", "inbox", null, null)))).toEqual([1, 3]);
    expect(
      qc.getQueryData<{ items: MessageItem[] }>(qk.search("A", "all", "x", false, false, null))!.items.map((x) => [x.uid, x.folder]),
    ).toEqual([[2, "Projeler"]]);
    expect(uidsOf(qc.getQueryData(qk.unified(["A", "B"])))).toEqual([2, 1]);

    const keys = touched.map(([k]) => JSON.stringify(k));
    expect(keys).not.toContain(JSON.stringify(qk.list("A", "Projeler", null, null)));
    expect(keys).not.toContain(JSON.stringify(qk.list("B", "inbox", null, null)));

    rollback(qc, touched);
    expect(qc.getQueryData(qk.search("A", "all", "x", false, false, null))).toEqual(before);
    expect(uidsOf(qc.getQueryData(qk.list("A", "inbox", null, null)))).toEqual([1, 2, 3]);
  });

  it("a role reaches lists cached under the folder's path and items tagged with either", () => {
    const qc = fixture();
    qc.setQueryData(qk.list("A", "Çöp", null, null), paged([m(9)]));
    removeMessages(qc, "A", "trash", [9]);
    expect(uidsOf(qc.getQueryData(qk.list("A", "Çöp", null, null)))).toEqual([]);
    expect(qc.getQueryData<MessageItem[]>(qk.starred("A"))!.map((x) => x.uid)).toEqual([1]);
  });

  it("all-inboxes pages are re-sorted newest first after a change", () => {
    const qc = fixture();
    patchLists(qc, "A", "inbox", (items) => items.map((x) => ({ ...x, date: "2027-01-01T00:00:00Z" })));
    expect(uidsOf(qc.getQueryData(qk.unified(["A", "B"])))).toEqual([1, 2]);
  });
});

describe("pending-removal marks", () => {
  it("are keyed by the resolved folder, so every alias sees them", () => {
    const qc = fixture();
    pendingRemoval.add(qc, "A", "inbox", [7]);
    pendingRemoval.add(qc, "A", "trash", [8]);
    expect(pendingRemoval.key(qc, "A", "inbox", 7)).toBe("A|INBOX|7");
    expect(pendingRemoval.has(qc, "A", "INBOX", 7)).toBe(true);
    expect(pendingRemoval.has(qc, "A", "Çöp", 8)).toBe(true);
    expect(pendingRemoval.has(qc, "B", "inbox", 7)).toBe(false);
    pendingRemoval.delete(qc, "A", "INBOX", [7]);
    expect(pendingRemoval.has(qc, "A", "inbox", 7)).toBe(false);
  });
});

describe("invalidateFolderLists", () => {
  it("marks the folder's lists, the account's flat results and, for the inbox, all inboxes", async () => {
    const qc = fixture();
    await invalidateFolderLists(qc, "A", "Projeler");
    const stale = (k: readonly unknown[]) => qc.getQueryState(k)!.isInvalidated;
    expect(stale(qk.list("A", "Projeler", null, null))).toBe(true);
    expect(stale(qk.starred("A"))).toBe(true);
    expect(stale(qk.list("A", "inbox", null, null))).toBe(false);
    expect(stale(qk.unified(["A", "B"]))).toBe(false);
    await invalidateFolderLists(qc, "A", "INBOX");
    expect(stale(qk.list("A", "inbox", null, null))).toBe(true);
    expect(stale(qk.unified(["A", "B"]))).toBe(true);
    expect(stale(qk.list("B", "inbox", null, null))).toBe(false);
  });
});
