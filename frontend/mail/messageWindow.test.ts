import { afterEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../core/bridge", () => ({ invoke: (...a: unknown[]) => invoke(...a), emitTo: vi.fn(), emit: vi.fn(), listen: vi.fn(), windowLabel: () => "msg-1" }));

import { request } from "../core/api";
import { accountOfChange, goneOf, keepMainInStep, REFRESH_DELAY_MS } from "./messageWindow";

afterEach(() => {
  vi.useRealTimers();
  invoke.mockReset();
});

describe("message window: what the main window is told", () => {
  it.each([
    ["/v1/accounts/a1/delete", { folder: "inbox", uids: [3, 4] }, { accId: "a1", folder: "inbox", uids: [3, 4] }],
    ["/v1/accounts/a1/move", { folder: "inbox", uids: [3], to: "Archive" }, { accId: "a1", folder: "inbox", uids: [3] }],
    ["/v1/accounts/a%201/spam", { folder: "inbox", uid: 9 }, { accId: "a 1", folder: "inbox", uids: [9] }],
    ["/v1/accounts/a1/snooze", { folder: "inbox", uids: [5], until: 1 }, { accId: "a1", folder: "inbox", uids: [5] }],
    ["/v1/accounts/a1/flags", { folder: "inbox", uids: [3] }, null], // stays in its folder
    ["/v1/accounts/a1/folders/x/delete", { folder: "x", uids: [3] }, null], // not directly under the account
    ["/v1/accounts/a1/delete", { uids: [3] }, null], // no folder
    ["/v1/accounts/a1/delete", { folder: "inbox", uids: [0, -1, 1.5, "3"] }, null], // no usable uid
    ["/v1/accounts/a1/delete", null, null],
  ])("%s %j → %j", (path, body, want) => {
    expect(goneOf(path, body)).toEqual(want);
  });

  it("the account of a change", () => {
    expect(accountOfChange("/v1/accounts/a1/messages/flags")).toBe("a1");
    expect(accountOfChange("/v1/accounts")).toBeNull();
    expect(accountOfChange("/v1/me")).toBeNull();
  });

  it("gone goes out before the request; a burst of changes gives one refresh per account after the last", async () => {
    vi.useFakeTimers();
    const posted: Array<{ type: string; [k: string]: unknown }> = [];
    const order: string[] = [];
    invoke.mockImplementation(async (_cmd: string, a: { path: string }) => {
      order.push(`request ${a.path}`);
      return { status: 204, body: null };
    });
    const stop = keepMainInStep(async (m) => {
      posted.push(m);
      order.push(`post ${m.type}`);
    });
    await request("POST", "/v1/accounts/a1/delete", { folder: "inbox", uids: [7] });
    for (let i = 0; i < 3; i++) {
      await request("POST", "/v1/accounts/a1/move", { folder: "inbox", uids: [i + 1], to: "Archive" });
      await vi.advanceTimersByTimeAsync(REFRESH_DELAY_MS - 50);
    }
    await request("POST", "/v1/accounts/b2/flags", { folder: "inbox", uids: [1] });
    await request("GET", "/v1/accounts/c3/folders");
    expect(posted.filter((m) => m.type === "refresh")).toEqual([]);
    await vi.advanceTimersByTimeAsync(REFRESH_DELAY_MS);
    expect(order[0]).toBe("post gone");
    expect(order[1]).toBe("request /v1/accounts/a1/delete");
    expect(posted.filter((m) => m.type === "gone").map((m) => m.uids)).toEqual([[7], [1], [2], [3]]);
    expect(posted.filter((m) => m.type === "refresh")).toEqual([
      { type: "refresh", accId: "a1" },
      { type: "refresh", accId: "b2" },
    ]);
    stop();
  });
});
