// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root as ReactRoot } from "react-dom/client";

type Answer = { status: number; body?: unknown };
const sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
let route: (method: string, path: string, body: Record<string, unknown>) => Answer = () => ({ status: 404 });
vi.mock("./bridge", () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    sent.push({ cmd, args });
    if (cmd === "api") return route(String(args.method), String(args.path), (args.body ?? {}) as Record<string, unknown>);
    return null;
  },
  listen: async () => () => {},
  emit: async () => {},
  emitTo: async () => {},
}));

import { SignInForm } from "./SignInForm";
import { readKnown, rememberKnown } from "./accounts";

const ACCOUNT = { id: "acc-12345678", email: "kaan@orvane.test", displayName: "Kaan", needsReauth: false, vipOnly: false };

let root: ReactRoot;
let el: HTMLDivElement;
let done: string[];

async function mount(props: { compact?: boolean } = {}) {
  done = [];
  el = document.createElement("div");
  document.body.append(el);
  root = createRoot(el);
  await act(async () => root.render(<SignInForm {...props} onDone={(id) => done.push(id)} />));
}

const $ = <T extends Element = HTMLInputElement>(sel: string) => el.querySelector(sel) as T;
const button = (label: string) => [...el.querySelectorAll("button")].find((b) => b.textContent === label) as HTMLButtonElement;
const step = () => $("form").getAttribute("data-step");
const signIns = () => sent.filter((s) => s.cmd === "api" && s.args.path === "/v1/accounts");
const checks = () => sent.filter((s) => s.cmd === "api" && s.args.path === "/v1/auth/check-domain");

async function type(sel: string, value: string) {
  const input = $(sel);
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
async function submit() {
  await act(async () => $<HTMLFormElement>("form").requestSubmit());
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  sent.length = 0;
  localStorage.clear();
  route = () => ({ status: 404 });
});
afterEach(async () => {
  await act(async () => root.unmount());
  el.remove();
  vi.useRealTimers();
});

describe("domain check", () => {
  it("asks 600 ms after the last change, once, with the trimmed address", async () => {
    route = () => ({ status: 200, body: { allowed: true } });
    await mount();
    await type("input[name=email]", "deniz@orvane.te");
    await settle(400);
    await type("input[name=email]", " deniz@orvane.test ");
    await settle(599);
    expect(checks()).toHaveLength(0);
    await settle(1);
    expect(checks().map((c) => (c.args.body as { email: string }).email)).toEqual(["deniz@orvane.test"]);
    expect(el.textContent).toContain("Bu adres Orvane'de barındırılıyor");
    // Any change clears the hint at once.
    await type("input[name=email]", "deniz@orvane.tes");
    expect(el.querySelector(".domain-hint")).toBeNull();
  });

  it.each([
    ["mail_record", { allowed: false, reason: "mail_record", domain: "firma.com.tr" }, "mail.firma.com.tr kaydı başka bir sunucuyu gösteriyor"],
    ["no_dns", { allowed: false, reason: "no_dns" }, "firma.com.tr için e-posta kaydı bulunamadı."],
    ["elsewhere", { allowed: false, reason: "elsewhere", domain: "firma.com.tr" }, "Bizimle iletişime geçmek için tıklayın"],
    ["another reason", { allowed: false, reason: "blocked" }, "Bu adres Orvane'de barındırılmıyor"],
  ])("%s", async (_n, body, text) => {
    route = () => ({ status: 200, body });
    await mount();
    await type("input[name=email]", "ali@firma.com.tr");
    await settle(600);
    expect($(".domain-hint.bad").textContent).toContain(text);
  });

  it("no check for text that is not an address, and a failed check shows nothing", async () => {
    route = () => ({ status: 500, body: { error: "x" } });
    await mount();
    await type("input[name=email]", "ali@firma");
    await settle(1000);
    expect(checks()).toHaveLength(0);
    await type("input[name=email]", "ali@firma.com");
    await settle(1000);
    expect(checks()).toHaveLength(1);
    expect(el.querySelector(".domain-hint")).toBeNull();
  });
});

describe("password and code steps", () => {
  it("a challenge empties the password and asks for a code; the code step sends ticket, code and trust", async () => {
    route = (_m, path, body) => {
      if (path !== "/v1/accounts") return { status: 200, body: { allowed: true } };
      if (body.ticket) return { status: 201, body: { account: ACCOUNT } };
      return { status: 200, body: { totpRequired: true, ticket: "T-1" } };
    };
    await mount();
    await type("input[name=email]", "  Kaan@Orvane.TEST ");
    await type("input[name=password]", "Kaan-Demo-2026");
    await submit();
    expect(signIns()[0].args.body).toMatchObject({
      email: "Kaan@Orvane.TEST",
      password: "Kaan-Demo-2026",
      platform: "windows",
      deviceName: "Windows · Orvane Masaüstü",
      supportsTotp: true,
    });
    expect(signIns()[0].args.timeoutMs).toBe(60000);
    expect(step()).toBe("code");
    expect(document.activeElement).toBe($("input[name=totp]"));

    await type("input[name=totp]", "12a3-45");
    expect($("input[name=totp]").value).toBe("123-45");
    expect(button("Doğrula").disabled).toBe(true);
    await type("input[name=totp]", "123-456");
    expect(button("Doğrula").disabled).toBe(false);
    await act(async () => $("input[type=checkbox]").click());
    await submit();
    expect(signIns()[1].args.body).toMatchObject({ ticket: "T-1", totp: "123-456", trust: true, platform: "windows" });
    expect(signIns()[1].args.body).not.toHaveProperty("password");
    expect(done).toEqual([ACCOUNT.id]);
    expect(readKnown()).toEqual([{ email: "kaan@orvane.test", name: "Kaan", at: expect.any(Number) }]);
  });

  it("an expired ticket returns to the password step with both fields empty", async () => {
    route = (_m, path, body) => {
      if (path !== "/v1/accounts") return { status: 200, body: { allowed: true } };
      if (body.ticket) return { status: 401, body: { error: "Süre doldu", code: "totp_ticket_expired" } };
      return { status: 200, body: { totpRequired: true, ticket: "T-1" } };
    };
    await mount();
    await type("input[name=email]", "kaan@orvane.test");
    await type("input[name=password]", "pw");
    await submit();
    await type("input[name=totp]", "123456");
    await submit();
    expect(step()).toBe("password");
    expect($("input[name=password]").value).toBe("");
    expect($("[role=alert]").textContent).toBe("Süre doldu");
  });

  it("a wrong password shows the error with the forgot-password help", async () => {
    route = (_m, path) =>
      path === "/v1/accounts" ? { status: 401, body: { error: "E-posta adresi ya da şifre hatalı.", code: "auth_failed" } } : { status: 500 };
    await mount();
    await type("input[name=email]", "deniz@orvane.test");
    await type("input[name=password]", "yanlış");
    await submit();
    expect($("[role=alert]").textContent).toBe("E-posta adresi ya da şifre hatalı.");
    expect(el.querySelector("[data-part=forgot-help]")).not.toBeNull();
    expect($("input[name=password]").value).toBe("yanlış");
    expect(done).toEqual([]);
  });

  it("not_hosted stays quiet while the hint already says no, and shows otherwise", async () => {
    let hint: Answer = { status: 200, body: { allowed: false, reason: "elsewhere" } };
    route = (_m, path) => (path === "/v1/accounts" ? { status: 403, body: { error: "Barındırılmıyor", code: "not_hosted" } } : hint);
    await mount();
    await type("input[name=email]", "ali@firma.com.tr");
    await settle(600);
    await type("input[name=password]", "x");
    await submit();
    expect(el.querySelector("[role=alert]")).toBeNull();
    hint = { status: 500 };
    await type("input[name=email]", "ali@firma2.com.tr");
    await settle(600);
    await submit();
    expect($("[role=alert]").textContent).toBe("Barındırılmıyor");
  });

  it("unticking remember removes the address from the known list", async () => {
    rememberKnown("deniz@orvane.test", "Deniz", 1);
    route = (_m, path) =>
      path === "/v1/accounts" ? { status: 201, body: { account: { ...ACCOUNT, email: "deniz@orvane.test" } } } : { status: 500 };
    await mount({ compact: true });
    await type("input[name=email]", "deniz@orvane.test");
    await type("input[name=password]", "x");
    await act(async () => $("input[type=checkbox]").click());
    await submit();
    expect(readKnown()).toEqual([]);
  });
});

describe("known accounts on the sign-in screen", () => {
  it("highlights the typed address whatever its case; choosing fills it, removing forgets its trust too", async () => {
    rememberKnown("ekin@orvane.test", "Ekin", 1);
    rememberKnown("deniz@orvane.test", "", 2);
    await mount();
    const rows = () => [...el.querySelectorAll("li.known")].map((li) => li.getAttribute("data-email"));
    expect(rows()).toEqual(["deniz@orvane.test", "ekin@orvane.test"]);
    expect($("li[data-email='deniz@orvane.test'] .avatar").textContent).toBe("D");
    await type("input[name=email]", " EKIN@orvane.test");
    expect($("li.known.active").getAttribute("data-email")).toBe("ekin@orvane.test");

    await act(async () => $<HTMLButtonElement>("li[data-email='deniz@orvane.test'] .known-choose").click());
    expect($("input[name=email]").value).toBe("deniz@orvane.test");
    expect(document.activeElement).toBe($("input[name=password]"));

    await act(async () => $<HTMLButtonElement>("button[aria-label='ekin@orvane.test adresini listeden kaldır']").click());
    expect(rows()).toEqual(["deniz@orvane.test"]);
    expect(sent.find((s) => s.cmd === "trust_forget")?.args).toEqual({ email: "ekin@orvane.test" });
  });

  it("the compact form has no list", async () => {
    rememberKnown("ekin@orvane.test", "Ekin", 1);
    await mount({ compact: true });
    expect(el.querySelector(".known-accounts")).toBeNull();
  });
});
