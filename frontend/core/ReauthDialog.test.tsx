// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root as ReactRoot } from "react-dom/client";

type Answer = { status: number; body?: unknown };
const bodies: unknown[] = [];
let answers: Answer[] = [];
vi.mock("./bridge", () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd !== "api") return null;
    bodies.push(args.body);
    return answers.shift() ?? { status: 204 };
  },
  listen: async () => () => {},
  emit: async () => {},
  emitTo: async () => {},
}));

import { ReauthDialog, REAUTH_CHANNEL, reauthDismissal } from "./ReauthDialog";
import { qk, queryClient } from "./query";
import type { Account } from "./shell";

const ACC: Account = { id: "acc-12345678", email: "kaan@orvane.test", displayName: "", needsReauth: true, vipOnly: false };
let root: ReactRoot;
let el: HTMLDivElement;
let closed: boolean[];

async function mount() {
  closed = [];
  el = document.createElement("div");
  document.body.append(el);
  root = createRoot(el);
  const ctx = { accounts: [ACC], setAccount: () => {}, signedOut: () => {} };
  await act(async () => root.render(<ReauthDialog acc={ACC} ctx={ctx} onClose={(later) => closed.push(later)} />));
}
const $ = (sel: string) => el.querySelector(sel) as HTMLInputElement | null;
const button = (label: string) => [...el.querySelectorAll("button")].find((b) => b.textContent === label) ?? null;
async function type(sel: string, value: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call($(sel), value);
    $(sel)!.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function submit() {
  await act(async () => (el.querySelector("form") as HTMLFormElement).requestSubmit());
  await act(async () => new Promise((r) => setTimeout(r, 0)));
}

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  bodies.length = 0;
  answers = [];
  queryClient.clear();
});
afterEach(async () => {
  await act(async () => root.unmount());
  el.remove();
});

describe("re-authentication dialog", () => {
  it("a code is asked without an error; a refused code is cleared; the right one finishes", async () => {
    queryClient.setQueryData(qk.accounts(), [ACC]);
    reauthDismissal.add(ACC.id);
    const heard: unknown[] = [];
    const ch = new BroadcastChannel(REAUTH_CHANNEL);
    ch.onmessage = (e) => heard.push(e.data);
    answers = [
      { status: 400, body: { error: "Kod gerekli", code: "totp_required" } },
      { status: 401, body: { error: "Kod hatalı", code: "auth_failed" } },
      { status: 204 },
    ];
    await mount();
    await type("input[name=password]", "Yeni-Şifre-1");
    await submit();
    expect(el.querySelector("form")!.getAttribute("data-step")).toBe("code");
    expect(el.querySelector("[role=alert]")).toBeNull();
    expect(button("Sonra")).toBeNull();

    await type("input[name=totp]", "111 111");
    await submit();
    expect(el.querySelector("[role=alert]")!.textContent).toBe("Kod hatalı");
    expect($("input[name=totp]")!.value).toBe("");
    expect(el.querySelector("[data-part=forgot-help]")).toBeNull();

    await type("input[name=totp]", "222222");
    await submit();
    expect(bodies).toEqual([
      { password: "Yeni-Şifre-1" },
      { password: "Yeni-Şifre-1", totp: "111111" },
      { password: "Yeni-Şifre-1", totp: "222222" },
    ]);
    expect(closed).toEqual([false]);
    expect(queryClient.getQueryData<Account[]>(qk.accounts())![0].needsReauth).toBe(false);
    expect(reauthDismissal.has(ACC.id)).toBe(false);
    await vi.waitFor(() => expect(heard).toEqual([{ type: "ok", accountId: ACC.id }]));
    ch.close();
  });

  it("ip_restricted hides the form for good; a wrong password shows the help", async () => {
    answers = [
      { status: 401, body: { error: "Şifre hatalı", code: "auth_failed" } },
      { status: 403, body: { error: "Bu ağdan erişim kapalı", code: "ip_restricted" } },
    ];
    await mount();
    await type("input[name=password]", "x");
    await submit();
    expect(el.querySelector("[data-part=forgot-help]")).not.toBeNull();
    await submit();
    expect(el.querySelector("[role=alert]")!.textContent).toBe("Bu ağdan erişim kapalı");
    expect($("input[name=password]")).toBeNull();
    expect(button("Yeniden giriş yap")).toBeNull();
    expect(button("Çıkış yap ve giriş ekranına dön")).not.toBeNull();
    await act(async () => button("Sonra")!.click());
    expect(closed).toEqual([true]);
  });
});
