import { beforeEach, describe, expect, it, vi } from "vitest";

type Answer = { status: number; body?: unknown };
const calls: string[] = [];
let routes: Record<string, Answer> = {};
vi.mock("./bridge", () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd !== "api") {
      calls.push(`${cmd} ${JSON.stringify(args)}`);
      return null;
    }
    const key = `${args.method} ${args.path}`;
    calls.push(key);
    return routes[key] ?? { status: 204 };
  },
  listen: async () => () => {},
  emit: async () => {},
  emitTo: async () => {},
}));
const ui = vi.hoisted(() => ({ choice: true as boolean | string, errors: [] as string[], asked: [] as unknown[] }));
vi.mock("./ui", () => ({
  confirmDialog: async (opts: unknown) => (ui.asked.push(opts), ui.choice),
  toast: { error: (text: string) => ui.errors.push(text), ok: () => 0, info: () => 0 },
}));

import { signOutOfAccount } from "./signout";
import type { Account } from "./shell";

const acc = (id: string, email: string): Account => ({ id, email, displayName: "", needsReauth: false, vipOnly: false });
const A = acc("acc-aaaaaaaa", "Deniz@orvane.test");
const B = acc("acc-bbbbbbbb", "ekin@orvane.test");

function context(accounts: Account[]) {
  const seen = { active: null as string | null, signedOut: false };
  return {
    seen,
    ctx: { accounts, setAccount: (id: string) => (seen.active = id), signedOut: () => (seen.signedOut = true) },
  };
}

const pending = (send: number, snooze = 0): Answer => ({ status: 200, body: [{ accountId: A.id, send, snooze, followup: 0 }] });

beforeEach(() => {
  calls.length = 0;
  ui.errors.length = 0;
  ui.asked.length = 0;
  routes = {};
});

describe("signing out of one account", () => {
  it.each([
    ["stay", false, [] as string[]],
    ["keep the pending work", true, ["DELETE /v1/accounts/acc-aaaaaaaa", 'trust_forget {"email":"deniz@orvane.test"}']],
    [
      "cancel the pending work first",
      "cancel-pending",
      [
        "GET /v1/accounts/acc-aaaaaaaa/scheduled",
        "DELETE /v1/accounts/acc-aaaaaaaa/scheduled/s1",
        "POST /v1/accounts/acc-aaaaaaaa/snooze/z1/cancel",
        "DELETE /v1/accounts/acc-aaaaaaaa",
        'trust_forget {"email":"deniz@orvane.test"}',
      ],
    ],
  ])("%s", async (_n, choice, after) => {
    routes["GET /v1/devices/me/pending"] = pending(1, 1);
    routes["GET /v1/accounts/acc-aaaaaaaa/scheduled"] = { status: 200, body: [{ id: "s1", kind: "send" }, { id: "z1", kind: "snooze" }] };
    ui.choice = choice;
    const { ctx, seen } = context([A, B]);
    await signOutOfAccount(A, ctx);
    expect(calls).toEqual(["GET /v1/devices/me/pending", ...after]);
    expect(seen.active).toBe(choice === false ? null : B.id);
    expect(seen.signedOut).toBe(false);
  });

  it("asks with the summary and the third button only when work is pending", async () => {
    routes["GET /v1/devices/me/pending"] = pending(2);
    ui.choice = false;
    await signOutOfAccount(A, context([A]).ctx);
    routes["GET /v1/devices/me/pending"] = { status: 500, body: { error: "x" } };
    await signOutOfAccount(A, context([A]).ctx);
    const [withWork, without] = ui.asked as Array<{ extra?: { label: string }; text: { props: { children: unknown[] } } }>;
    expect(withWork.extra?.label).toBe("Planlıları iptal et ve çık");
    expect(JSON.stringify(withWork.text)).toContain("2 planlı mail zamanı gelince gönderilecek. Bunları telefondan");
    expect(without.extra).toBeUndefined();
  });

  it("one failed cancellation keeps the account signed in", async () => {
    routes["GET /v1/devices/me/pending"] = pending(2);
    routes["GET /v1/accounts/acc-aaaaaaaa/scheduled"] = { status: 200, body: [{ id: "s1", kind: "send" }, { id: "s2", kind: "send" }] };
    routes["DELETE /v1/accounts/acc-aaaaaaaa/scheduled/s1"] = { status: 500, body: { error: "x" } };
    ui.choice = "cancel-pending";
    const { ctx, seen } = context([A]);
    await signOutOfAccount(A, ctx);
    expect(calls).toContain("DELETE /v1/accounts/acc-aaaaaaaa/scheduled/s2");
    expect(calls).not.toContain("DELETE /v1/accounts/acc-aaaaaaaa");
    expect(ui.errors).toEqual(["Bazı planlı işlemler iptal edilemedi; çıkış yapılmadı, tekrar deneyin"]);
    expect(seen.signedOut).toBe(false);
  });

  it("the last account ends the device session and returns to sign-in", async () => {
    routes["GET /v1/devices/me/pending"] = { status: 200, body: [] };
    ui.choice = true;
    const { ctx, seen } = context([A]);
    await signOutOfAccount(A, ctx);
    expect(calls).toEqual([
      "GET /v1/devices/me/pending",
      "DELETE /v1/accounts/acc-aaaaaaaa",
      'trust_forget {"email":"deniz@orvane.test"}',
      "DELETE /v1/devices/me",
      "forget_session {}",
    ]);
    expect(seen.signedOut).toBe(true);
  });

  it("a refused removal changes nothing and shows the error", async () => {
    routes["GET /v1/devices/me/pending"] = { status: 200, body: [] };
    routes["DELETE /v1/accounts/acc-aaaaaaaa"] = { status: 500, body: { error: "Sunucu hatası" } };
    ui.choice = true;
    const { ctx, seen } = context([A, B]);
    await signOutOfAccount(A, ctx);
    expect(ui.errors).toEqual(["Sunucu hatası"]);
    expect(calls.some((c) => c.startsWith("trust_forget"))).toBe(false);
    expect(seen).toEqual({ active: null, signedOut: false });
  });
});
