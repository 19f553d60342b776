// The compose panel's frame, footer options and attachment rows in chromium
// through the real host and orvane-server: maximising, dragging within the
// window, a resize kept for the next panel, the delivery notification and the
// follow-up reminder in what the page sends (and back after an undo), a
// forward that drops one of the original attachments, and the preview of an
// own attachment.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, SETTINGS_KEY, waitFor, startMailRig, mailPage, openPanel, newMessage, findBySubject as find } from "./lib/mail.mjs";

const SIZE_KEY = "orvane.compose.size";
const PNG_1PX = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

/** A message to Deniz from Ekin with the given attachments (name, type, text content). */
function withAttachments(subject, files) {
  const b = `b${Date.now()}`;
  const parts = files.map(
    ([name, type, text]) =>
      `--${b}\r\nContent-Type: ${type}; name="${name}"\r\nContent-Disposition: attachment; filename="${name}"\r\nContent-Transfer-Encoding: base64\r\n\r\n${Buffer.from(text).toString("base64")}\r\n`,
  );
  return (
    `From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\n` +
    `Message-ID: <${Date.now()}.${Math.random().toString(36).slice(2)}@orvane.test>\r\nMIME-Version: 1.0\r\n` +
    `Content-Type: multipart/mixed; boundary="${b}"\r\n\r\n--${b}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEkler ekte.\r\n` +
    parts.join("") +
    `--${b}--\r\n`
  );
}

describe("compose panel frame and options", { skip: notBuilt || false }, () => {
  let rig, server, host, api, deniz, ekin;
  const findBySubject = (id, subject, folder) => find(api, id, subject, folder);

  before(async () => {
    rig = await startMailRig();
    ({ server, host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = (settings = {}) => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0, ...settings });
  const box = (panel) => panel.boundingBox();

  /** The bodies the page posts to the send request, read off the host bridge. */
  async function watchSends(page) {
    const sent = [];
    await page.route("**/ipc/api", async (route) => {
      try {
        const args = JSON.parse(route.request().postData() ?? "{}");
        if (args.method === "POST" && /\/send$/.test(args.path ?? "")) sent.push(args.body);
      } catch {
        /* not ours to judge */
      }
      await route.continue();
    });
    return sent;
  }

  test("Büyüt fills the window less 24 px each side; Eski boyut and a double-click on the header bring it back", async () => {
    const { page, context } = await openMail();
    const panel = await openPanel(page);
    const vp = page.viewportSize();
    const normal = await box(panel);
    await panel.getByRole("button", { name: "Büyüt" }).click();
    const big = await box(panel);
    assert.deepEqual([big.x, big.y, big.width, big.height].map(Math.round), [24, 24, vp.width - 48, vp.height - 48]);
    await panel.getByRole("button", { name: "Eski boyut" }).click();
    assert.deepEqual(await box(panel), normal);
    await panel.locator(".compose-title").dblclick();
    assert.equal(Math.round((await box(panel)).x), 24);
    await panel.locator(".compose-title").dblclick();
    assert.deepEqual(await box(panel), normal);
    await context.close();
  });

  test("dragging the header keeps it inside the window; a smaller window pulls the panel back", async () => {
    const { page, context } = await openMail();
    const panel = await openPanel(page);
    const vp = page.viewportSize();
    const title = panel.locator(".compose-title");
    const drag = async (toX, toY) => {
      const t = await title.boundingBox();
      await page.mouse.move(t.x + 10, t.y + 5);
      await page.mouse.down();
      await page.mouse.move(toX, toY, { steps: 4 });
      await page.mouse.up();
      return box(panel);
    };
    let b = await drag(-400, -400);
    assert.deepEqual([b.x, b.y], [0, 0], "past the top-left corner");
    b = await drag(vp.width + 500, vp.height + 500);
    assert.deepEqual([Math.round(b.x), Math.round(b.y)], [vp.width - 120, vp.height - 44], "past the bottom-right corner");
    b = await drag(300, 200);
    const at = [Math.round(b.x), Math.round(b.y)];
    // A dragged panel keeps its place through minimising and restoring.
    await panel.getByRole("button", { name: "Küçült (Esc)" }).click();
    await panel.getByRole("button", { name: "Geri getir" }).click();
    b = await box(panel);
    assert.deepEqual([Math.round(b.x), Math.round(b.y)], at);
    await drag(vp.width + 500, vp.height + 500);
    await page.setViewportSize({ width: 900, height: 600 });
    b = await waitFor(async () => {
      const x = await box(panel);
      return Math.round(x.x) <= 900 - 160 && Math.round(x.y) <= 600 - 60 ? x : null;
    }, 5000);
    assert.ok(b, "the panel came back within the smaller window");
    // No dragging while maximised (the header's left end is what stays in view).
    await title.dblclick();
    b = await drag(10, 10);
    assert.equal(Math.round(b.x), 24);
    await context.close();
  });

  test("a resize by a corner is kept in whole pixels and the next panel opens at that size", async () => {
    const { page, context } = await openMail();
    await page.evaluate((k) => localStorage.removeItem(k), SIZE_KEY);
    const panel = await openPanel(page);
    const before = await box(panel);
    const grip = await panel.locator(".compose-grip-nw").boundingBox();
    await page.mouse.move(grip.x + 3, grip.y + 3);
    await page.mouse.down();
    await page.mouse.move(grip.x - 97.5, grip.y - 60, { steps: 5 });
    await page.mouse.up();
    const after = await box(panel);
    assert.ok(after.width > before.width + 90 && after.height > before.height + 50, JSON.stringify({ before, after }));
    const kept = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), SIZE_KEY));
    assert.ok(Number.isInteger(kept.w) && Number.isInteger(kept.h), JSON.stringify(kept));
    assert.deepEqual([kept.w, kept.h], [Math.round(after.width), Math.round(after.height)]);
    // Smaller than the least size: stops at 480 × 340.
    const se = await panel.locator(".compose-grip-nw").boundingBox();
    await page.mouse.move(se.x + 3, se.y + 3);
    await page.mouse.down();
    await page.mouse.move(se.x + 900, se.y + 900, { steps: 5 });
    await page.mouse.up();
    const least = await box(panel);
    assert.deepEqual([Math.round(least.width), Math.round(least.height)], [480, 340]);
    await panel.getByRole("button", { name: "Kapat" }).click();
    await page.evaluate((k) => localStorage.setItem(k, JSON.stringify({ w: 700, h: 500 })), SIZE_KEY);
    const next = await openPanel(page);
    const nb = await box(next);
    assert.deepEqual([Math.round(nb.width), Math.round(nb.height)], [700, 500]);
    await next.getByRole("button", { name: "Kapat" }).click();
    // A kept size below the least is not used.
    await page.evaluate((k) => localStorage.setItem(k, JSON.stringify({ w: 300, h: 200 })), SIZE_KEY);
    const third = await openPanel(page);
    assert.ok((await box(third)).width >= 480);
    await context.close();
  });

  test("Teslim bildirimi and a follow-up go out with the message, and come back after an undo", async () => {
    const { page, context } = await openMail({ undoSeconds: 5, dsnDefault: false, followUpDefault: 0 });
    const sent = await watchSends(page);
    const subject = `Bildirim ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Ulaştı mı?" });
    assert.equal(await panel.getByLabel("Hatırlat").inputValue(), "0");
    assert.equal(await panel.getByLabel("Teslim bildirimi").isChecked(), false);
    await panel.getByLabel("Hatırlat").selectOption({ label: "Yanıt gelmezse 3 gün sonra hatırlat" });
    await panel.getByLabel("Teslim bildirimi").check();
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    await page.locator(".toast", { hasText: "sn içinde gönderilecek" }).getByRole("button", { name: "İptal et" }).click();
    const again = page.locator(".compose-panel").last();
    await again.waitFor();
    assert.equal(await again.getByLabel("Hatırlat").inputValue(), "3");
    assert.equal(await again.getByLabel("Teslim bildirimi").isChecked(), true);
    await again.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await findBySubject(ekin, subject))[0], 20000);
    assert.ok(got, "the message reached Ekin");
    const body = sent.find((b) => b?.subject === subject);
    assert.ok(body, "the send request was seen");
    assert.equal(body.dsn, true);
    assert.equal(body.followUpDays, 3);
    await context.close();
  });

  test("the defaults come from the settings; with none chosen nothing is sent for them", async () => {
    // The delivery-notification default follows the account's preferences on the service.
    await api("PUT", `/v1/accounts/${deniz}/user-prefs`, { ui: { dsnDefault: true } });
    const { page, context } = await openMail({ followUpDefault: 7 });
    const applied = await waitFor(() =>
      page.evaluate((k) => JSON.parse(localStorage.getItem(k) || "{}").dsnDefault === true, SETTINGS_KEY),
    );
    assert.ok(applied, "the preference reached the page");
    const sent = await watchSends(page);
    const panel = await openPanel(page);
    assert.equal(await panel.getByLabel("Hatırlat").inputValue(), "7");
    assert.equal(await panel.getByLabel("Teslim bildirimi").isChecked(), true);
    await panel.getByRole("button", { name: "Kapat" }).click();
    const subject = `Varsayılan ${Date.now()}`;
    const next = await newMessage(page, { to: EKIN.email, subject, body: "Sade" });
    await next.getByLabel("Hatırlat").selectOption("0");
    await next.getByLabel("Teslim bildirimi").uncheck();
    await next.getByRole("button", { name: "Gönder", exact: true }).click();
    const body = await waitFor(() => sent.find((b) => b?.subject === subject));
    assert.ok(body, "the send request was seen");
    assert.equal("dsn" in body, false);
    assert.equal("followUpDays" in body, false);
    await api("PUT", `/v1/accounts/${deniz}/user-prefs`, { ui: { dsnDefault: false } });
    await context.close();
  });

  test("a forward keeps the chosen original attachments and drops the one marked Bu eki iletme", async () => {
    const subject = `Ekli ${Date.now()}`;
    await server.admin(
      "POST",
      `/deliver?to=${encodeURIComponent(DENIZ.email)}`,
      withAttachments(subject, [
        ["kalsin.txt", "text/plain", "bu ek gidecek"],
        ["gitmesin.txt", "text/plain", "bu ek kalmayacak"],
      ]),
    );
    const { page, context } = await openMail();
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    await page.getByRole("button", { name: "İlet", exact: true }).first().click();
    const panel = page.locator(".compose-panel").last();
    await panel.waitFor();
    const rows = panel.locator(".compose-atts .att-source");
    await waitFor(async () => (await rows.count()) === 2);
    assert.match(await rows.first().innerText(), /TXT[\s\S]*orijinal ek/);
    assert.match(await panel.locator(".att-meter").innerText(), /\/ \d+ MB$/);
    // Both away, both back, then the second one away.
    await panel.getByRole("button", { name: "Orijinal ekleri iletme (2)" }).click();
    assert.equal(await rows.count(), 0);
    await panel.getByRole("button", { name: "Orijinal ekleri geri ekle (2)" }).click();
    assert.equal(await rows.count(), 2);
    await panel.getByRole("button", { name: "Bu eki iletme: gitmesin.txt" }).click();
    assert.equal(await rows.count(), 1);
    await panel.getByRole("button", { name: "Orijinal ekleri geri ekle (1)" }).waitFor();
    await panel.getByLabel("Kime", { exact: true }).fill(EKIN.email);
    await panel.getByLabel("Kime", { exact: true }).press("Enter");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await findBySubject(ekin, `Fwd: ${subject}`))[0], 20000);
    assert.ok(got, "the forward reached Ekin");
    const d = (await api("GET", `/v1/accounts/${ekin}/message?folder=inbox&uid=${got.uid}`)).body;
    assert.deepEqual(
      (d.attachments ?? []).map((a) => a.filename),
      ["kalsin.txt"],
    );
    await context.close();
  });

  test("own attachments show badge and size; a picture opens in the preview, Escape closes it, a broken one says Ek açılamadı", async () => {
    const { page, context } = await openMail();
    const panel = await openPanel(page);
    await panel.locator('input[type="file"]:not([accept])').setInputFiles([
      { name: "nokta.png", mimeType: "image/png", buffer: Buffer.from(PNG_1PX, "base64") },
      { name: "bozuk.png", mimeType: "image/png", buffer: Buffer.from("bu bir resim değil") },
      { name: "notlar.markdown", mimeType: "text/markdown", buffer: Buffer.from("# başlık") },
    ]);
    const rows = panel.locator(".compose-atts .att-own");
    await waitFor(async () => (await rows.count()) === 3);
    assert.match(await rows.nth(0).innerText(), /PNG[\s\S]*nokta\.png[\s\S]*\d+ B/);
    assert.match(await rows.nth(2).innerText(), /MARK/);
    assert.equal(await rows.nth(2).getByRole("button", { name: /^Önizle/ }).count(), 0, "no preview for text");
    await panel.getByRole("button", { name: "Önizle: nokta.png" }).click();
    const overlay = page.locator(".file-preview");
    await overlay.waitFor();
    const src = await overlay.locator("img").getAttribute("src");
    assert.match(src, /^blob:/);
    assert.ok(await waitFor(() => overlay.locator("img").evaluate((i) => i.complete && i.naturalWidth === 1)), "the picture decoded");
    await page.keyboard.press("Escape");
    await overlay.waitFor({ state: "detached" });
    assert.equal(await panel.evaluate((el) => el.classList.contains("minimised")), false, "Escape closed the preview only");
    await panel.getByRole("button", { name: "Önizle: bozuk.png" }).click();
    await overlay.getByText("Ek açılamadı").waitFor();
    await overlay.getByRole("button", { name: "Kapat" }).click();
    await overlay.waitFor({ state: "detached" });
    await panel.getByRole("button", { name: "Kaldır: bozuk.png" }).click();
    assert.equal(await rows.count(), 2);
    // Escape on the panel itself minimises it.
    await panel.getByLabel("Posta metni").click();
    await page.keyboard.press("Escape");
    assert.equal(await panel.evaluate((el) => el.classList.contains("minimised")), true);
    await context.close();
  });

  test("files dragged over the panel show the drop zone and become attachments when dropped", async () => {
    const { page, context } = await openMail();
    const panel = await openPanel(page);
    const dt = await page.evaluateHandle(() => {
      const d = new DataTransfer();
      d.items.add(new File(["merhaba"], "birakilan.txt", { type: "text/plain" }));
      return d;
    });
    await panel.dispatchEvent("dragenter", { dataTransfer: dt });
    await panel.getByText("Dosyaları ek olarak eklemek için bırakın").waitFor();
    await panel.dispatchEvent("drop", { dataTransfer: dt });
    await panel.locator(".compose-atts .att-own", { hasText: "birakilan.txt" }).waitFor();
    assert.equal(await panel.getByText("Dosyaları ek olarak eklemek için bırakın").count(), 0);
    await context.close();
  });
});
