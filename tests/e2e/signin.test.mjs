// Sign-in, accounts, signing out, re-authentication and the first-run wizard,
// end to end: the page in chromium through the real host (web shell), the real
// orvane-server, and the host's tokens in a Secret Service of a private bus.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { keyringSkip, startKeyring, totp } from "./lib/session.mjs";
import { startServer, startHost, launchBrowser, openPage, haveBinary } from "./lib/harness.mjs";

const skip = keyringSkip;

const DENIZ = { email: "deniz@orvane.test", password: "Deniz-Demo-2026", name: "Deniz" };
const EKIN = { email: "ekin@orvane.test", password: "Ekin-Demo-2026", name: "Ekin" };
const KAAN = { email: "kaan@orvane.test", password: "Kaan-Demo-2026", name: "Kaan" };

describe("sign-in and accounts", { skip }, () => {
  let server, keyring, host, browser, url, secret, backupCodes;
  let page, context, errors;

  before(async () => {
    server = await startServer({ demo: true });
    secret = (await server.lines.wait(/^demo two-step secret \(kaan@orvane\.test\): (\S+)$/, 5000))[1];
    backupCodes = (await server.lines.wait(/^demo backup codes: (.+)$/, 5000))[1].split(" ");
    keyring = await startKeyring();
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile, env: keyring.env });
    url = await host.waitWindow("main");
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
    keyring?.stop();
  });

  /** A fresh page; the host's session and this page's storage carry over between tests unless cleared. */
  async function open() {
    await context?.close();
    ({ page, context, errors } = await openPage(browser, url));
    await page.locator("[data-screen]").first().waitFor({ timeout: 20000 });
  }

  /** Back to a signed-out host with empty storage, as after installing the program. */
  async function fresh() {
    await host.call("main", "api", { method: "DELETE", path: "/v1/devices/me", body: null, timeoutMs: 30000, lang: "tr" });
    await host.call("main", "forget_session");
    await host.call("main", "trust_forget", { email: null });
    await open();
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.locator("[data-screen=signin]").waitFor({ timeout: 20000 });
  }

  const form = () => page.locator("form.signin-form");
  const mailScreen = () => page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });

  // The submit button is named in the page's language; English is loaded on demand,
  // so a test that switches waits for it before typing (chooseLanguage).
  async function typePassword(who, scope = page) {
    const lang = await page.evaluate(() => document.documentElement.lang);
    await scope.locator("input[name=email]").fill(who.email);
    await scope.locator("input[name=password]").fill(who.password);
    await scope.getByRole("button", { name: lang === "en" ? "Sign in" : "Giriş yap", exact: true }).click();
  }

  async function chooseLanguage(lang) {
    await page.getByLabel("Dil / Language").selectOption(lang);
    await page.waitForFunction((want) => document.documentElement.lang === want, lang);
    await page.getByRole("button", { name: lang === "en" ? "Sign in" : "Giriş yap", exact: true }).waitFor();
  }

  async function enterCode(code, { trust = false } = {}) {
    await page.locator("form[data-step=code]").waitFor();
    await page.locator("input[name=totp]").fill(code);
    if (trust) await page.getByLabel("Bu bilgisayarda 30 gün boyunca kod sorma").check();
    await page.getByRole("button", { name: "Doğrula", exact: true }).click();
  }

  /** Closes the first-run wizard if the account has not seen it yet. */
  async function closeWizard() {
    const wizard = page.getByRole("dialog", { name: "Orvane'e hoş geldiniz" });
    await wizard.waitFor({ timeout: 3000 }).catch(() => {});
    if (await wizard.count()) {
      await wizard.getByRole("button", { name: "Kapat ve bir daha gösterme" }).click();
      await wizard.waitFor({ state: "detached" });
    }
  }

  async function accountMenu() {
    await page.getByRole("button", { name: "Hesap değiştir" }).click();
    return page.getByRole("menu", { name: "Hesaplar" });
  }

  async function signOutFromMenu(choice = "Çıkış yap") {
    const menu = await accountMenu();
    await menu.getByRole("menuitem", { name: "Seçili hesaptan çıkış yap" }).click();
    const ask = page.getByRole("alertdialog", { name: "Bu hesaptan çıkılsın mı?" });
    await ask.waitFor();
    const text = await ask.textContent();
    await ask.getByRole("button", { name: choice, exact: true }).click();
    await ask.waitFor({ state: "detached" });
    return text;
  }

  const pageErrors = () => errors.filter((e) => !/Failed to load resource/.test(e));

  for (const who of [DENIZ, EKIN, KAAN]) {
    test(`${who.email} signs in with the password${who === KAAN ? " and a code from the authenticator" : ""}, and out again`, async () => {
      await fresh();
      await typePassword({ ...who, email: `  ${who.email.toUpperCase()} ` });
      if (who === KAAN) {
        await page.locator("form[data-step=code] input[name=totp]:focus").waitFor();
        assert.equal(await page.locator("input[name=password]").count(), 0);
        await enterCode(totp(secret));
      }
      await mailScreen();
      await closeWizard();
      const button = page.getByRole("button", { name: "Hesap değiştir" });
      assert.match(await button.textContent(), new RegExp(who.email.replace(".", "\\.")));
      const known = await page.evaluate(() => JSON.parse(localStorage.getItem("orvane.knownAccounts.v1")));
      assert.equal(known[0].email, who.email);

      await signOutFromMenu();
      await page.locator("[data-screen=signin]").waitFor();
      assert.equal((await host.call("main", "has_session")).body, false);
      // The address stays offered on the sign-in screen.
      await page.locator(`li.known[data-email='${who.email}']`).waitFor();
      assert.deepEqual(pageErrors(), []);
    });
  }

  test("a wrong password shows the service's error and the forgot-password help", async () => {
    await fresh();
    await typePassword({ ...DENIZ, password: "yanlış-şifre" });
    const alert = form().getByRole("alert");
    await alert.waitFor();
    assert.ok((await alert.textContent()).length > 0);
    await page.getByText("Şifrenizi mi unuttunuz?").waitFor();
    assert.equal(await page.locator("input[name=password]").inputValue(), "yanlış-şifre");
    assert.equal((await host.call("main", "has_session")).body, false);
  });

  test("an error already shown does not stay in the other language after the language is switched", async () => {
    await fresh();
    await chooseLanguage("en");
    await typePassword({ ...DENIZ, password: "yanlış-şifre" });
    const alert = form().getByRole("alert");
    await alert.waitFor();
    assert.equal(await alert.textContent(), "The email address or password is incorrect.");
    await page.getByLabel("Dil / Language").selectOption("tr");
    await page.getByText("Şifrenizi mi unuttunuz?").waitFor();
    assert.equal(await page.getByText("The email address or password is incorrect.").count(), 0);
  });

  test("the language picked on the sign-in screen wins over the account's stored one; the general settings change language and theme", async () => {
    const api = async (method, path, body) =>
      (await host.call("main", "api", { method, path, body: body ?? null, timeoutMs: 30000, lang: "tr" })).body;
    const storedLanguage = async (id) => (await api("GET", `/v1/accounts/${id}/user-prefs`)).body?.ui?.language ?? null;
    const waitStored = async (id, want) => {
      for (let i = 0; i < 50 && (await storedLanguage(id)) !== want; i++) await page.waitForTimeout(100);
      assert.equal(await storedLanguage(id), want);
    };
    // The account keeps Turkish as its language.
    await fresh();
    await typePassword(DENIZ);
    await mailScreen();
    await closeWizard();
    const id = (await api("GET", "/v1/accounts")).body[0].id;
    assert.equal((await api("PUT", `/v1/accounts/${id}/user-prefs`, { ui: { language: "tr" } })).status, 200);
    await signOutFromMenu();
    await page.locator("[data-screen=signin]").waitFor();

    // English on the sign-in screen stays after signing in, and the account takes it.
    await chooseLanguage("en");
    await typePassword(DENIZ);
    await mailScreen();
    await waitStored(id, "en");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await page.getByRole("button", { name: "Switch account" }).waitFor();

    // The general settings offer the language and the theme; the language reaches the account.
    await page.keyboard.press("Control+Comma");
    await page.locator("[data-screen=settings-general]").waitFor();
    await page.locator(".settings-view").getByLabel("Dil / Language").selectOption("tr");
    await page.getByRole("button", { name: "Hesap değiştir" }).waitFor();
    await waitStored(id, "tr");
    const theme = page.getByRole("radiogroup", { name: "Tema" });
    await theme.getByRole("radio", { name: "Koyu" }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
    await theme.getByRole("radio", { name: "Sistem" }).click();
  });

  test("the domain check tells a hosted address from one that is not", async () => {
    await fresh();
    await page.locator("input[name=email]").fill("deniz@orvane.test");
    await page.locator(".domain-hint.ok").waitFor({ timeout: 5000 });
    await page.locator("input[name=email]").fill("biri@baska-alan.example");
    await page.locator(".domain-hint.bad").waitFor({ timeout: 5000 });
  });

  test("a backup code works once; the second use is refused", async () => {
    const code = backupCodes[0];
    await fresh();
    await typePassword(KAAN);
    await enterCode(code);
    await mailScreen();
    await closeWizard();
    await signOutFromMenu();
    await page.locator("[data-screen=signin]").waitFor();
    await typePassword(KAAN);
    await enterCode(code);
    await form().getByRole("alert").waitFor();
    assert.equal(await page.locator("form.signin-form").getAttribute("data-step"), "code");
    assert.equal((await host.call("main", "has_session")).body, false);
  });

  test("remember this computer: after the device is deleted on the server, the password alone signs in again", async (t) => {
    // The server has no admin call that ends a device session; its database is edited instead.
    if (!haveBinary("sqlite3")) return t.skip("sqlite3 not installed");
    await fresh();
    await typePassword(KAAN);
    await enterCode(backupCodes[1], { trust: true });
    await mailScreen();
    await closeWizard();

    // The service forgets the device behind the host's back.
    execFileSync("sqlite3", [join(server.dataDir, "orvane.db"), "PRAGMA foreign_keys=ON; DELETE FROM device_sessions;"]);
    await page.reload();
    await page.locator("[data-screen=signin]").waitFor({ timeout: 20000 });
    assert.equal((await host.call("main", "has_session")).body, false);

    await typePassword(KAAN);
    await mailScreen();

    // Signing out forgets the computer for that address: the code is asked again.
    await signOutFromMenu();
    await page.locator("[data-screen=signin]").waitFor();
    await typePassword(KAAN);
    await page.locator("form[data-step=code]").waitFor();
  });

  test("a second account is added from the account menu and the menu switches between them", async () => {
    await fresh();
    await typePassword(DENIZ);
    await mailScreen();
    await closeWizard();
    const menu = await accountMenu();
    await menu.getByRole("menuitem", { name: "Hesap ekle" }).click();
    const dialog = page.getByRole("dialog", { name: "Hesap ekle" });
    await typePassword(EKIN, dialog);
    await dialog.waitFor({ state: "detached" });
    await page.getByText("Hesap eklendi").waitFor();
    await closeWizard();
    const button = page.getByRole("button", { name: "Hesap değiştir" });
    await page.waitForFunction(() => document.querySelector(".account-button")?.textContent?.includes("ekin@orvane.test"));

    const m = await accountMenu();
    const items = await m.getByRole("menuitem").allTextContents();
    assert.ok(items.some((x) => x.startsWith("✓") && x.includes("ekin@orvane.test")), items.join(" | "));
    assert.ok(items.some((x) => !x.startsWith("✓") && x.includes("deniz@orvane.test")), items.join(" | "));
    await m.getByRole("menuitem", { name: "deniz@orvane.test" }).click();
    await page.waitForFunction(() => document.querySelector(".account-button")?.textContent?.includes("deniz@orvane.test"));

    // Signing out of one of two leaves the other active.
    await signOutFromMenu();
    await page.waitForFunction(() => document.querySelector(".account-button")?.textContent?.includes("ekin@orvane.test"));
    assert.match(await button.textContent(), /ekin@orvane\.test/);
    assert.equal((await host.call("main", "has_session")).body, true);
  });

  test("signing out with pending scheduled items: keep them, cancel them first, or stay", async (t) => {
    await fresh();
    await typePassword(DENIZ);
    await mailScreen();
    await closeWizard();
    const accounts = (await host.call("main", "api", { method: "GET", path: "/v1/accounts", body: null, timeoutMs: 30000, lang: "tr" })).body.body;
    const id = accounts[0].id;
    const seeded = await host.call("main", "api", {
      method: "POST",
      path: `/v1/accounts/${id}/scheduled`,
      body: { to: ["ekin@orvane.test"], subject: "Planlı", text: "x", sendAt: Date.now() + 3600_000 },
      timeoutMs: 30000,
      lang: "tr",
    });
    if (seeded.body?.status === 404) return t.skip("orvane-server has no scheduled sending yet (POST /v1/accounts/{id}/scheduled is 404)");
    assert.ok(seeded.body.status < 300, JSON.stringify(seeded.body));

    const scheduled = async () =>
      (await host.call("main", "api", { method: "GET", path: `/v1/accounts/${id}/scheduled`, body: null, timeoutMs: 30000, lang: "tr" })).body;

    // Stay: nothing changes.
    const asked = await signOutFromMenu("Vazgeç");
    assert.match(asked, /1 planlı mail zamanı gelince gönderilecek\. Bunları telefondan/);
    assert.equal((await host.call("main", "has_session")).body, true);

    // Cancel first: the scheduled item is gone and the account signed out.
    await signOutFromMenu("Planlıları iptal et ve çık");
    await page.locator("[data-screen=signin]").waitFor();
    await typePassword(DENIZ);
    await mailScreen();
    assert.deepEqual((await scheduled()).body, []);

    // Keep: seed again and sign out keeping the item; it still waits on the service.
    await host.call("main", "api", {
      method: "POST",
      path: `/v1/accounts/${id}/scheduled`,
      body: { to: ["ekin@orvane.test"], subject: "Planlı 2", text: "x", sendAt: Date.now() + 3600_000 },
      timeoutMs: 30000,
      lang: "tr",
    });
    await signOutFromMenu("Çıkış yap");
    await page.locator("[data-screen=signin]").waitFor();
    await typePassword(DENIZ);
    await mailScreen();
    assert.equal((await scheduled()).body.length, 1);
  });

  for (const who of [DENIZ, KAAN]) {
    test(`re-authentication of ${who.email} after the service marks it${who === KAAN ? ", with a code" : ""}`, async () => {
      await fresh();
      await typePassword(who);
      if (who === KAAN) await enterCode(backupCodes[2]);
      await mailScreen();
      await closeWizard();
      const marked = await server.admin("POST", "/accounts/needs-reauth", { email: who.email });
      assert.equal(marked.status, 204, JSON.stringify(marked.body));
      await page.reload();
      await mailScreen();

      // Opened by itself; "Sonra" puts it off for this run and the bar offers it again.
      const dialog = page.getByRole("dialog", { name: "Şifreniz değişmiş" });
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "Sonra" }).click();
      await dialog.waitFor({ state: "detached" });
      const bar = page.locator(".reauth-bar");
      await bar.waitFor();
      const menu = await accountMenu();
      assert.match((await menu.getByRole("menuitem", { name: who.email }).textContent()) ?? "", /giriş gerekli/);
      await page.keyboard.press("Escape");
      await bar.getByRole("button", { name: "Yeniden giriş yap" }).click();

      await dialog.locator("input[name=password]").fill("yanlış");
      await dialog.getByRole("button", { name: "Yeniden giriş yap" }).click();
      await dialog.getByRole("alert").waitFor();
      await dialog.getByText("Şifrenizi mi unuttunuz?").waitFor();
      await dialog.locator("input[name=password]").fill(who.password);
      await dialog.getByRole("button", { name: "Yeniden giriş yap" }).click();
      if (who === KAAN) {
        await dialog.locator("input[name=totp]").fill(backupCodes[3]);
        await dialog.getByRole("button", { name: "Yeniden giriş yap" }).click();
      }
      await page.getByText("Yeniden giriş yapıldı").waitFor();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await page.locator(".reauth-bar").count(), 0);
      const list = (await host.call("main", "api", { method: "GET", path: "/v1/accounts", body: null, timeoutMs: 30000, lang: "tr" })).body.body;
      assert.equal(list[0].needsReauth, false);
    });
  }

  test("the first-run wizard: name, date and time, and it is not shown again", async () => {
    await fresh();
    await typePassword(EKIN);
    await mailScreen();
    const accounts = (await host.call("main", "api", { method: "GET", path: "/v1/accounts", body: null, timeoutMs: 30000, lang: "tr" })).body.body;
    const id = accounts[0].id;
    // Earlier tests closed it for this account; the wizard shows once more when welcomeSeen is false again.
    await host.call("main", "api", { method: "PUT", path: `/v1/accounts/${id}/user-prefs`, body: { welcomeSeen: false }, timeoutMs: 30000, lang: "tr" });
    await page.reload();
    const wizard = page.getByRole("dialog", { name: "Orvane'e hoş geldiniz" });
    await wizard.waitFor({ timeout: 20000 });
    assert.equal(await wizard.locator("[aria-current=step]").textContent(), "Adınız");
    await wizard.locator("input[name=displayName]").fill("Ekin Aydın");
    await wizard.locator("input[name=displayName]").press("Enter");
    await wizard.locator("[aria-current=step]", { hasText: "İmza" }).waitFor();
    await wizard.getByRole("button", { name: "Atla" }).click();
    await wizard.locator("[aria-current=step]", { hasText: "Tarih ve saat" }).waitFor();
    await wizard.getByLabel("Tarih biçimi").selectOption("yyyy-MM-dd");
    await wizard.getByRole("button", { name: "Kaydet ve devam" }).click();
    await wizard.locator("[aria-current=step]", { hasText: "Mobil uygulama" }).waitFor();
    await wizard.getByRole("button", { name: "Başlayalım" }).click();
    await wizard.waitFor({ state: "detached" });

    const get = async (path) =>
      (await host.call("main", "api", { method: "GET", path, body: null, timeoutMs: 30000, lang: "tr" })).body.body;
    let prefs = await get(`/v1/accounts/${id}/user-prefs`);
    for (let i = 0; i < 50 && prefs.welcomeSeen !== true; i++) {
      await page.waitForTimeout(100);
      prefs = await get(`/v1/accounts/${id}/user-prefs`);
    }
    assert.equal(prefs.welcomeSeen, true);
    assert.equal(prefs.dateTime.dateFormat, "yyyy-MM-dd");
    assert.equal((await get("/v1/accounts"))[0].displayName, "Ekin Aydın");
    await page.reload();
    await mailScreen();
    await page.waitForTimeout(1500);
    assert.equal(await wizard.count(), 0);
  });
});
