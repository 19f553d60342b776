import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("./bridge", () => ({ invoke: (...a: unknown[]) => invoke(...a) }));

import {
  ApiError,
  IP_BLOCK_MS,
  OFFLINE_TEXT,
  errorText,
  escapeQueryPart,
  ipRestriction,
  mutations,
  queryString,
  request,
  setSessionExpiredHook,
} from "./api";

function answer(status: number, body: unknown = null) {
  return Promise.resolve({ status, body });
}

beforeEach(() => {
  invoke.mockReset();
  ipRestriction.clear();
  setSessionExpiredHook(null);
});
afterEach(() => vi.useRealTimers());

describe("queryString", () => {
  it.each([
    [{ folder: "a b", cursor: null, unseen: false, q: "" }, "?folder=a%20b"],
    [{ a: null, b: undefined, c: "", d: false }, ""],
    [{}, ""],
    [{ unseen: 1, all: true, n: 0 }, "?unseen=1&all=true&n=0"],
    [{ "a&b": "x=y", q: "ç+ş/?" }, "?a%26b=x%3Dy&q=%C3%A7%2B%C5%9F%2F%3F"],
  ])("%j → %s", (input, out) => expect(queryString(input)).toBe(out));
});

describe("escapeQueryPart", () => {
  it.each([
    ["/v1/accounts/x/search?q=(it's)!", "/v1/accounts/x/search?q=%28it%27s%29%21"],
    ["/v1/a(b)!'/c", "/v1/a(b)!'/c"],
    ["/v1/a(b)?x=(y)&z=!", "/v1/a(b)?x=%28y%29&z=%21"],
    ["/v1/health", "/v1/health"],
  ])("%s", (input, out) => expect(escapeQueryPart(input)).toBe(out));

  it("is what reaches the host, with the defaults of the call", async () => {
    invoke.mockReturnValue(answer(200, { ok: true }));
    await request("GET", "/v1/accounts/x/search" + queryString({ q: "(it's)!" }));
    expect(invoke).toHaveBeenCalledWith("api", {
      method: "GET",
      path: "/v1/accounts/x/search?q=%28it%27s%29%21",
      body: null,
      timeoutMs: 30000,
      lang: "tr",
    });
  });
});

describe("request answers", () => {
  it.each([
    [200, { a: 1 }, { a: 1 }],
    [201, [1, 2], [1, 2]],
    [204, null, undefined],
  ])("status %i gives its body", async (status, body, out) => {
    invoke.mockReturnValue(answer(status, body));
    await expect(request("POST", "/v1/x", { y: 1 })).resolves.toEqual(out);
  });

  it.each([
    [0, null, OFFLINE_TEXT, "offline"],
    [404, { error: "Bulunamadı", code: "not_found" }, "Bulunamadı", "not_found"],
    [500, null, "Hata (500)", null],
    [502, "<html>", "Hata (502)", null],
    [400, { error: "", code: "" }, "Hata (400)", null],
  ])("status %i fails with text and code", async (status, body, text, code) => {
    invoke.mockReturnValue(answer(status, body));
    const e = (await request("GET", "/v1/x").catch((x) => x)) as ApiError;
    expect(e).toBeInstanceOf(ApiError);
    expect([e.status, e.message, e.code]).toEqual([status, text, code]);
  });

  it("passes a host rejection through unchanged", async () => {
    invoke.mockReturnValue(Promise.reject("Geçersiz istek"));
    await expect(request("GET", "/v1/x")).rejects.toBe("Geçersiz istek");
  });

  it.each(["no_session", "account_gone", "reauth_required"])("%s calls the session-expired hook", async (code) => {
    const hook = vi.fn();
    setSessionExpiredHook(hook);
    invoke.mockReturnValue(answer(401, { error: "x", code }));
    await expect(request("GET", "/v1/accounts")).rejects.toBeInstanceOf(ApiError);
    expect(hook).toHaveBeenCalledTimes(1);
  });

  it("does not call the hook for other codes", async () => {
    const hook = vi.fn();
    setSessionExpiredHook(hook);
    invoke.mockReturnValue(answer(401, { error: "x", code: "auth_failed" }));
    await request("POST", "/v1/accounts", {}).catch(() => {});
    expect(hook).not.toHaveBeenCalled();
  });
});

describe("errorText", () => {
  it.each([
    [new ApiError(500, "Sunucu hatası", null), "Sunucu hatası"],
    [new Error("bozuk"), "bozuk"],
    ["Pencere açılamadı", "Pencere açılamadı"],
    ["", "Beklenmeyen bir hata oluştu"],
    [null, "Beklenmeyen bir hata oluştu"],
    [{ message: 1 }, "Beklenmeyen bir hata oluştu"],
  ])("%j", (e, out) => expect(errorText(e)).toBe(out));
});

describe("IP restriction", () => {
  const blocked = () => answer(403, { error: "Bu ağdan erişim kapalı", code: "ip_restricted" });

  it("answers an account's GETs from the stored error for five minutes", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
    const seen = vi.fn();
    const stop = ipRestriction.subscribe(seen);
    invoke.mockImplementation(blocked);

    await expect(request("GET", "/v1/accounts/A1/folders")).rejects.toMatchObject({ code: "ip_restricted" });
    expect(ipRestriction.has("A1")).toBe(true);
    vi.setSystemTime(1_000_000 + IP_BLOCK_MS - 1);
    await expect(request("GET", "/v1/accounts/A1/messages")).rejects.toMatchObject({ code: "ip_restricted" });
    expect(invoke).toHaveBeenCalledTimes(1);

    // Another account and non-GET requests are not held back.
    invoke.mockImplementation(() => answer(200, []));
    await request("GET", "/v1/accounts/B2/folders");
    expect(invoke).toHaveBeenCalledTimes(2);

    vi.setSystemTime(1_000_000 + IP_BLOCK_MS);
    await request("GET", "/v1/accounts/A1/folders");
    expect(invoke).toHaveBeenCalledTimes(3);
    expect(ipRestriction.has("A1")).toBe(false);
    expect(seen).toHaveBeenCalledTimes(2); // set once, cleared once
    stop();
  });

  it("lets changes through and a success on any path of the account clears it", async () => {
    invoke.mockImplementation(blocked);
    await request("GET", "/v1/accounts/A1/folders").catch(() => {});
    invoke.mockImplementation(() => answer(204));
    await request("POST", "/v1/accounts/A1/flags", {});
    expect(ipRestriction.has("A1")).toBe(false);
  });

  it("a new block after five minutes starts a new five minutes", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    invoke.mockImplementation(blocked);
    await request("GET", "/v1/accounts/A1/x").catch(() => {});
    vi.setSystemTime(IP_BLOCK_MS + 10);
    await request("GET", "/v1/accounts/A1/x").catch(() => {});
    vi.setSystemTime(IP_BLOCK_MS + 20);
    await request("GET", "/v1/accounts/A1/x").catch(() => {});
    expect(invoke).toHaveBeenCalledTimes(2);
  });
});

describe("mutation tracking", () => {
  it("counts change requests, tells listeners and releases waiters even on failure", async () => {
    let finish!: (v: unknown) => void;
    invoke.mockImplementation(() => new Promise((r) => (finish = r)));
    const starts: unknown[] = [];
    const ends: unknown[] = [];
    const s1 = mutations.onStart((p, b) => starts.push([p, b]));
    const s2 = mutations.onEnd((p) => ends.push(p));

    const del = request("DELETE", "/v1/accounts/A1/x").catch(() => "failed");
    expect(mutations.inFlight()).toBe(1);
    let released = false;
    const wait = mutations.waitUntilIdle().then(() => (released = true));
    await Promise.resolve();
    expect(released).toBe(false);

    finish({ status: 500, body: null });
    expect(await del).toBe("failed");
    await wait;
    expect(released).toBe(true);
    expect(mutations.inFlight()).toBe(0);
    expect(starts).toEqual([["/v1/accounts/A1/x", undefined]]);
    expect(ends).toEqual(["/v1/accounts/A1/x"]);
    s1();
    s2();
  });

  it("GETs are not tracked, and an idle wait resolves at once", async () => {
    invoke.mockReturnValue(answer(200, {}));
    const p = request("GET", "/v1/x");
    expect(mutations.inFlight()).toBe(0);
    await p;
    await mutations.waitUntilIdle();
  });

  it("a waiter gives up after its time-out", async () => {
    vi.useFakeTimers();
    invoke.mockImplementation(() => new Promise(() => {}));
    void request("PUT", "/v1/x", {});
    let released = false;
    void mutations.waitUntilIdle(1000).then(() => (released = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(released).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(released).toBe(true);
  });
});
