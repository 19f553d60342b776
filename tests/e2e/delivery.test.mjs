// Delivery tracking and message inspection, end to end in chromium through the
// real host and orvane-server, with a real SMTP peer on loopback as the next
// hop: mail to outside addresses that the peer accepts, defers once, or
// refuses with 550; the bounce report that comes back; a read receipt; the
// code chip; the link guard; the source dialog. And the outbound queue across
// a server restart, and sent alerts raised as desktop notifications.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt, startServer, tempDir } from "./lib/harness.mjs";
import { DENIZ, eml, waitFor, startMailRig, mailPage, findBySubject as find } from "./lib/mail.mjs";
import { startSmtpRelay } from "./lib/smtpRelay.mjs";
import { startPeers } from "../desktop/lib.mjs";

const ACCEPTS = "kabul@uzak.test";
const DEFERS = "sonra@uzak.test";
const REFUSES = "yok@uzak.test";

let relayAnswer = function (address, attempt) {
  if (address === REFUSES) return `550 5.1.1 <${address}>: Recipient address rejected: User unknown in virtual mailbox table`;
  if (address === DEFERS && attempt === 1) return "451 4.2.0 Mailbox busy, try again later";
  return "250 2.1.5 OK";
};

describe("delivery tracking and inspection", { skip: notBuilt || false }, () => {
  let rig, host, api, server, relay, deniz, sentPath;
  const findBySubject = (subject, folder) => find(api, deniz, subject, folder);
  const stamp = Date.now();
  const subjects = { ok: `Kabul ${stamp}`, later: `Erteleme ${stamp}`, no: `Ret ${stamp}` };
  const sent = {};

  const send = async (to, subject, extra = {}) => {
    const r = await api("POST", `/v1/accounts/${deniz}/send`, { to: [to], subject, text: "Merhaba", html: "<p>Merhaba</p>", ...extra });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    return r.body;
  };
  /** A message from outside, into Deniz's inbox (or where the server puts it); resolves with its place. */
  const deliver = async (raw) => {
    const r = await fetch(`${server.adminUrl}/deliver?to=${encodeURIComponent(DENIZ.email)}`, { method: "POST", body: raw });
    assert.equal(r.status, 200, await r.clone().text());
    return r.json();
  };
  const states = async (uids) => {
    const items = uids.map((uid) => ({ uid, messageId: "", date: new Date().toISOString(), rcpts: ["x"] }));
    const r = await api("POST", `/v1/accounts/${deniz}/sent-status`, { items });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    return r.body.states;
  };
  const openFolder = async (page, path) => {
    await page.locator(`.nav-link[data-folder="${path}"]`).first().click();
    await page.locator(`.list[data-folder="${path}"]`).waitFor();
  };
  const row = (page, subject) => page.locator(".list-scroll .row", { hasText: subject }).first();
  const openMessage = async (page, subject) => {
    await row(page, subject).click();
    await page.locator("[data-pane=message]", { hasText: subject }).waitFor();
  };
  const openMail = async () => {
    const opened = await mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });
    await opened.context.grantPermissions(["clipboard-read", "clipboard-write"]);
    return opened;
  };

  before(async () => {
    relay = await startSmtpRelay({ answer: (a, n) => relayAnswer(a, n) });
    rig = await startMailRig();
    ({ host, api, server } = rig);
    [deniz] = rig.ids;
    assert.equal((await server.admin("PUT", "/delivery/next-hop", { host: relay.host, port: relay.port })).status, 204);
    const folders = (await api("GET", `/v1/accounts/${deniz}/folders`)).body;
    sentPath = folders.find((f) => f.role === "sent").path;
    for (const [k, to] of [["ok", ACCEPTS], ["later", DEFERS], ["no", REFUSES]]) sent[k] = (await send(to, subjects[k])).sent.uid;
  });
  after(async () => {
    await rig?.stop();
    await relay?.stop();
  });

  test("the sent folder tags delivered, deferred then delivered, and refused mail; the panel gives the reason", async () => {
    const first = await waitFor(async () => {
      const s = await states([sent.ok, sent.later, sent.no]);
      return s[sent.ok]?.state === "delivered" && s[sent.later]?.state === "deferred" && s[sent.no]?.state === "failed" && s;
    });
    assert.ok(first, "the relay's answers became delivery states");
    assert.deepEqual(relay.received.map((m) => m.to).flat().sort(), [ACCEPTS]);
    const got = relay.received[0];
    assert.equal(got.from, DENIZ.email);
    assert.match(got.data, new RegExp(`^Subject: ${subjects.ok}$`, "m"));
    assert.doesNotMatch(got.data, /^Bcc:/im);

    const { page, context } = await openMail();
    // The failure shows as an alert and as the sent folder's count before the folder is opened.
    const card = page.locator(".alert-card", { hasText: "Postanız iletilemedi" });
    await card.waitFor();
    assert.equal(await card.getAttribute("role"), "alert");
    assert.match(await card.innerText(), new RegExp(`"${subjects.no}" konulu postanız ${REFUSES} adresine ulaşmadı\\. Adres yok`));
    await page.locator(`.nav-link[data-folder="${sentPath}"] .count-error`, { hasText: "1" }).waitFor();

    await openFolder(page, sentPath);
    await row(page, subjects.ok).locator("[data-delivery=delivered]", { hasText: "İletildi" }).waitFor();
    await row(page, subjects.later).locator("[data-delivery=deferred]", { hasText: "Bekliyor" }).waitFor();
    await row(page, subjects.no).locator("[data-delivery=failed]", { hasText: "İletilemedi" }).waitFor();
    // Opening the sent folder marked the failures seen: the count is gone.
    await page.locator(`.nav-link[data-folder="${sentPath}"] .count-error`).waitFor({ state: "detached" });

    await openMessage(page, subjects.no);
    const panel = page.locator(".delivery-panel");
    await panel.locator(".delivery-rcpt[data-status=bounced]").waitFor();
    assert.match(await panel.innerText(), /Teslim durumu[\s\S]*Geri döndü[\s\S]*yok@uzak\.test[\s\S]*Adres yok — bu e-posta adresi bulunamadı ya da kapatılmış\./);
    await panel.getByRole("button", { name: "Sunucu yanıtı" }).click();
    assert.match(await panel.locator("pre").innerText(), /^550 5\.1\.1 <yok@uzak\.test>: Recipient address rejected/);

    // The deferred one goes out on its retry, once the server's clock reaches it.
    await server.admin("POST", "/clock/advance", { ms: 6 * 60000 });
    const later = await waitFor(async () => (await states([sent.later]))[sent.later]?.state === "delivered");
    assert.ok(later, "the retry delivered it");
    assert.deepEqual(relay.received.map((m) => m.to).flat().sort(), [ACCEPTS, DEFERS]);
    assert.equal(relay.attempts.get(DEFERS), 2);
    await page.reload();
    await openFolder(page, sentPath);
    await row(page, subjects.later).locator("[data-delivery=delivered]").waitFor();
    await context.close();
  });

  test("the failed alert's details open the sent message", async () => {
    const { page, context } = await openMail();
    const card = page.locator(".alert-card", { hasText: "Postanız iletilemedi" });
    await card.getByRole("button", { name: "Ayrıntılar" }).click();
    await page.locator(`.list[data-folder="${sentPath}"]`).waitFor();
    await page.locator("[data-pane=message]", { hasText: subjects.no }).waitFor();
    assert.equal(await page.locator(".alert-card", { hasText: "Postanız iletilemedi" }).count(), 0, "the card closed");
    await context.close();
  });

  test("the bounce report in the inbox reads as a card", async () => {
    const report = await waitFor(async () => (await findBySubject(`Teslim edilemedi: ${subjects.no}`))[0]);
    assert.ok(report, "the queue wrote a bounce report to the sender");
    const { page, context } = await openMail();
    await openMessage(page, `Teslim edilemedi: ${subjects.no}`);
    const card = page.locator(".report-card");
    await card.waitFor();
    assert.equal(await card.locator("h2").innerText(), "E-postanız teslim edilemedi");
    const text = await card.innerText();
    assert.match(text, /yok@uzak\.test — Teslim edilemedi/);
    assert.match(text, /Böyle bir e-posta adresi yok\. Bu alıcıya gönderilmedi\./);
    assert.match(text, /Sunucunun yanıtı: 550 5\.1\.1/);
    assert.match(text, new RegExp(`Gönderdiğiniz e-posta: "${subjects.no}"`));
    assert.equal(await page.locator(".message > .message-body").isHidden(), true, "the report's own body waits behind the toggle");
    await card.getByRole("button", { name: "Sunucunun özgün raporunu göster" }).click();
    await card.locator(".message-body iframe").waitFor();
    await context.close();
  });

  test("a read receipt coming back marks the message read and raises a card", async () => {
    const subject = `Okundu bilgisi ${stamp}`;
    const out = await send(ACCEPTS, subject, { readReceipt: true });
    await waitFor(async () => (await states([out.sent.uid]))[out.sent.uid]?.state === "delivered");
    const mdn = [
      `From: ${ACCEPTS}`,
      `To: ${DENIZ.email}`,
      `Subject: Okundu: ${subject}`,
      `Date: ${new Date().toUTCString()}`,
      `Message-ID: <mdn-${stamp}@uzak.test>`,
      "MIME-Version: 1.0",
      'Content-Type: multipart/report; report-type=disposition-notification; boundary="b1"',
      "",
      "--b1",
      "Content-Type: text/plain; charset=utf-8",
      "",
      "Postanız okundu.",
      "--b1",
      "Content-Type: message/disposition-notification",
      "",
      "Reporting-UA: uzak.test",
      `Final-Recipient: rfc822; ${ACCEPTS}`,
      `Original-Message-ID: <${out.messageId.replace(/^<|>$/g, "")}>`,
      "Disposition: manual-action/MDN-sent-manually; displayed",
      "",
      "--b1--",
      "",
    ].join("\r\n");
    await deliver(mdn);
    const s = await states([out.sent.uid]);
    assert.equal(s[out.sent.uid].state, "read");
    assert.equal(typeof s[out.sent.uid].readAt, "number");

    const { page, context } = await openMail();
    await page.locator(".alert-card", { hasText: `${ACCEPTS} postanızı okudu` }).waitFor();
    await openFolder(page, sentPath);
    await row(page, subject).locator("[data-delivery=read]", { hasText: /^Okundu / }).waitFor();
    await openMessage(page, subject);
    await page.locator(".delivery-rcpt", { hasText: "Okundu ·" }).waitFor();

    // The receipt can be tidied out of the inbox.
    const tidy = await api("POST", `/v1/accounts/${deniz}/receipts/tidy`, {});
    assert.equal(tidy.body.moved, 1);
    assert.equal((await findBySubject(`Okundu: ${subject}`, encodeURIComponent("Okundu bilgileri"))).length, 1);

    // With receipts hidden, the next one goes there straight away, and still counts as read.
    await api("PUT", `/v1/accounts/${deniz}/user-prefs`, { ui: { hideReceipts: true } });
    const second = await send(ACCEPTS, `${subject} 2`, { readReceipt: true });
    const mdn2 = mdn.replaceAll(out.messageId.replace(/^<|>$/g, ""), second.messageId.replace(/^<|>$/g, "")).replace(`Okundu: ${subject}`, `Okundu: ${subject} 2`).replace(`mdn-${stamp}`, `mdn2-${stamp}`);
    const placed = await deliver(mdn2);
    assert.equal(placed.folder, "Okundu bilgileri");
    assert.equal((await findBySubject(`Okundu: ${subject} 2`)).length, 0);
    assert.equal((await findBySubject(`Okundu: ${subject} 2`, encodeURIComponent("Okundu bilgileri"))).length, 1);
    assert.equal((await states([second.sent.uid]))[second.sent.uid].state, "read");
    await api("PUT", `/v1/accounts/${deniz}/user-prefs`, { ui: { hideReceipts: false } });
    await context.close();
  });

  test("a bounce from farther on turns a delivered recipient into a failure", async () => {
    const subject = `Sonradan ret ${stamp}`;
    const out = await send(ACCEPTS, subject);
    await waitFor(async () => (await states([out.sent.uid]))[out.sent.uid]?.state === "delivered");
    const mid = out.messageId.replace(/^<|>$/g, "");
    const dsn = [
      "From: Mail Delivery System <mailer-daemon@mx.uzak.test>",
      `To: ${DENIZ.email}`,
      `Subject: Undelivered Mail Returned to Sender`,
      `Date: ${new Date().toUTCString()}`,
      `Message-ID: <dsn-${stamp}@mx.uzak.test>`,
      "MIME-Version: 1.0",
      'Content-Type: multipart/report; report-type=delivery-status; boundary="r1"',
      "",
      "--r1",
      "Content-Type: text/plain",
      "",
      "The mailbox is full.",
      "--r1",
      "Content-Type: message/delivery-status",
      "",
      "Reporting-MTA: dns; mx.uzak.test",
      "",
      `Final-Recipient: rfc822; ${ACCEPTS}`,
      "Action: failed",
      "Status: 5.2.2",
      "Remote-MTA: dns; store.uzak.test",
      "Diagnostic-Code: smtp; 552 5.2.2 Mailbox full",
      "",
      "--r1",
      "Content-Type: text/rfc822-headers",
      "",
      `From: ${DENIZ.email}`,
      `Subject: ${subject}`,
      `Message-ID: <${mid}>`,
      "",
      "--r1--",
      "",
    ].join("\r\n");
    await deliver(dsn);
    assert.equal((await states([out.sent.uid]))[out.sent.uid].state, "failed");
    const rcpt = (await api("GET", `/v1/accounts/${deniz}/delivery?folder=${sentPath}&uid=${out.sent.uid}`)).body.recipients[0];
    assert.deepEqual([rcpt.status, rcpt.category, rcpt.reason], ["bounced", "mailbox_full", "552 5.2.2 Mailbox full"]);
    const report = (await findBySubject("Undelivered Mail Returned to Sender"))[0];
    const d = (await api("GET", `/v1/accounts/${deniz}/message?folder=inbox&uid=${report.uid}`)).body;
    assert.deepEqual(d.deliveryReport.recipients.map((x) => [x.action, x.reason, x.remoteMta]), [["failed", "mailbox_full", "store.uzak.test"]]);
  });

  test("a verification code mail shows its chip, which copies the code; a valid IBAN gets one too", async () => {
    const subject = `Giriş doğrulaması ${stamp}`;
    await deliver(eml({ subject, body: "Merhaba,\r\nDoğrulama kodunuz: 482 913\r\nSipariş no: 55123\r\nIBAN: TR33 0006 1005 1978 6457 8413 26, yanlış olan: TR34 0006 1005 1978 6457 8413 26\r\n" }));
    const { page, context } = await openMail();
    await openMessage(page, subject);
    const chip = page.locator(".inspect-chip[data-code]");
    await chip.waitFor();
    assert.equal(await chip.getAttribute("data-code"), "482913");
    await chip.getByRole("button", { name: "Kopyala" }).click();
    await page.locator(".toast", { hasText: "Kod panoya kopyalandı" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "482913");
    // The valid IBAN gets a chip; the one with a wrong check digit does not.
    const ibans = page.locator(".inspect-chip[data-iban]");
    assert.deepEqual(await ibans.evaluateAll((els) => els.map((e) => e.getAttribute("data-iban"))), ["TR330006100519786457841326"]);
    await ibans.first().click();
    await page.locator(".toast", { hasText: "Kopyalandı: TR33 0006 1005 1978 6457 8413 26" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "TR33 0006 1005 1978 6457 8413 26");
    await context.close();
  });

  test("the source dialog shows the raw source and its analysis", async () => {
    const subject = `Kaynak ${stamp}`;
    const raw =
      "Received: from localhost (localhost [127.0.0.1]) by mx.orvane.test with LMTP id a1; Tue, 1 Dec 2026 09:06:40 +0000\r\n" +
      "Received: from mail.ornek.test (mail.ornek.test [192.0.2.1]) by mx.orvane.test with ESMTPS id a2; Tue, 1 Dec 2026 09:00:00 +0000\r\n" +
      "Authentication-Results: mx.orvane.test; spf=pass smtp.mailfrom=ornek.test; dkim=permerror header.d=ornek.test; dmarc=fail header.from=ornek.test\r\n" +
      "X-Spam-Status: No, score=3.4 required=5.0\r\n" +
      "X-Mailer: Posta Makinesi 2.1\r\n" +
      eml({ subject, from: "Kaynak Deneme <kaynak@ornek.test>", body: "Merhaba" });
    // A failed DMARC check sends mail to the quarantine; this story is about reading the
    // source of one that reached the inbox, so its sender is a trusted one.
    assert.equal((await api("POST", `/v1/accounts/${deniz}/whitelist`, { pattern: "kaynak@ornek.test" })).status, 204);
    await deliver(raw);
    const { page, context } = await openMail();
    await openMessage(page, subject);
    await page.locator(".pane-toolbar button[aria-label=Diğer]").click();
    await page.getByRole("menuitem", { name: "Kaynağı göster" }).click();
    const dialog = page.locator("[data-dialog=source]");
    await dialog.waitFor();
    assert.equal(await dialog.locator("[data-auth=SPF]").innerText(), "SPF: Geçti (ornek.test)");
    assert.equal(await dialog.locator("[data-auth=DKIM]").innerText(), "DKIM: Geçmedi (ornek.test)");
    assert.equal(await dialog.locator("[data-auth=DMARC]").innerText(), "DMARC: Geçmedi (ornek.test)");
    assert.match(await dialog.innerText(), /Gönderen program\s+Posta Makinesi 2\.1/);
    assert.match(await dialog.innerText(), /Spam puanı: 3\.4/);
    const hops = dialog.locator(".source-hops li");
    assert.equal(await hops.count(), 2);
    assert.match(await hops.nth(0).innerText(), /^mail\.ornek\.test → mx\.orvane\.test · ESMTPS · Şifreli/);
    assert.match(await hops.nth(1).innerText(), /^localhost → mx\.orvane\.test · LMTP · Sunucu içi .* \+7 dk$/);
    assert.equal(await hops.nth(1).locator(".slow").count(), 1);
    await dialog.getByRole("button", { name: "Ham kaynağı göster" }).click();
    assert.match(await dialog.locator(".source-raw").innerText(), /^Received: from localhost/);
    await dialog.getByRole("button", { name: "Kapat" }).click();
    await dialog.waitFor({ state: "detached" });
    await context.close();
  });

  test("brand logos are answered for known domains and served from the service host", async () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#c00"/></svg>';
    const put = await server.admin("PUT", "/brand-logos", { domain: "marka.test", svg });
    assert.equal(put.status, 200);
    const r = await api("POST", `/v1/accounts/${deniz}/brand-logos`, { domains: ["marka.test", "yok.test", "Bad Domain!"] });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.deepEqual(Object.keys(r.body.logos), ["marka.test"]);
    const url = new URL(r.body.logos["marka.test"]);
    assert.match(url.pathname, /^\/v1\/bimi\/[0-9a-f]{32}\.svg$/);
    assert.equal(url.host, new URL(server.url).host);
    const got = await api("GET", url.pathname);
    assert.equal(got.status, 200);
    assert.equal((await api("GET", "/v1/bimi/00000000000000000000000000000000.svg")).status, 404);
    assert.equal((await api("POST", `/v1/accounts/${deniz}/brand-logos`, { domains: Array(61).fill("a.test") })).status, 400);
  });

  test("a body link to a listed host is refused; a disguised IBAN link warns", async () => {
    const subject = `Bağlantılar ${stamp}`;
    const html =
      '<p><a href="https://giris.kotu.test/hesap">Hesabınızı doğrulayın</a></p>' +
      '<p><a href="https://iyi.test/sayfa">Duyuru</a></p>' +
      '<p><a href="iban:TR330006100519786457841326">TR76 0009 9012 3456 7800 1000 01</a></p>';
    await deliver(eml({ subject, html }));
    // Listed after the message arrived (listed before, the classifier would have held it).
    assert.equal((await server.admin("PUT", "/link-check/hosts", { hosts: [{ host: "kotu.test", category: "oltalama" }] })).status, 204);
    const { page, context } = await openMail();
    await openMessage(page, subject);
    const frame = page.frameLocator(".message > .message-body iframe");

    await frame.getByText("Hesabınızı doğrulayın").click();
    const warning = page.locator("[data-link=bad]");
    await warning.waitFor();
    assert.match(await warning.innerText(), /Bu bağlantı tehlikeli olabilir[\s\S]*\(oltalama\)\.[\s\S]*Açmamanızı öneririz\./);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Güvende kal");
    await warning.getByRole("button", { name: "Güvende kal" }).click();
    await warning.waitFor({ state: "detached" });

    await frame.getByText("Duyuru").click();
    const ok = page.locator("[data-link=ok]");
    await ok.waitFor();
    assert.equal(await ok.getByRole("button", { name: "Aç" }).isEnabled(), true);
    await ok.getByRole("button", { name: "Vazgeç" }).click();

    await frame.getByText("TR76 0009").click();
    const mismatch = page.locator("[data-link=mismatch]");
    await mismatch.waitFor();
    assert.match(await mismatch.innerText(), /Görünen IBAN ile bağlantıdaki farklı[\s\S]*TR76 0009 9012 3456 7800 1000 01[\s\S]*TR330006100519786457841326/);
    await mismatch.getByRole("button", { name: "Kapat" }).click();
    await context.close();
  });
  test("bad delivery requests get clear errors", async () => {
    const base = `/v1/accounts/${deniz}`;
    const cases = [
      ["POST", "/sent-status", { items: "x" }, 400, /'items'/],
      ["POST", "/sent-status", { items: Array(101).fill({ uid: 1 }) }, 400, /En fazla 100/],
      ["GET", `/delivery?folder=${sentPath}&uid=999999`, undefined, 404, /./],
      ["GET", `/sent-locate?to=${encodeURIComponent(REFUSES)}&time=${encodeURIComponent("dün")}`, undefined, 400, /'time'/],
      ["GET", `/sent-locate?to=${encodeURIComponent("nobody@uzak.test")}&time=1`, undefined, 404, /bulunamadı/],
      ["POST", "/link-check", {}, 400, /'url'/],
      ["POST", "/sent-alerts/seen", { kind: "hepsi" }, 400, /'kind'/],
    ];
    for (const [method, path, body, status, text] of cases) {
      const r = await api(method, base + path, body);
      assert.equal(r.status, status, `${method} ${path}: ${JSON.stringify(r.body)}`);
      assert.match(r.body.error ?? "", text, `${method} ${path}`);
    }
    // Unlisted and malformed addresses are simply not listed.
    for (const url of ["https://iyi.test/", "https://kotu.test.iyi.test/", "kotu.test"])
      assert.deepEqual((await api("POST", `${base}/link-check`, { url })).body, { listed: false, category: null }, url);
  });

  // Moves the server clock: keep it the last test of this rig.
  test("a recipient deferred for hours gets a delay report and an alert, and bounces after three days", async () => {
    const subject = `Gecikme ${stamp}`;
    const held = "bekle@uzak.test";
    const answer = relayAnswer;
    relayAnswer = (a, n) => (a === held ? "421 4.4.2 Connection timed out, try again" : answer(a, n));
    try {
      await api("PUT", `/v1/accounts/${deniz}/user-prefs`, { ui: { notifyDelayed: true } });
      const out = await send(held, subject);
      await waitFor(async () => (await states([out.sent.uid]))[out.sent.uid]?.state === "deferred");
      await server.admin("POST", "/clock/advance", { ms: 5 * 3600000 });
      const delay = await waitFor(async () => (await findBySubject(`Gecikme: ${subject}`))[0]);
      assert.ok(delay, "a delay report reached the sender");
      const d = (await api("GET", `/v1/accounts/${deniz}/message?folder=inbox&uid=${delay.uid}`)).body;
      assert.equal(d.deliveryReport.outcome, "delayed");
      assert.equal(d.deliveryReport.recipients[0].action, "delayed");
      assert.equal(d.deliveryReport.recipients[0].reason, "network");
      assert.ok(d.deliveryReport.recipients[0].retryUntil, "it says until when it is retried");
      const alerts = (await api("GET", `/v1/accounts/${deniz}/sent-alerts`)).body;
      const item = alerts.failed.items.find((i) => i.subject === subject);
      assert.equal(item?.delayedOnly, true, JSON.stringify(alerts.failed));

      await server.admin("POST", "/clock/advance", { ms: 3 * 86400000 });
      const bounced = await waitFor(async () => (await states([out.sent.uid]))[out.sent.uid]?.state === "failed");
      assert.ok(bounced, "it bounced when the retries ran out");
      const rcpt = (await api("GET", `/v1/accounts/${deniz}/delivery?folder=${sentPath}&uid=${out.sent.uid}`)).body.recipients[0];
      assert.deepEqual([rcpt.status, rcpt.category], ["bounced", "temporary"]);
      assert.match(rcpt.reason, /^421 4\.4\.2/);
      assert.ok(await waitFor(async () => (await findBySubject(`Teslim edilemedi: ${subject}`))[0]), "and a bounce report came");
    } finally {
      relayAnswer = answer;
    }
  });
});

describe("the outbound queue across a restart", { skip: notBuilt || false }, () => {
  test("mail queued while the hop was unset goes out once after the server starts again", async () => {
    const dataDir = tempDir("orvane-queue-");
    const relay = await startSmtpRelay();
    let server = await startServer({ demo: true, dataDir });
    try {
      const msg = (n) => `From: ${DENIZ.email}\r\nTo: a${n}@uzak.test\r\nSubject: Kuyruk ${n}\r\nMessage-ID: <kuyruk-${n}@orvane.test>\r\n\r\nMerhaba\r\n`;
      for (let n = 0; n < 5; n++) {
        const r = await fetch(`${server.adminUrl}/submit?from=${DENIZ.email}&to=a${n}@uzak.test`, { method: "POST", body: msg(n) });
        assert.equal(r.status, 200);
      }
      // The demo's own sent mail counts as delivered already.
      const counts = async () => (await server.admin("GET", "/delivery/queue")).body.counts;
      const before = await counts();
      assert.equal(before.pending, 5);
      await server.stop();
      server = await startServer({ demo: false, dataDir });
      assert.deepEqual(await counts(), before, "nothing lost in the stop");
      await server.admin("PUT", "/delivery/next-hop", { host: relay.host, port: relay.port });
      const done = await waitFor(async () => (await counts()).delivered === before.delivered + 5);
      assert.ok(done, "all five were delivered");
      assert.equal(relay.received.length, 5, "each exactly once");
      assert.deepEqual(relay.received.map((m) => m.to[0]).sort(), [0, 1, 2, 3, 4].map((n) => `a${n}@uzak.test`));
    } finally {
      await server.stop();
      await relay.stop();
    }
  });
});

const noBus = process.env.DBUS_SESSION_BUS_ADDRESS ? "" : "no session bus (run inside scripts/in-session.sh)";

describe("sent alerts as desktop notifications", { skip: notBuilt || noBus || false }, () => {
  let peers, relay, rig, deniz;
  const refused = (n) => `ret${n}@uzak.test`;

  before(async () => {
    peers = await startPeers({ env: { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS } }, { notifications: true });
    relay = await startSmtpRelay({ answer: (a) => `550 5.1.1 <${a}>: User unknown` });
    rig = await startMailRig({ accounts: [DENIZ] });
    [deniz] = rig.ids;
    await rig.server.admin("PUT", "/delivery/next-hop", { host: relay.host, port: relay.port });
  });
  after(async () => {
    await rig?.stop();
    await relay?.stop();
    await peers?.stop();
  });

  const failedOnce = async (n, subject) => {
    const r = await rig.api("POST", `/v1/accounts/${deniz}/send`, { to: [refused(n)], subject, text: "Merhaba" });
    assert.equal(r.status, 200);
    const uid = r.body.sent.uid;
    const ok = await waitFor(async () => {
      const s = await rig.api("POST", `/v1/accounts/${deniz}/sent-status`, { items: [{ uid, messageId: "", date: "", rcpts: ["x"] }] });
      return s.body.states?.[uid]?.state === "failed";
    });
    assert.ok(ok, `${subject} failed`);
  };

  test("an alert first seen in the background is notified once; one first seen with focus never is", async () => {
    const stamp = Date.now();
    const first = `Odakta ${stamp}`;
    const second = `Arka planda ${stamp}`;
    const mark = peers.events.length;
    await failedOnce(1, first);
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz });
    // The window in the background, from the page's point of view, once the flag is set.
    await page.addInitScript(() => {
      if (sessionStorage.getItem("orvane-test-background") === "1") Document.prototype.hasFocus = () => false;
    });
    const card = (s) => page.locator(".alert-card", { hasText: s });
    await card(first).waitFor();

    await page.evaluate(() => sessionStorage.setItem("orvane-test-background", "1"));
    await page.reload();
    await card(first).waitFor();
    await failedOnce(2, second);
    await page.reload();
    await card(second).waitFor();
    const note = await peers.events.wait((e) => e.event === "notify" && e.body.includes(second), { after: mark, timeoutMs: 8000, what: "the background alert's notification" });
    assert.equal(note.summary, "Postanız iletilemedi");
    assert.match(note.body, new RegExp(`"${second}" konulu postanız ${refused(2)} adresine ulaşmadı\\.`));
    await page.reload();
    await card(second).waitFor();
    const mine = peers.events.items.slice(mark).filter((e) => e.event === "notify" && (e.body.includes(first) || e.body.includes(second)));
    assert.deepEqual(mine.map((e) => e.body.includes(second)), [true], "only the background alert, and once");
    await context.close();
  });
});
