// The host's road to the service, end to end: the real orvane-server, the
// real host (web shell) with its device session in a Secret Service of a
// private D-Bus session, and the page in chromium calling `api`.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { keyringSkip, startKeyring, totp } from "./lib/session.mjs";
import { startServer, startHost, launchBrowser, openPage, tempDir } from "./lib/harness.mjs";

const skip = keyringSkip;

const signIn = (email, password, extra = {}) => ({
  method: "POST",
  path: "/v1/accounts",
  body: { email, password, platform: "windows", deviceName: "Windows · Orvane Masaüstü", supportsTotp: true, ...extra },
  timeoutMs: 60000,
});

describe("service road", { skip }, () => {
  let server, keyring, browser, host;
  const home = skip ? null : tempDir("orvane-home-");

  const start = () =>
    startHost({ serviceUrl: server.url, caFile: server.caFile, home, env: keyring.env });

  /** Calls a command from inside the page, the way its bridge module does. */
  const invoke = (page, command, args = {}) =>
    page.evaluate(
      async ([command, args]) => {
        const res = await fetch(new URL(`ipc/${command}`, new URL(".", location.href)), {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(args),
        });
        return { status: res.status, body: await res.json() };
      },
      [command, args],
    );

  before(async () => {
    server = await startServer();
    keyring = await startKeyring();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
    keyring?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test("sign-in keeps the token in the host; a restart still has the session", async () => {
    host = await start();
    const { page, context } = await openPage(browser, await host.waitWindow("main"));
    assert.deepEqual((await invoke(page, "has_session")).body, false);
    const r = await invoke(page, "api", signIn("deniz@orvane.test", "Deniz-Demo-2026"));
    assert.equal(r.status, 200);
    assert.equal(r.body.status, 201, JSON.stringify(r.body));
    assert.equal(r.body.body.account.email, "deniz@orvane.test");
    assert.equal("token" in r.body.body, false);
    assert.equal("trustToken" in r.body.body, false);
    assert.deepEqual((await invoke(page, "has_session")).body, true);
    // The session works for the next request.
    const accounts = await invoke(page, "api", { method: "GET", path: "/v1/accounts", body: null });
    assert.equal(accounts.body.status, 200);
    await context.close();
    await host.stop();

    // The same Secret Service: the session is there at once, before any request.
    host = await start();
    await host.waitWindow("main");
    assert.deepEqual((await host.call("main", "has_session")).body, true);
    const again = await host.call("main", "api", { method: "GET", path: "/v1/accounts", body: null });
    assert.equal(again.body.status, 200);
  });

  test("a delivery reaches the page as live-mail", async () => {
    const { page, context } = await openPage(browser, await host.waitWindow("main"));
    assert.equal((await invoke(page, "shell.event.listen", { event: "live-mail" })).status, 200);
    await page.evaluate(() => {
      window.__live = [];
      const es = new EventSource(new URL("events", new URL(".", location.href)));
      es.addEventListener("live-mail", (e) => window.__live.push(JSON.parse(e.data)));
      return new Promise((resolve) => es.addEventListener("open", resolve, { once: true }));
    });
    assert.equal((await invoke(page, "live_start")).status, 200);
    // Give the channel its connection, then deliver until one signal came through.
    let got = [];
    for (let i = 0; i < 20 && got.length === 0; i++) {
      const eml = `From: a@elsewhere.test\r\nTo: deniz@orvane.test\r\nSubject: canli ${i}\r\n\r\nmerhaba\r\n`;
      const d = await server.admin("POST", "/deliver?to=deniz@orvane.test", eml);
      assert.equal(d.status, 200, JSON.stringify(d.body));
      await new Promise((r) => setTimeout(r, 500));
      got = await page.evaluate(() => window.__live);
    }
    assert.ok(got.length > 0, "no live-mail event arrived");
    assert.equal(typeof got[0].account, "string");
    await invoke(page, "live_stop");
    await context.close();
  });

  test("two-step sign-in with trust: the next sign-in sends the trust token by itself", async () => {
    const secret = (await server.lines.wait(/^demo two-step secret \(kaan@orvane\.test\): (\S+)$/, 5000))[1];
    const { page, context } = await openPage(browser, await host.waitWindow("main"));
    const first = await invoke(page, "api", signIn("kaan@orvane.test", "Kaan-Demo-2026", { trustToken: "page-made" }));
    assert.equal(first.body.status, 200, JSON.stringify(first.body));
    assert.equal(first.body.body.totpRequired, true);
    const code = await invoke(page, "api", {
      method: "POST",
      path: "/v1/accounts",
      body: { ticket: first.body.body.ticket, totp: totp(secret), trust: true, platform: "windows", supportsTotp: true },
      timeoutMs: 60000,
    });
    assert.equal(code.body.status, 201, JSON.stringify(code.body));
    assert.equal("trustToken" in code.body.body, false);
    assert.equal("token" in code.body.body, false);
    // Password only, and the page's own trust token is dropped: the host's is sent.
    const second = await invoke(page, "api", signIn(" Kaan@Orvane.test", "Kaan-Demo-2026", { trustToken: "page-made" }));
    assert.equal(second.body.status, 201, JSON.stringify(second.body));
    // Forgetting the trust of that address brings the code step back.
    await invoke(page, "trust_forget", { email: "kaan@orvane.test" });
    const third = await invoke(page, "api", signIn("kaan@orvane.test", "Kaan-Demo-2026"));
    assert.equal(third.body.body.totpRequired, true, JSON.stringify(third.body));
    await context.close();
  });

  test("deleting the device forgets the session, here and after a restart", async () => {
    const { page, context } = await openPage(browser, await host.waitWindow("main"));
    assert.deepEqual((await invoke(page, "has_session")).body, true);
    const del = await invoke(page, "api", { method: "DELETE", path: "/v1/devices/me", body: null });
    assert.ok([204, 401].includes(del.body.status), JSON.stringify(del.body));
    assert.deepEqual((await invoke(page, "has_session")).body, false);
    const after = await invoke(page, "api", { method: "GET", path: "/v1/accounts", body: null });
    assert.equal(after.body.status, 401);
    await context.close();
    await host.stop();
    host = await start();
    await host.waitWindow("main");
    assert.deepEqual((await host.call("main", "has_session")).body, false);
  });

  test("refused requests and an unreachable service", async () => {
    for (const path of ["/v1/a%2Fb", "/V1/accounts", "/v1/a b", "/v1//x"]) {
      const r = await host.call("main", "api", { method: "GET", path, body: null });
      assert.equal(r.status, 400);
      assert.deepEqual(r.body, { error: "Geçersiz istek" });
    }
    const wrongCa = await startHost({ serviceUrl: server.url, env: keyring.env });
    try {
      await wrongCa.waitWindow("main");
      const r = await wrongCa.call("main", "api", { method: "GET", path: "/v1/health", body: null });
      assert.deepEqual(r.body, { status: 0, body: null }); // the server's CA is not trusted
    } finally {
      await wrongCa.stop();
    }
  });
});
