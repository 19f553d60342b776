// The settings view through the real host and orvane-server: its navigation,
// a local setting that applies at once and survives a reload, a service-side
// list with the service's own error, two-step verification set up with a code
// computed from the shown secret, ending another device's session, the
// password change, and the domain security section shown only to the
// domain's administrator.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { request as httpsRequest } from "node:https";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, SETTINGS_KEY, mailPage, startMailRig, waitFor } from "./lib/mail.mjs";
import { totp } from "./lib/session.mjs";

/** A second device of its own: talks to the service directly over TLS, with its own token. */
function device(server) {
  const ca = readFileSync(server.caFile);
  let token = "";
  const call = (method, path, body) =>
    new Promise((resolve, reject) => {
      const url = new URL(path.replace(/^\/v1\//, ""), server.url);
      const data = body === undefined ? undefined : JSON.stringify(body);
      const req = httpsRequest(
        url,
        { method, ca, headers: { ...(data ? { "Content-Type": "application/json" } : {}), ...(token ? { Authorization: `Bearer ${token}` } : {}) } },
        (res) => {
          let text = "";
          res.on("data", (c) => (text += c));
          res.on("end", () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
        },
      );
      req.on("error", reject);
      if (data) req.write(data);
      req.end();
    });
  return {
    call,
    async signIn(who) {
      const r = await call("POST", "/v1/accounts", { ...who, platform: "android", deviceName: "Telefon", supportsTotp: true });
      if (r.status === 201) token = r.body.token;
      return r;
    },
  };
}

async function openSettings(page, label) {
  await page.keyboard.press("Control+Comma");
  await page.locator("[data-screen=settings-general]").waitFor();
  if (label) await page.locator(".settings-nav").getByRole("button", { name: label, exact: true }).click();
}

const toastWith = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor({ timeout: 15000 });

describe("settings", { skip: notBuilt || false }, () => {
  let rig;
  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ, EKIN] });
  });
  after(() => rig?.stop());

  test("Ctrl+, opens the general section; a local setting applies at once and survives a reload", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr", theme: "light" });
    try {
      await openSettings(page);
      assert.equal(await page.locator("html").getAttribute("data-theme"), "light");
      await page.getByRole("radiogroup", { name: "Tema" }).getByRole("radio", { name: "Koyu" }).click();
      assert.equal(await page.locator("html").getAttribute("data-theme"), "dark");
      await page.getByRole("radiogroup", { name: "Liste yoğunluğu" }).getByRole("radio", { name: "Kompakt" }).click();
      assert.equal(await page.locator("html").getAttribute("data-density"), "compact");
      // Lite hides the rows it does not use.
      await page.getByRole("radiogroup", { name: "Arayüz" }).getByRole("radio", { name: "Lite" }).click();
      await page.getByRole("radiogroup", { name: "Liste yoğunluğu" }).waitFor({ state: "detached" });
      await page.getByRole("radiogroup", { name: "Arayüz" }).getByRole("radio", { name: "Pro" }).click();

      // A fresh load of the page (without the test's preset settings) keeps them.
      const again = await context.newPage();
      await again.goto(page.url());
      await again.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
      assert.equal(await again.locator("html").getAttribute("data-theme"), "dark");
      assert.equal(await again.locator("html").getAttribute("data-density"), "compact");
      const stored = JSON.parse(await again.evaluate((k) => localStorage.getItem(k), SETTINGS_KEY));
      assert.equal(stored.theme, "dark");

      // Every section of the column opens; the administrator's own one is listed for Deniz.
      await openSettings(again);
      const nav = again.locator(".settings-nav");
      for (const [label, id] of [["Güvenlik ve oturumlar", "security"], ["Klavye kısayolları", "keys"], ["Depolama ve gönderim", "storage"], ["Hakkında", "about"]]) {
        await nav.getByRole("button", { name: label, exact: true }).click();
        await again.locator(`[data-screen=settings-${id}]`).waitFor();
      }
      // About: the version check answers from the service.
      await again.getByRole("button", { name: "Güncellemeleri denetle" }).click();
      await toastWith(again, "En güncel sürümü kullanıyorsunuz");
      await nav.getByRole("button", { name: "Alan adı güvenliği", exact: true }).click();
      await again.getByText("Bu sayfayı yalnız yönetici hesabı (deniz@orvane.test) görür.").waitFor();
    } finally {
      await context.close();
    }
  });

  test("the desktop section starts the program with the session and asks for the default mail program", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    try {
      await openSettings(page, "Linux");
      const entry = join(rig.host.home, ".config/autostart/com.orvane.desktop.desktop");
      const sw = page.getByRole("switch", { name: "Otomatik başlat" });
      await waitFor(async () => (await sw.isEnabled()));
      assert.equal(await sw.getAttribute("aria-checked"), "false");
      await sw.click();
      await waitFor(async () => (await sw.getAttribute("aria-checked")) === "true");
      assert.match(readFileSync(entry, "utf8"), /^Exec=.* --hidden$/m);
      await sw.click();
      await waitFor(async () => (await sw.getAttribute("aria-checked")) === "false");
      assert.equal(existsSync(entry), false);
      // Another program (or none) handles mailto in this fresh home: the button is offered.
      await page.getByRole("button", { name: "Varsayılan yap" }).waitFor();
      const tray = page.getByRole("switch", { name: "Tepside çalış" });
      await tray.click();
      assert.equal(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), SETTINGS_KEY)).closeToTray, false);
    } finally {
      await context.close();
    }
  });

  test("service-side sections: sender name, date format, auto-reply and forwarding reach the account", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    const account = () => rig.api("GET", "/v1/accounts").then((r) => r.body.find((a) => a.id === rig.ids[0]));
    try {
      await openSettings(page, "Hesaplar");
      const name = page.getByRole("textbox", { name: "Gönderen adı" });
      const save = page.getByRole("button", { name: "Kaydet", exact: true });
      await name.fill("  ");
      assert.equal(await save.isDisabled(), true);
      await name.fill("Deniz E. Ersoy");
      await save.click();
      await toastWith(page, "Gönderen adı kaydedildi");
      assert.equal((await account()).displayName, "Deniz E. Ersoy");

      await page.locator(".settings-nav").getByRole("button", { name: "Tarih ve saat", exact: true }).click();
      const format = page.getByLabel("Tarih biçimi");
      const before = await format.inputValue();
      await format.selectOption("yyyy-MM-dd");
      assert.equal(await save.isDisabled(), false);
      await format.selectOption(before);
      assert.equal(await save.isDisabled(), true); // back to the stored value
      await format.selectOption("yyyy-MM-dd");
      await save.click();
      await toastWith(page, "Kaydedildi");
      const prefs = await rig.api("GET", `/v1/accounts/${rig.ids[0]}/user-prefs`);
      assert.equal(prefs.body.dateTime.dateFormat, "yyyy-MM-dd");

      await page.locator(".settings-nav").getByRole("button", { name: "Posta kutusu", exact: true }).click();
      await page.getByRole("switch", { name: "Otomatik yanıt" }).click();
      await page.getByRole("textbox", { name: "Mesaj" }).fill("Pazartesiye kadar izindeyim.");
      await page.getByRole("button", { name: "Kaydet", exact: true }).click();
      await toastWith(page, "Otomatik yanıt açıldı");
      const manage = await rig.api("GET", `/v1/accounts/${rig.ids[0]}/manage`);
      assert.equal(manage.body.autoreply.enabled, true);
      assert.equal(manage.body.autoreply.body, "Pazartesiye kadar izindeyim.");
      // A forwarding needs the current password; a wrong one is the service's refusal.
      const add = page.locator(".settings-card", { has: page.getByRole("heading", { name: "Yönlendirme" }) }).getByRole("button", { name: "Ekle" });
      await page.getByRole("textbox", { name: "Yönlendirme adresi" }).fill("arsiv@dis.test");
      assert.equal(await add.isDisabled(), true);
      await page.getByLabel("Mevcut şifreniz").fill("yanlis");
      await add.click();
      await toastWith(page, "Şifre hatalı.");
      await page.getByLabel("Mevcut şifreniz").fill(DENIZ.password);
      await add.click();
      await toastWith(page, "Yönlendirme eklendi");
      await page.locator(".settings-row", { hasText: "arsiv@dis.test" }).waitFor();
      await page.locator(".settings-row", { hasText: "arsiv@dis.test" }).getByRole("button", { name: "Kaldır" }).click();
      await page.getByRole("button", { name: "Kaldır" }).last().click(); // the confirmation
      await toastWith(page, "Yönlendirme kaldırıldı");
      assert.deepEqual((await rig.api("GET", `/v1/accounts/${rig.ids[0]}/manage`)).body.forwards, []);
      await page.getByRole("switch", { name: "Otomatik yanıt" }).click();
      await page.getByRole("button", { name: "Kaydet", exact: true }).click();
      await toastWith(page, "Otomatik yanıt kapatıldı");
    } finally {
      await context.close();
    }
  });

  test("the domain security section is shown to the domain's administrator only", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[1], language: "tr" });
    try {
      await openSettings(page);
      const nav = page.locator(".settings-nav");
      await nav.getByRole("button", { name: "Güvenlik ve oturumlar", exact: true }).waitFor();
      // The answer that decides it has arrived once the security section's own answers have.
      await nav.getByRole("button", { name: "Güvenlik ve oturumlar", exact: true }).click();
      await page.getByRole("heading", { name: "Oturum açık cihazlar" }).waitFor();
      assert.equal(await nav.getByRole("button", { name: "Alan adı güvenliği", exact: true }).count(), 0);
      const answer = await rig.api("GET", `/v1/accounts/${rig.ids[1]}/domain-lock`);
      assert.equal(answer.body.isAdmin, false);
    } finally {
      await context.close();
    }
  });

  test("trusted senders round trip through the service, and its refusal is shown", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    try {
      await openSettings(page, "Güvenilen / engellenen");
      const field = page.getByRole("textbox", { name: "Güvenilen gönderenler" });
      await field.fill("muhasebe@tedarikci.test");
      await field.press("Enter");
      await page.getByText("muhasebe@tedarikci.test").waitFor();
      // The service refuses a whole free-mail domain with its own words; the field keeps the input.
      await field.fill("*@gmail.com");
      await field.press("Enter");
      await toastWith(page, "Ücretsiz e-posta servislerinin alan adlarına bütün olarak güvenilemez");
      assert.equal(await field.inputValue(), "*@gmail.com");
      const list = await rig.api("GET", `/v1/accounts/${rig.ids[0]}/whitelist`);
      assert.deepEqual(list.body.items.map((x) => x.pattern), ["muhasebe@tedarikci.test"]);

      await page.reload();
      await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
      await openSettings(page, "Güvenilen / engellenen");
      await page.getByText("muhasebe@tedarikci.test").waitFor();
      await page.locator(".settings-row", { hasText: "muhasebe@tedarikci.test" }).getByRole("button", { name: "Kaldır" }).click();
      await page.getByText("muhasebe@tedarikci.test").waitFor({ state: "detached" });
    } finally {
      await context.close();
    }
  });

  test("ending another device's session and changing the password", async () => {
    const phone = device(rig.server);
    assert.equal((await phone.signIn(EKIN)).status, 201);
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[1], language: "tr" });
    try {
      await openSettings(page, "Güvenlik ve oturumlar");
      const other = page.locator(".settings-session", { hasText: "Telefon" });
      await other.waitFor();
      await other.getByRole("button", { name: "Oturumu kapat" }).click();
      await toastWith(page, "Oturum kapatıldı");
      await other.waitFor({ state: "detached" });
      assert.equal((await phone.call("GET", `/v1/accounts/${rig.ids[1]}/folders`)).status, 401);

      // A second sign-in of the phone, then the password change.
      assert.equal((await phone.signIn(EKIN)).status, 201);
      const card = page.locator(".settings-card", { has: page.getByRole("heading", { name: "Şifre değiştir" }) });
      const button = card.getByRole("button", { name: "Şifreyi değiştir" });
      await card.getByLabel("Mevcut şifre").fill("yanlis-parola");
      await card.getByLabel("Yeni şifre (en az 10 karakter)").fill("kisa-9krk");
      assert.equal(await button.isDisabled(), true);
      await card.getByLabel("Yeni şifre (en az 10 karakter)").fill("Ekin-Yeni-2027");
      await card.getByLabel("Yeni şifre (tekrar)").fill("Ekin-Yeni-2028");
      await button.click();
      await toastWith(page, "Yeni şifreler aynı değil");
      await card.getByLabel("Yeni şifre (tekrar)").fill("Ekin-Yeni-2027");
      await button.click();
      await toastWith(page, "Şifre hatalı.");
      assert.equal(await card.getByLabel("Mevcut şifre").inputValue(), "yanlis-parola");

      await card.getByLabel("Mevcut şifre").fill(EKIN.password);
      await button.click();
      await toastWith(page, "Şifreniz değiştirildi. Diğer cihazlarda yeniden giriş gerekecek.");
      assert.equal(await card.getByLabel("Mevcut şifre").inputValue(), "");
      assert.equal((await phone.call("GET", `/v1/accounts/${rig.ids[1]}/folders`)).status, 401);
      assert.equal((await phone.signIn(EKIN)).status, 401);
      assert.equal((await phone.signIn({ email: EKIN.email, password: "Ekin-Yeni-2027" })).status, 201);
      // This computer stays signed in.
      assert.equal((await rig.api("GET", `/v1/accounts/${rig.ids[1]}/folders`)).status, 200);
    } finally {
      await context.close();
    }
  });

  test("two-step verification: set up with a code from the shown secret, then signing in needs a code", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    try {
      await openSettings(page, "Güvenlik ve oturumlar");
      const card = page.locator(".settings-card", { has: page.getByRole("heading", { name: "İki adımlı doğrulama" }) });
      await card.getByRole("button", { name: "Aç", exact: true }).click();
      const ask = page.getByRole("dialog", { name: "İki adımlı doğrulamayı aç" });
      await ask.getByLabel("Şifre").fill("yanlis");
      await ask.getByRole("button", { name: "Devam" }).click();
      await toastWith(page, "Şifre hatalı.");
      await ask.getByLabel("Şifre").fill(DENIZ.password);
      await ask.getByRole("button", { name: "Devam" }).click();

      const scan = page.getByRole("dialog", { name: "Doğrulama uygulamasını bağlayın" });
      const secret = (await scan.getByTestId("totp-secret").textContent()).replace(/\s/g, "");
      assert.match(secret, /^[A-Z2-7]{32}$/);
      assert.match(await scan.getByRole("img", { name: "Karekod" }).getAttribute("src"), /^data:image\/svg\+xml;base64,/);
      const verify = scan.getByRole("button", { name: "Doğrula ve aç" });
      await scan.getByLabel("Doğrulama kodu").fill("12a34");
      assert.equal(await scan.getByLabel("Doğrulama kodu").inputValue(), "1234");
      assert.equal(await verify.isDisabled(), true);
      const now = (await rig.server.admin("GET", "/clock")).body.now;
      await scan.getByLabel("Doğrulama kodu").fill(totp(secret, now));
      await verify.click();

      const codes = page.getByRole("dialog", { name: "Yedek kodlarınız" });
      await codes.waitFor();
      await toastWith(page, "İki adımlı doğrulama açıldı");
      const list = await codes.getByTestId("backup-codes").locator("code").allTextContents();
      assert.equal(list.length, 10);
      // "İndir (.txt)" saves the codes through the host's save dialog.
      const target = join(rig.host.home, "yedek.txt");
      const saving = rig.host.answerSave({ path: target });
      await codes.getByRole("button", { name: "İndir (.txt)" }).click();
      assert.equal(await saving, "orvane-yedek-kodlar-deniz@orvane.test.txt");
      await toastWith(page, "Yedek kodlar kaydedildi");
      const file = readFileSync(target, "utf8").split("\n");
      assert.equal(file[0], "Orvane yedek kodları — deniz@orvane.test");
      assert.deepEqual(file.slice(6, 16), list);
      await codes.getByRole("button", { name: "Kaydettim" }).click();
      await card.getByText("10 kullanılmamış kod kaldı").waitFor();

      // Signing in anew now stops at the code step; one of the backup codes lets it through once.
      const phone = device(rig.server);
      const challenge = await phone.signIn(DENIZ);
      assert.equal(challenge.status, 200);
      assert.equal(challenge.body.totpRequired, true);
      const ok = await phone.call("POST", "/v1/accounts", { ticket: challenge.body.ticket, totp: list[0] });
      assert.equal(ok.status, 201, JSON.stringify(ok.body));
      const again = await phone.signIn(DENIZ);
      const reused = await phone.call("POST", "/v1/accounts", { ticket: again.body.ticket, totp: list[0] });
      assert.equal(reused.status, 401);
      await waitFor(async () => (await rig.api("GET", `/v1/accounts/${rig.ids[0]}/2fa`)).body.backupLeft === 9);
    } finally {
      await context.close();
    }
  });

  test("the domain lock: the self-lock guard, the preview, saving, and another address refused", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    try {
      await openSettings(page, "Alan adı güvenliği");
      const save = page.getByRole("button", { name: "Kaydet", exact: true });
      await page.getByRole("switch", { name: "Erişim kilidi" }).click();
      assert.equal(await save.isDisabled(), true); // no network yet
      const net = page.getByRole("textbox", { name: "Ağ", exact: true });
      await net.fill("10.0.0.0/8");
      await net.press("Enter");
      await toastWith(page, "Aralık en geniş /16 olabilir (ör. 185.8.32.0/24)");
      await net.fill("10.9.0.0/16");
      await net.press("Enter");
      await page.getByText("Kaydederseniz kendi erişiminiz kesilir", { exact: false }).waitFor();
      assert.equal(await save.isDisabled(), true);
      const exempt = page.getByRole("textbox", { name: "Muaf adres" });
      await exempt.fill("deniz");
      await exempt.press("Enter");
      await page.locator(".settings-row", { hasText: "deniz@orvane.test" }).getByText("Yönetici hesabı").waitFor();
      await page.getByText("Kaydederseniz kendi erişiminiz kesilir", { exact: false }).waitFor({ state: "detached" });
      // Ekin's sessions (this computer's, and a phone's when an earlier test left one) are what the lock would cut.
      await page.getByTestId("lock-preview").filter({ hasText: /ağlardan bağlanan 1 adresin [1-9]\d* oturumu kesilir/ }).waitFor();
      await save.click();
      const ask = page.getByRole("dialog", { name: "Erişim kilidini kaydet" });
      await ask.getByLabel("Şifre").fill(DENIZ.password);
      await ask.getByRole("button", { name: "Kaydet" }).click();
      await toastWith(page, "Erişim kilidi kaydedildi");
      await page.getByText("Açık · 1 ağ · 1 muaf").waitFor();

      const refused = await rig.api("GET", `/v1/accounts/${rig.ids[1]}/folders`);
      assert.equal(refused.status, 403);
      assert.equal(refused.body.code, "ip_restricted");
      assert.equal((await rig.api("GET", `/v1/accounts/${rig.ids[0]}/folders`)).status, 200);

      // Turning it off lets Ekin in again.
      await page.getByRole("switch", { name: "Erişim kilidi" }).click();
      await save.click();
      await ask.getByLabel("Şifre").fill(DENIZ.password);
      await ask.getByRole("button", { name: "Kaydet" }).click();
      await toastWith(page, "Erişim kilidi kapatıldı");
      assert.equal((await rig.api("GET", `/v1/accounts/${rig.ids[1]}/folders`)).status, 200);
    } finally {
      await context.close();
    }
  });

  test("the domain lock by country: the connected country, Türkiye only, and the guard against a deny list", async () => {
    assert.equal((await rig.server.admin("PUT", "/geo-countries", { "127.0.0.1": "TR" })).status, 204);
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    try {
      await openSettings(page, "Alan adı güvenliği");
      await page.getByRole("switch", { name: "Erişim kilidi" }).waitFor();
      // An earlier test may have left the administrator exempt: the guard is about the countries here.
      const adminRow = page.locator(".settings-row", { hasText: "Yönetici hesabı" });
      if (await adminRow.count()) await adminRow.getByRole("button", { name: "Kaldır" }).click();
      await page.getByRole("switch", { name: "Erişim kilidi" }).click();
      await page.getByRole("radiogroup", { name: "Sınırlama türü" }).getByRole("radio", { name: "Ülkeye göre" }).click();
      await page.getByText("Türkiye (TR) · İzinli değil").waitFor();
      await page.getByRole("button", { name: "Yalnız Türkiye" }).click();
      await page.getByText("Türkiye (TR) · İzinli", { exact: true }).waitFor();
      // The search finds a country by a name typed without its letters' marks.
      const search = page.getByRole("textbox", { name: "Ülke adı yazın (ör. Almanya)" });
      await search.fill("almanya");
      await search.press("Enter");
      await page.locator(".settings-chip", { hasText: "Almanya" }).waitFor();
      // Turned into a deny list, the same countries would shut the administrator out.
      await page.getByRole("radiogroup", { name: "Ülke kuralı" }).getByRole("radio", { name: "Bu ülkelerden girilmesin" }).click();
      await page.getByText("Kaydederseniz kendi erişiminiz kesilir", { exact: false }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Kaydet", exact: true }).isDisabled(), true);
      await page.getByRole("radiogroup", { name: "Ülke kuralı" }).getByRole("radio", { name: "Yalnız bu ülkelerden girilsin" }).click();
      await page.getByRole("button", { name: "Kaydet", exact: true }).click();
      const ask = page.getByRole("dialog", { name: "Erişim kilidini kaydet" });
      await ask.getByLabel("Şifre").fill(DENIZ.password);
      await ask.getByRole("button", { name: "Kaydet" }).click();
      await toastWith(page, "Erişim kilidi kaydedildi");
      // Ekin comes from the same allowed country.
      assert.equal((await rig.api("GET", `/v1/accounts/${rig.ids[1]}/folders`)).status, 200);
      await page.getByRole("switch", { name: "Erişim kilidi" }).click();
      await page.getByRole("button", { name: "Kaydet", exact: true }).click();
      await ask.getByLabel("Şifre").fill(DENIZ.password);
      await ask.getByRole("button", { name: "Kaydet" }).click();
      await toastWith(page, "Erişim kilidi kapatıldı");
    } finally {
      await context.close();
    }
  });
});
