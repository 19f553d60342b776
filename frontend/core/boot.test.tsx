// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root as ReactRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";

type Handler = (args: Record<string, unknown>) => unknown;
const commands = new Map<string, Handler>();
const calls: string[] = [];
vi.mock("./bridge", () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push(cmd);
    const h = commands.get(cmd);
    if (!h) throw "Bu özellik henüz hazır değil";
    return h(args);
  },
  listen: async () => () => {},
  emit: async () => {},
  emitTo: async () => {},
  appVersion: async () => "1.0.50",
  windowLabel: () => "main",
}));

import { Root } from "./boot";
import { startBootRequests } from "./bootRequests";
import { queryClient } from "./query";
import { updateSettings } from "./settings";
import type { Role } from "./role";
import { UiProvider } from "./ui";

const ACCOUNT = { id: "acc-12345678", email: "deniz@orvane.test", displayName: "Deniz", needsReauth: false, vipOnly: false };

function service(routes: Record<string, (body: unknown) => { status: number; body?: unknown }>) {
  commands.set("api", (a) => {
    const path = String(a.path).split("?")[0];
    const r = routes[`${a.method} ${path}`];
    return r ? r(a.body) : { status: 404, body: { error: "Yok", code: "not_found" } };
  });
}

let root: ReactRoot;
let el: HTMLDivElement;

async function boot(role: Role = { kind: "main" }) {
  el = document.createElement("div");
  document.body.append(el);
  root = createRoot(el);
  await act(async () => {
    root.render(
      <QueryClientProvider client={queryClient}>
        <UiProvider>
          <Root role={role} />
        </UiProvider>
      </QueryClientProvider>,
    );
  });
}

async function until(fn: () => boolean, ms = 3000) {
  const end = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > end) throw new Error(`timed out; page: ${el.innerHTML.slice(0, 400)}`);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
  }
}
const screen = () => el.querySelector("[data-screen]")?.getAttribute("data-screen") ?? null;

beforeEach(() => {
  commands.clear();
  calls.length = 0;
  queryClient.clear();
  localStorage.clear();
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  window.matchMedia ??= ((q: string) => ({ matches: false, media: q, addEventListener() {}, removeEventListener() {} })) as never;
});
afterEach(async () => {
  await act(async () => root.unmount());
  el.remove();
});

describe("boot", () => {
  it("host commands that are not ready yet count as signed out", async () => {
    await boot();
    await until(() => screen() === "signin");
  });

  it("a signed-in boot shows the mail screen's frame", async () => {
    commands.set("has_session", () => true);
    service({ "GET /v1/accounts": () => ({ status: 200, body: [ACCOUNT] }) });
    await boot();
    await until(() => screen() === "mail");
    expect(el.querySelector("input[type=search]")?.getAttribute("placeholder")).toBe("Postalarda ara: gönderen, konu, içerik…");
    expect(el.querySelector("[aria-label='Uygulama bölümleri']")).not.toBeNull();
  });

  it.each([
    ["an empty account list", { status: 200, body: [] }],
    ["a refused session", { status: 401, body: { error: "Oturum yok", code: "no_session" } }],
  ])("%s forgets the session and shows sign-in", async (_n, answer) => {
    commands.set("has_session", () => true);
    commands.set("forget_session", () => null);
    service({ "GET /v1/accounts": () => answer });
    await boot();
    await until(() => screen() === "signin");
    expect(calls).toContain("forget_session");
  });

  it("an unreachable service keeps the session and offers a retry", async () => {
    commands.set("has_session", () => true);
    service({ "GET /v1/accounts": () => ({ status: 0 }) });
    await boot();
    await until(() => !!el.querySelector("[role=alert]"));
    expect(el.textContent).toContain("Sunucuya ulaşılamadı");
    expect(calls).not.toContain("forget_session");
  });

  it("a message window of a signed-out program shows only the signed-out page", async () => {
    commands.set("has_session", () => false);
    await boot({ kind: "msg", msg: { account: ACCOUNT.id, folder: "INBOX", uid: 4 } });
    await until(() => el.textContent!.includes("Oturum kapalı. Ana Orvane penceresinden giriş yapın."));
    expect(screen()).toBeNull();
  });

  it("a session that expires later signs the page out when the host has none", async () => {
    let session = true;
    commands.set("has_session", () => session);
    let refuse = false;
    service({
      "GET /v1/accounts": () => (refuse ? { status: 401, body: { error: "x", code: "account_gone" } } : { status: 200, body: [ACCOUNT] }),
    });
    await boot();
    await until(() => screen() === "mail");
    refuse = true;
    session = false;
    await act(async () => {
      await queryClient.refetchQueries({ queryKey: ["accounts"] });
    });
    await until(() => screen() === "signin");
  });
});

describe("the first requests at start", () => {
  const FOLDERS = [{ path: "INBOX", name: "INBOX", role: "inbox", delimiter: ".", unread: 0, total: 1, selectable: true }];
  const PAGE = { items: [{ uid: 7, subject: "Selam", from: { name: "Ekin", address: "ekin@orvane.test" }, date: "2026-03-01T09:00:00Z", seen: true }], nextCursor: null };
  // Every request, marked with whether the session check had answered yet.
  function recordingService(sessionAnswered: () => boolean) {
    const sent: Array<{ path: string; early: boolean }> = [];
    commands.set("api", (a) => {
      const path = String(a.path).split("?")[0];
      sent.push({ path, early: !sessionAnswered() });
      if (path === "/v1/accounts") return { status: 200, body: [ACCOUNT] };
      if (path.endsWith("/folders")) return { status: 200, body: FOLDERS };
      if (path.endsWith("/messages")) return { status: 200, body: PAGE };
      return { status: 404, body: { error: "Yok", code: "not_found" } };
    });
    return sent;
  }
  const slowSession = () => {
    let answered = false;
    commands.set("has_session", () => new Promise((r) => setTimeout(() => ((answered = true), r(true)), 40)));
    return () => answered;
  };
  const asked = (sent: Array<{ path: string }>, end: string) => sent.filter((x) => x.path.endsWith(end)).length;

  afterEach(() => updateSettings({ activeAccount: null }));

  it("a window signed in last time asks for the accounts, folders and inbox beside the session check, once each", async () => {
    updateSettings({ activeAccount: ACCOUNT.id });
    const sent = recordingService(slowSession());
    let mailLoad = 0;
    startBootRequests(() => mailLoad++);
    await boot();
    await until(() => screen() === "mail");
    await until(() => queryClient.getQueryState(["acc", ACCOUNT.id, "list", "inbox", null, null])?.status === "success");
    expect(mailLoad).toBe(1);
    for (const end of ["/v1/accounts", "/folders", "/messages"]) {
      expect(asked(sent, end)).toBe(1);
      expect(sent.find((x) => x.path.endsWith(end))!.early).toBe(true);
    }
  });

  it("without a known account the accounts follow the session, and the first account's folders and inbox follow them", async () => {
    const sent = recordingService(slowSession());
    startBootRequests(() => {});
    await boot();
    await until(() => screen() === "mail");
    await until(() => queryClient.getQueryState(["acc", ACCOUNT.id, "list", "inbox", null, null])?.status === "success");
    expect(sent.filter((x) => x.early && /accounts|folders|messages/.test(x.path))).toEqual([]);
    expect(sent.findIndex((x) => x.path === "/v1/accounts")).toBeLessThan(sent.findIndex((x) => x.path.endsWith("/messages")));
    for (const end of ["/v1/accounts", "/folders", "/messages"]) expect(asked(sent, end)).toBe(1);
  });

  it("a signed-out window asks for nothing", async () => {
    commands.set("has_session", () => false);
    const sent = recordingService(() => true);
    let mailLoad = 0;
    startBootRequests(() => mailLoad++);
    await boot();
    await until(() => screen() === "signin");
    expect(sent.filter((x) => x.path !== "/v1/webmail/config" && x.path !== "/v1/app/version")).toEqual([]);
    expect(mailLoad).toBe(0);
  });
});
