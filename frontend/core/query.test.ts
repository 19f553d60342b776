import { describe, expect, it, vi } from "vitest";
vi.mock("./bridge", () => ({ invoke: vi.fn() }));
import { ApiError } from "./api";
import { createQueryClient, policyFor, qk, shouldRetry } from "./query";

describe("retry rule", () => {
  it.each([
    ["a 500", new ApiError(500, "x", null), true],
    ["a 503", new ApiError(503, "x", "server_error"), true],
    ["no status (host rejection)", "Bu özellik henüz hazır değil", true],
    ["no status (plain error)", new Error("boom"), true],
    ["a 404", new ApiError(404, "x", null), false],
    ["a 401", new ApiError(401, "x", "no_session"), false],
    ["an unreachable service", new ApiError(0, "x", "offline"), false],
  ])("%s on the first failure → %s", (_n, err, retried) => {
    expect(shouldRetry(0, err)).toBe(retried);
    expect(shouldRetry(1, err)).toBe(false);
  });

  async function attempts(key: readonly unknown[], err: unknown): Promise<number> {
    vi.useFakeTimers();
    const qc = createQueryClient();
    let n = 0;
    const p = qc
      .fetchQuery({
        queryKey: key,
        queryFn: () => {
          n++;
          return Promise.reject(err);
        },
      })
      .catch(() => {});
    await vi.advanceTimersByTimeAsync(999);
    const early = n;
    await vi.advanceTimersByTimeAsync(5000);
    await p;
    vi.useRealTimers();
    // A retry comes one second later, never sooner.
    expect(early).toBe(1);
    return n;
  }

  it.each([
    ["500 on an ordinary key", qk.folders("A1"), new ApiError(500, "x", null), 2],
    ["404", qk.folders("A1"), new ApiError(404, "x", null), 1],
    ["401", qk.accounts(), new ApiError(401, "x", "no_session"), 1],
    ["unreachable", qk.folders("A1"), new ApiError(0, "x", "offline"), 1],
    ["500 on design-default (not retried)", qk.designDefault(), new ApiError(500, "x", null), 1],
    ["500 on manage (not retried)", qk.manage("A1"), new ApiError(500, "x", null), 1],
    ["500 on storage (not retried)", qk.storage("A1", true), new ApiError(500, "x", null), 1],
    ["500 on sent-status (not retried)", qk.sentStatus("A1", "1,2"), new ApiError(500, "x", null), 1],
    ["500 on a named list (not retried)", qk.list2("A1", "blocked"), new ApiError(500, "x", null), 1],
  ])("%s → %i request(s)", async (_n, key, err, count) => {
    expect(await attempts(key, err)).toBe(count);
  });
});

describe("policy by key", () => {
  const S = 1000;
  it.each([
    [qk.accounts(), 60 * S, false],
    [qk.folders("A1"), 20 * S, 120 * S],
    [qk.folders("B2"), 20 * S, 600 * S],
    [qk.list("A1", "inbox", null, null), 20 * S, 180 * S],
    [qk.list("A1", "INBOX", "primary", null), 20 * S, 180 * S],
    [qk.list("A1", "Arşiv", null, null), 20 * S, false],
    [qk.unified(["A1", "B2"]), 20 * S, 180 * S],
    [qk.message("A1", "inbox", 4), 300 * S, false],
    [qk.thread("A1", "inbox", 4), 60 * S, false],
    [qk.search("A1", "all", "q"), 30 * S, false],
    [qk.searchBody("A1", "all", "q"), 30 * S, false],
    [qk.sentStatus("A1", "1"), 60 * S, 120 * S],
    [qk.vip("A1"), 300 * S, false],
    [qk.vipUnread("A1", 3), 30 * S, 120 * S],
    [qk.userPrefs("A1"), 300 * S, false],
    [qk.scheduled("A1"), 20 * S, 120 * S],
    [qk.storage("A1", true), 600 * S, false],
    [qk.storage("A1", false), 0, false],
    [qk.contacts("A1", "a"), 300 * S, false],
    [qk.calByUid("A1", "e1@x"), 30 * S, false],
    [qk.vcard("A1", "inbox", 4, 1), 300 * S, false],
    [qk.webdav("A1"), 300 * S, false],
    [qk.designDefault(), 3600 * S, false],
    [qk.starred("A1"), 20 * S, false],
  ])("%j", (key, stale, interval) => {
    const p = policyFor(key, "A1");
    expect([p.staleTime, p.refetchInterval]).toEqual([stale, interval]);
  });

  it("is what the client applies, unless the screen sets its own", () => {
    const qc = createQueryClient();
    qc.activeAccount = "A1";
    const o = qc.defaultQueryOptions({ queryKey: qk.folders("A1") });
    expect([o.staleTime, o.refetchInterval, o.retryDelay, o.refetchOnWindowFocus]).toEqual([
      20000,
      120000,
      1000,
      false,
    ]);
    expect(qc.defaultQueryOptions({ queryKey: qk.folders("A1"), staleTime: 5 }).staleTime).toBe(5);
    expect(qc.defaultQueryOptions({ queryKey: qk.manage("A1"), retry: 3 }).retry).toBe(false);
  });

  it("keys of an account share its prefix, with - for none", () => {
    expect(qk.folders("")).toEqual(["acc", "-", "folders"]);
    for (const k of [qk.folders("A"), qk.list("A", "inbox"), qk.userPrefs("A"), qk.contacts("A", "x")])
      expect(k.slice(0, 2)).toEqual(qk.account("A"));
  });
});
