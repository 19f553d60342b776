// Compose and send end to end in chromium through the real host and
// orvane-server: Deniz writes to Ekin (both demo accounts in one device
// session), the undo delay holds the send back, a reply keeps the threading
// headers and a draft saved twice stays one draft.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, sleep, waitFor, startMailRig, mailPage, newMessage, listMessages, eml, findBySubject as find } from "./lib/mail.mjs";

describe("compose and send", { skip: notBuilt || false }, () => {
  let rig, server, host, api, deniz, ekin;
  const findBySubject = (id, subject, folder) => find(api, id, subject, folder);

  before(async () => {
    rig = await startMailRig();
    ({ server, host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  /** The mail screen of Deniz, with the given undo delay. */
  const openMail = (undoSeconds = 1) => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds });

  test("a message to the other demo account arrives with its headers; Sent keeps a copy", async () => {
    const { page, context } = await openMail(1);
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
    const { page, context } = await openMail(5);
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
    const { page, context } = await openMail(0);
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

  test("in a demo conversation replies read Re: and forwards Fwd:, the prefixes a reply and a forward get here", async () => {
    const prefixed = (await listMessages(api, deniz)).filter((m) => /^\s*(re|ynt|yanıt|fwd?|ilt|ilet)\s*:/iu.test(m.subject ?? ""));
    assert.ok(prefixed.length, "a reply of a demo conversation on the inbox's first page");
    for (const m of prefixed) assert.match(m.subject, /^(Re|Fwd): /, "the demo's own replies");
    const subject = prefixed[0].subject;
    const { page, context } = await openMail(0);
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    const toolbar = page.locator(".pane-toolbar");
    await toolbar.getByRole("button", { name: "Yanıtla", exact: true }).click();
    assert.equal(await page.locator(".compose-panel").last().getByLabel("Konu", { exact: true }).inputValue(), subject);
    await toolbar.getByRole("button", { name: "İlet", exact: true }).click();
    await page.locator(".compose-panel").nth(1).waitFor();
    assert.equal(await page.locator(".compose-panel").last().getByLabel("Konu", { exact: true }).inputValue(), `Fwd: ${subject}`);
    await context.close();
  });

  test("an untouched reply closes without asking; one with a word typed asks", async () => {
    const subject = `Kapanış ${Date.now()}`;
    await server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, eml({ subject, from: "Ekin <ekin@orvane.test>" }));
    const { page, context } = await openMail(0);
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    const reply = async () => {
      await page.locator(".pane-toolbar").getByRole("button", { name: "Yanıtla", exact: true }).click();
      const panel = page.locator(".compose-panel").last();
      await panel.getByLabel("Konu", { exact: true }).waitFor();
      return panel;
    };
    const ask = page.getByRole("alertdialog", { name: "Posta kapatılsın mı?" });

    let panel = await reply();
    await panel.getByRole("button", { name: "Kapat", exact: true }).click();
    await panel.waitFor({ state: "detached", timeout: 3000 });
    assert.equal(await ask.count(), 0);

    panel = await reply();
    await panel.getByLabel("Posta metni").click();
    await page.keyboard.type("Tamam");
    await panel.getByRole("button", { name: "Kapat", exact: true }).click();
    await ask.waitFor();
    await ask.getByRole("button", { name: "Kaydetmeden kapat" }).click();
    await panel.waitFor({ state: "detached" });
    await context.close();
  });

  test("a draft saved twice is replaced, not duplicated", async () => {
    const { page, context } = await openMail(1);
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
    const { page, context } = await openMail();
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
