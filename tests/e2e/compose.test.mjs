// Compose and send end to end in chromium through the real host and
// orvane-server: Deniz writes to Ekin (both demo accounts in one device
// session), the undo delay holds the send back, a reply keeps the threading
// headers and a draft saved twice stays one draft.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { startServer, startHost, launchBrowser, openPage, hostBinary, serverBinary } from "./lib/harness.mjs";

const DENIZ = { email: "deniz@orvane.test", password: "Deniz-Demo-2026" };
const EKIN = { email: "ekin@orvane.test", password: "Ekin-Demo-2026" };
const notBuilt = !existsSync(hostBinary) ? `host not built (${hostBinary})` : !existsSync(serverBinary) ? `orvane-server not built (${serverBinary})` : "";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("compose and send", { skip: notBuilt || false }, () => {
  let server, host, browser, deniz, ekin;

  const api = async (method, path, body) => {
    const r = await host.call("main", "api", { method, path, body: body ?? null, timeoutMs: 60000, lang: "tr" });
    return r.body ?? { status: 0 };
  };
  const signIn = async (who) => {
    const r = await api("POST", "/v1/accounts", { ...who, deviceName: "x", supportsTotp: true });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    const id = r.body.account.id;
    await api("PUT", `/v1/accounts/${id}/user-prefs`, { welcomeSeen: true });
    return id;
  };
  const inbox = async (id, folder = "inbox") => (await api("GET", `/v1/accounts/${id}/messages?folder=${folder}`)).body.items;
  const findBySubject = async (id, subject, folder = "inbox") => (await inbox(id, folder)).filter((m) => m.subject === subject);
  async function waitFor(fn, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = await fn();
      if (v) return v;
      if (Date.now() > end) return v;
      await sleep(250);
    }
  }

  before(async () => {
    server = await startServer({ demo: true });
    host = await startHost({ serviceUrl: server.url, caFile: server.caFile });
    await host.waitWindow("main");
    browser = await launchBrowser();
    deniz = await signIn(DENIZ);
    ekin = await signIn(EKIN);
  });
  after(async () => {
    await browser?.close();
    await host?.stop();
    await server?.stop();
  });

  /** The mail screen of Deniz, with the given undo delay. */
  async function mailPage(undoSeconds = 1) {
    const opened = await openPage(browser, host.windows.get("main"));
    await opened.page.addInitScript(
      ([id, secs]) => {
        const key = "orvane.desktop.settings.v1";
        const s = JSON.parse(localStorage.getItem(key) || "{}");
        localStorage.setItem(key, JSON.stringify({ ...s, activeAccount: id, undoSeconds: secs }));
      },
      [deniz, undoSeconds],
    );
    await opened.page.reload();
    await opened.page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    return opened;
  }

  async function newMessage(page, { to, subject, body }) {
    await page.locator("button.new-message").click();
    const panel = page.locator(".compose-panel").last();
    await panel.waitFor();
    if (to) {
      await panel.getByLabel("Kime", { exact: true }).fill(to);
      await panel.getByLabel("Kime", { exact: true }).press("Enter");
    }
    await panel.getByLabel("Konu", { exact: true }).fill(subject);
    await panel.getByLabel("Posta metni").click();
    await page.keyboard.type(body);
    return panel;
  }

  test("a message to the other demo account arrives with its headers; Sent keeps a copy", async () => {
    const { page, context } = await mailPage(1);
    const subject = `Deneme ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Merhaba Ekin" });
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    await page.getByText("Gönderildi", { exact: true }).waitFor({ timeout: 15000 });
    const got = await waitFor(async () => (await findBySubject(ekin, subject))[0]);
    assert.ok(got, "the message reached Ekin's inbox");
    const raw = (await api("GET", `/v1/accounts/${ekin}/raw?folder=inbox&uid=${got.uid}&json=1`)).body.source;
    assert.match(raw, /^From: .*<deniz@orvane\.test>/m);
    assert.match(raw, /^To: ekin@orvane\.test/m);
    assert.match(raw, /Content-Type: multipart\/alternative/);
    assert.match(raw, /Merhaba Ekin/);
    assert.equal((await findBySubject(deniz, subject, "sent")).length, 1);
    await context.close();
  });

  test("İptal et within the delay sends nothing and reopens the message", async () => {
    const { page, context } = await mailPage(5);
    const subject = `Geri al ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Gitmemeli" });
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    await page.locator(".toast", { hasText: "sn içinde gönderilecek" }).getByRole("button", { name: "İptal et" }).click();
    await page.getByText("Gönderim iptal edildi, posta düzenlemeye açıldı").waitFor();
    const again = page.locator(".compose-panel").last();
    assert.equal(await again.getByLabel("Konu", { exact: true }).inputValue(), subject);
    assert.match(await again.getByLabel("Posta metni").innerText(), /Gitmemeli/);
    await sleep(6500);
    assert.equal((await findBySubject(ekin, subject)).length, 0);
    assert.equal((await findBySubject(deniz, subject, "sent")).length, 0);
    await context.close();
  });

  test("a reply keeps In-Reply-To and References", async () => {
    const subject = `Soru ${Date.now()}`;
    const mid = `${Date.now()}@orvane.test`;
    await server.admin(
      "POST",
      `/deliver?to=${encodeURIComponent(DENIZ.email)}`,
      `From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\nMessage-ID: <${mid}>\r\nReferences: <kok-${mid}>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nNasılsın?\r\n`,
    );
    const { page, context } = await mailPage(0);
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    await page.getByRole("button", { name: "Yanıtla", exact: true }).or(page.locator('button[title^="Yanıtla ("]')).first().click();
    const panel = page.locator(".compose-panel").last();
    assert.equal(await panel.getByLabel("Konu", { exact: true }).inputValue(), `Re: ${subject}`);
    await page.keyboard.type("İyiyim");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await findBySubject(ekin, `Re: ${subject}`))[0]);
    assert.ok(got, "the reply reached Ekin");
    const d = (await api("GET", `/v1/accounts/${ekin}/message?folder=inbox&uid=${got.uid}`)).body;
    assert.equal(d.inReplyTo, mid);
    assert.deepEqual(d.references, [`kok-${mid}`, mid]);
    assert.match(d.html, /yazdı:/);
    await context.close();
  });

  test("a draft saved twice is replaced, not duplicated", async () => {
    const { page, context } = await mailPage(1);
    const subject = `Taslak ${Date.now()}`;
    const panel = await newMessage(page, { subject, body: "ilk" });
    await panel.getByRole("button", { name: "Taslağı kaydet" }).click();
    await page.getByText("Taslak kaydedildi", { exact: true }).first().waitFor();
    await panel.getByLabel("Posta metni").click();
    await page.keyboard.type(" ikinci");
    await panel.getByRole("button", { name: "Taslağı kaydet" }).click();
    const drafts = await waitFor(async () => {
      const l = await findBySubject(deniz, subject, "drafts");
      return l.length === 1 && /ikinci/.test(l[0].preview ?? "") ? l : null;
    });
    assert.ok(drafts, "exactly one draft with the latest text");
    await context.close();
  });

  test("the tray's new-message event opens an empty compose panel", async () => {
    const { page, context } = await mailPage();
    const before = await page.locator(".compose-panel").count();
    // The same host event the tray menu's "Yeni posta" emits; the page starts
    // listening a moment after its screen stands, so the event is sent until
    // a panel opens.
    const opened = await waitFor(async () => {
      await host.call("main", "shell.event.emit", { event: "tray-compose", payload: null });
      await page.waitForTimeout(500);
      return (await page.locator(".compose-panel").count()) > before;
    });
    assert.ok(opened, "no compose panel opened");
    await context.close();
  });
});
