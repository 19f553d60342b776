// The front end's foundation end to end: the real page in Debian's chromium,
// served by the real host's web shell, talking to the real orvane-server.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { startServer, startHost, launchBrowser, openPage, hostBinary, serverBinary } from "./lib/harness.mjs";

// The server's admin interface (loopback only, never under /v1/).
const ADMIN_APP_VERSION = "/app-version"; // PUT: the answer GET /v1/app/version gives
const ADMIN_CLOCK_ADVANCE = "/clock/advance"; // POST {ms}: moves the server clock forward

const DEMO = { email: "deniz@orvane.test", password: "Deniz-Demo-2026" };
const noHost = existsSync(hostBinary) ? "" : `host not built (${hostBinary})`;
const noServer = existsSync(serverBinary) ? "" : `orvane-server not built (${serverBinary})`;

async function settled(page) {
  // The boot spinner is gone once a screen stands.
  await page.locator("[data-screen]").first().waitFor({ timeout: 15000 });
}

const pageErrors = (errors) => errors.filter((e) => !/Failed to load resource/.test(e));

describe("front end", { skip: noHost || false }, () => {
  let server, host, browser, url;
  const notes = { admin: noServer, updateKind: "" };

  before(async () => {
    // Signed-out boots need only the host; the rest needs the server too.
    if (!noServer) server = await startServer({ demo: true });
    host = await startHost(server ? { serviceUrl: server.url, caFile: server.caFile } : {});
    url = await host.waitWindow("main");
    browser = await launchBrowser();
    const kind = await host.call("main", "update_kind");
    if (kind.status !== 200) notes.updateKind = `update_kind is not answered by the host yet (${JSON.stringify(kind.body)})`;
    if (!server) return;
    const probe = await server.admin("PUT", ADMIN_APP_VERSION, { update: false, required: false }).catch((e) => ({ status: 0, body: String(e) }));
    if (probe.status < 200 || probe.status >= 300) notes.admin = `server admin ${ADMIN_APP_VERSION} answered ${probe.status}`;
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
  });

  async function signIn() {
    if (!server) return noServer;
    const r = await host.call("main", "api", {
      method: "POST",
      path: "/v1/accounts",
      body: { ...DEMO, platform: "windows", deviceName: "Windows · Orvane Masaüstü", supportsTotp: true },
      timeoutMs: 60000,
      lang: "tr",
    });
    const has = await host.call("main", "has_session");
    if (r.status !== 200 || r.body?.status !== 201 || has.body !== true)
      return `sign-in through the host is not ready (api ${r.status} ${JSON.stringify(r.body)?.slice(0, 200)}, has_session ${JSON.stringify(has.body)})`;
    // The first-run wizard would stand over what these tests look at.
    const id = r.body.body.account.id;
    await host.call("main", "api", { method: "PUT", path: `/v1/accounts/${id}/user-prefs`, body: { welcomeSeen: true }, lang: "tr" });
    return "";
  }

  async function signOutHost() {
    await host.call("main", "forget_session");
  }

  test("boots signed out to the sign-in screen, in Turkish, without errors", async () => {
    const { page, context, errors } = await openPage(browser, url);
    await page.evaluate(() => localStorage.setItem("orvane.trust.ali@orvane.test", "x".repeat(40)));
    await page.reload();
    await settled(page);
    await page.locator("[data-screen=signin]").waitFor();
    assert.equal(await page.getAttribute("html", "lang"), "tr");
    assert.equal(await page.locator("h1").textContent(), "Giriş yap");
    assert.equal(await page.evaluate(() => localStorage.getItem("orvane.trust.ali@orvane.test")), null);
    assert.equal(await page.locator("[role=status][aria-label=Yükleniyor]").count(), 0);
    assert.deepEqual(pageErrors(errors), []);
    await context.close();
  });

  test("the language switch turns the visible texts English and is remembered", async () => {
    const { page, context, errors } = await openPage(browser, url);
    await settled(page);
    await page.selectOption("select[aria-label='Dil / Language']", "en");
    await page.locator("h1", { hasText: "Sign in" }).waitFor();
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.match(await page.locator("select[aria-label='Dil / Language'] option[value=auto]").textContent(), /^Automatic \(device language\) — /);
    await page.reload();
    await page.locator("h1", { hasText: "Sign in" }).waitFor();
    await page.selectOption("select[aria-label='Dil / Language']", "tr");
    await page.locator("h1", { hasText: "Giriş yap" }).waitFor();
    assert.deepEqual(pageErrors(errors), []);
    await context.close();
  });

  test("the theme follows the system's dark-mode preference live", async () => {
    const { page, context } = await openPage(browser, url, { colorScheme: "light" });
    await settled(page);
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.notEqual(bg, "rgb(245, 247, 250)");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await context.close();
  });

  test("a required update blocks the page, the sign-in screen too", async (t) => {
    if (notes.admin || notes.updateKind) return t.skip(notes.admin || notes.updateKind);
    await server.admin("PUT", ADMIN_APP_VERSION, { update: true, required: true, latest: "9.9.9", url: "https://orvane.test/indir", autoInstall: false });
    try {
      const { page, context } = await openPage(browser, url);
      const gate = page.getByRole("alertdialog", { name: "Güncelleme gerekli" });
      await gate.waitFor({ timeout: 15000 });
      assert.match(await gate.textContent(), /Orvane 9\.9\.9 sürümüne güncelleyin/);
      // Nothing closes it.
      await page.keyboard.press("Escape");
      assert.equal(await gate.isVisible(), true);
      await context.close();
    } finally {
      await server.admin("PUT", ADMIN_APP_VERSION, { update: false, required: false });
    }
  });

  test("an optional update shows its bar; Sonra hides it for that version only", async (t) => {
    if (notes.admin || notes.updateKind) return t.skip(notes.admin || notes.updateKind);
    const why = await signIn();
    if (why) return t.skip(why);
    try {
      await server.admin("PUT", ADMIN_APP_VERSION, { update: true, required: false, latest: "9.9.9", notes: "Yenilikler", url: "https://orvane.test/indir" });
      const { page, context } = await openPage(browser, url);
      await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
      const bar = page.locator(".gate-bar");
      await bar.getByText("Orvane'in yeni sürümü hazır: 9.9.9").waitFor({ timeout: 15000 });
      await bar.getByRole("button", { name: "Sonra" }).click();
      await bar.waitFor({ state: "detached" });
      await page.reload();
      await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
      await page.waitForTimeout(1500);
      assert.equal(await page.locator(".gate-bar").count(), 0);
      await server.admin("PUT", ADMIN_APP_VERSION, { update: true, required: false, latest: "9.9.10" });
      await page.reload();
      await page.locator(".gate-bar").getByText("9.9.10").waitFor({ timeout: 15000 });
      await context.close();
    } finally {
      await server.admin("PUT", ADMIN_APP_VERSION, { update: false, required: false });
      await signOutHost();
    }
  });

  test("a health answer moves the clock offset", async (t) => {
    if (!server) return t.skip(noServer);
    const why = await signIn();
    if (why) return t.skip(why);
    try {
      const hours = 5 * 3600 * 1000;
      const moved = await server.admin("POST", ADMIN_CLOCK_ADVANCE, { ms: hours });
      if (moved.status < 200 || moved.status >= 300) return t.skip(`server admin ${ADMIN_CLOCK_ADVANCE} answered ${moved.status}`);
      const { page, context } = await openPage(browser, url);
      const clock = page.locator("time.clock");
      await clock.waitFor({ timeout: 20000 });
      await page.waitForFunction(() => Number(document.querySelector("time.clock")?.getAttribute("data-offset")) > 0, null, { timeout: 15000 });
      const offset = Number(await clock.getAttribute("data-offset"));
      assert.ok(Math.abs(offset - hours) < 60000, `offset ${offset}`);
      const shown = Date.parse(await clock.getAttribute("datetime"));
      assert.ok(Math.abs(shown - (Date.now() + hours)) < 120000, `clock shows ${new Date(shown).toISOString()}`);
      await context.close();
    } finally {
      await signOutHost();
    }
  });
});
