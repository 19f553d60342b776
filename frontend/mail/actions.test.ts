// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";

const api = vi.hoisted(() => ({
  calls: [] as Array<{ method: string; path: string; body: unknown }>,
  answer: (_path: string, _body: unknown): unknown => undefined,
}));
const ui = vi.hoisted(() => ({ ok: [] as string[], errors: [] as Array<{ text: string; opts?: { action?: { label: string; run: () => void }; ms?: number } }> }));

vi.mock("../core/api", async (orig) => {
  const real = await orig<typeof import("../core/api")>();
  return {
    ...real,
    request: vi.fn(async (method: string, path: string, body: unknown) => {
      api.calls.push({ method, path, body });
      return api.answer(path, body);
    }),
  };
});
vi.mock("../core/ui", () => ({
  toast: {
    ok: (text: string) => ui.ok.push(text),
    info: (text: string) => ui.ok.push(text),
    error: (text: string, opts?: never) => ui.errors.push({ text, opts }),
  },
}));

import { ApiError } from "../core/api";
import { pendingRemoval, type MessageItem } from "../core/listCache";
import { qk } from "../core/query";
import { createActions, spamToast } from "./actions";

const FOLDERS = [
  { path: "INBOX", role: "inbox", unread: 2 },
  { path: "Trash", role: "trash", unread: 0 },
  { path: "Junk", role: "junk", unread: 0 },
  { path: "Archive", role: "archive", unread: 0 },
];
const m = (uid: number, extra: Partial<MessageItem> = {}): MessageItem => ({ uid, date: `2026-01-0${uid}T10:00:00Z`, seen: false, flagged: false, ...extra });
const paged = (items: MessageItem[]) => ({ pages: [{ items, nextCursor: null }], pageParams: [null] });

let qc: QueryClient;
const folderPath = (role: string) => (role === "inbox" ? "inbox" : FOLDERS.find((f) => f.role === role)?.path ?? role);
const inboxUids = () => (qc.getQueryData<ReturnType<typeof paged>>(qk.list("A", "inbox"))!.pages[0].items).map((x) => x.uid);
const inboxItem = (uid: number) => qc.getQueryData<ReturnType<typeof paged>>(qk.list("A", "inbox"))!.pages[0].items.find((x) => x.uid === uid);
const unread = () => qc.getQueryData<typeof FOLDERS>(qk.folders("A"))!.find((f) => f.role === "inbox")!.unread;

beforeEach(() => {
  vi.useFakeTimers();
  qc = new QueryClient();
  qc.setQueryData(qk.folders("A"), FOLDERS);
  qc.setQueryData(qk.list("A", "inbox"), paged([m(1), m(2), m(3, { seen: true })]));
  qc.setQueryData(qk.message("A", "inbox", 1), { uid: 1, seen: false });
  api.calls = [];
  api.answer = () => undefined;
  ui.ok = [];
  ui.errors = [];
  pendingRemoval.clear();
});
afterEach(() => vi.useRealTimers());

describe("read and star", () => {
  it("changes lists, details and the unread count at once, counting only real changes", async () => {
    const a = createActions(qc, "A", folderPath);
    const done = a.setSeen("inbox", [1, 3], true);
    await vi.advanceTimersByTimeAsync(0);
    expect(inboxItem(1)?.seen).toBe(true);
    expect(qc.getQueryData<{ seen: boolean }>(qk.message("A", "inbox", 1))?.seen).toBe(true);
    expect(unread()).toBe(1);
    expect(await done).toBe(true);
    expect(api.calls).toEqual([{ method: "POST", path: "/v1/accounts/A/flags", body: { folder: "inbox", uids: [1, 3], seen: true } }]);
  });

  it("puts back each message's own value and the count when the service refuses", async () => {
    api.answer = () => {
      throw new ApiError(400, "Olmadı", null);
    };
    const a = createActions(qc, "A", folderPath);
    expect(await a.setSeen("inbox", [1, 3], true)).toBe(false);
    expect([inboxItem(1)?.seen, inboxItem(3)?.seen]).toEqual([false, true]);
    expect(qc.getQueryData<{ seen: boolean }>(qk.message("A", "inbox", 1))?.seen).toBe(false);
    expect(unread()).toBe(2);
    expect(ui.errors.map((e) => e.text)).toEqual(["Olmadı"]);
  });

  it("marking read a message another action removes meanwhile does not bring it back", async () => {
    let release!: () => void;
    api.answer = (path) => (path.endsWith("/move") ? new Promise<void>((r) => (release = r)) : undefined);
    const a = createActions(qc, "A", folderPath);
    const moving = a.archive("inbox", [2]);
    await vi.advanceTimersByTimeAsync(0);
    await a.setSeen("inbox", [2], true);
    expect(inboxUids()).toEqual([1, 3]);
    release();
    await vi.advanceTimersByTimeAsync(2000);
    expect(await moving).toBe(true);
    expect(inboxUids()).toEqual([1, 3]);
  });
});

describe("move and delete", () => {
  it("a delete outside trash and spam is a move to the trash; inside, a real delete", async () => {
    const a = createActions(qc, "A", folderPath);
    const p1 = a.remove("inbox", [1, 2]);
    const p2 = a.remove("Junk", [7]);
    await vi.advanceTimersByTimeAsync(1300);
    await Promise.all([p1, p2]);
    expect(api.calls.map((c) => [c.path, c.body])).toEqual([
      ["/v1/accounts/A/move", { folder: "inbox", uids: [1, 2], to: "Trash" }],
      ["/v1/accounts/A/delete", { folder: "Junk", uids: [7] }],
    ]);
    expect(ui.ok).toEqual(["2 posta çöp kutusuna taşındı", "Kalıcı olarak silindi"]);
  });

  it("hides the rows while the request runs and keeps them hidden from a reload until it ends", async () => {
    let release!: () => void;
    api.answer = () => new Promise<void>((r) => (release = r));
    const a = createActions(qc, "A", folderPath);
    const p = a.archive("inbox", [1]);
    expect(inboxUids()).toEqual([2, 3]);
    expect(pendingRemoval.has(qc, "A", "INBOX", 1)).toBe(true);
    release();
    await vi.advanceTimersByTimeAsync(1300);
    await p;
    expect(pendingRemoval.has(qc, "A", "inbox", 1)).toBe(false);
  });

  it.each([
    ["mailbox_full", true],
    ["server_error", true],
    ["forbidden", false],
  ])("a failed move to the trash with %s offers permanent deletion: %s", async (code, offered) => {
    api.answer = (path) => {
      if (path.endsWith("/move")) throw new ApiError(507, "Posta kutusu dolu", code);
      return undefined;
    };
    const a = createActions(qc, "A", folderPath);
    expect(await a.remove("inbox", [1, 2])).toBe(false);
    expect(inboxUids()).toEqual([1, 2, 3]);
    expect(pendingRemoval.has(qc, "A", "inbox", 1)).toBe(false);
    const err = ui.errors[0];
    expect(err.text).toBe("Posta kutusu dolu");
    expect(!!err.opts?.action).toBe(offered);
    if (!offered) return;
    expect(err.opts).toMatchObject({ ms: 20000, action: { label: "2 postayı kalıcı olarak sil" } });
    err.opts!.action!.run();
    await vi.advanceTimersByTimeAsync(1300);
    expect(api.calls.at(-1)).toEqual({ method: "POST", path: "/v1/accounts/A/delete", body: { folder: "inbox", uids: [1, 2], permanent: true } });
    expect(ui.ok).toEqual(["2 posta kalıcı olarak silindi"]);
  });

  it("collects list reloads of one folder into one, 1.2 s after the last action", async () => {
    const a = createActions(qc, "A", folderPath);
    const spy = vi.spyOn(qc, "invalidateQueries");
    void a.archive("inbox", [1]);
    await vi.advanceTimersByTimeAsync(600);
    void a.archive("INBOX", [2]);
    await vi.advanceTimersByTimeAsync(1100);
    const listReloads = () => spy.mock.calls.filter(([f]) => !!(f as { predicate?: unknown })?.predicate).length;
    const before = listReloads();
    await vi.advanceTimersByTimeAsync(200);
    expect(listReloads()).toBeGreaterThan(before);
    const after = listReloads();
    await vi.advanceTimersByTimeAsync(3000);
    expect(listReloads()).toBe(after);
  });
});

describe("spam reports", () => {
  it.each([
    ["spam", false, { list: { added: ["x"] } }, "Spam olarak bildirildi"],
    ["spam", true, { list: { added: ["x"] } }, "Spam olarak bildirildi · gönderen engellendi"],
    ["ham", true, { list: { added: ["x"] } }, "Spam değil olarak işaretlendi · gönderen güvenilenlere eklendi"],
    ["spam", true, { list: { full: true, refused: "r" } }, "Spam olarak bildirildi · liste dolu, gönderen eklenemedi"],
    ["ham", true, { list: { refused: "Alan adı korumalı" } }, "Spam değil olarak işaretlendi · Alan adı korumalı"],
    ["spam", true, { list: { added: [] } }, "Spam olarak bildirildi"],
    ["spam", true, undefined, "Spam olarak bildirildi"],
  ] as const)("%s list=%s %j", (kind, list, answer, text) => expect(spamToast(kind, list, answer)).toBe(text));

  it("sends kind, list and the default scope, and removes the rows", async () => {
    api.answer = () => ({ list: { added: ["a@b"] } });
    const a = createActions(qc, "A", folderPath);
    const p = a.spam("inbox", [2], "spam", true);
    expect(inboxUids()).toEqual([1, 3]);
    await vi.advanceTimersByTimeAsync(1300);
    expect(await p).toBe(true);
    expect(api.calls[0].body).toEqual({ folder: "inbox", uids: [2], kind: "spam", list: true, scope: "address" });
    expect(ui.ok).toEqual(["Spam olarak bildirildi · gönderen engellendi"]);
  });
});
