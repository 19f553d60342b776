// The compose panel's fields end to end in chromium through the real host and
// orvane-server, with Deniz and Ekin signed in on one device: suggestions
// turn into chips, a misspelt domain is corrected before sending, a known
// bouncing address is asked about, an image placed in the text arrives as an
// inline part, and the sender can be switched to the other account.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, sleep, waitFor, startMailRig, mailPage, openPanel, write, findBySubject as find } from "./lib/mail.mjs";

// A 40×30 PNG, red on the left half, drawn by the page itself so the file is a real image.
async function pngBytes(page) {
  const b64 = await page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 40;
    c.height = 30;
    const g = c.getContext("2d");
    g.fillStyle = "#dc2626";
    g.fillRect(0, 0, 20, 30);
    return c.toDataURL("image/png").split(",")[1];
  });
  return Buffer.from(b64, "base64");
}

describe("compose fields", { skip: notBuilt || false }, () => {
  let rig, server, host, api, deniz, ekin;

  const findBySubject = (id, subject, folder) => find(api, id, subject, folder);
  const raw = async (id, uid, folder = "inbox") => (await api("GET", `/v1/accounts/${id}/raw?folder=${folder}&uid=${uid}&json=1`)).body.source;
  /** The service answers the request this case relies on. */
  async function needs(method, path, body) {
    const r = await api(method, path, body);
    assert.ok(r.status >= 200 && r.status < 300, `${method} ${path.split("?")[0]} answered ${r.status}`);
  }

  before(async () => {
    rig = await startMailRig();
    ({ server, host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  /** Deniz's mail screen, sending at once (no undo delay). */
  const openMail = () => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });

  async function addRecipient(panel, label, address) {
    const input = panel.getByLabel(label, { exact: true });
    await input.fill(address);
    await input.press(",");
  }

  test("part of a correspondent's name offers the address; picking it makes a chip", async () => {
    await needs("GET", `/v1/accounts/${deniz}/addressbook/suggest?q=ek`);
    const { page, context } = await openMail();
    const panel = await openPanel(page);
    const to = panel.getByLabel("Kime", { exact: true });
    await to.pressSequentially("eki");
    const option = panel.locator(".compose-suggest [role=option]").filter({ hasText: EKIN.email });
    await option.first().waitFor({ timeout: 10000 });
    assert.equal(await panel.locator(".compose-suggest li.active").count(), 1, "the first row is highlighted");
    await option.first().click();
    await panel.locator(".chip", { hasText: EKIN.email }).waitFor();
    assert.equal(await to.inputValue(), "");
    // The same address is not offered again for that field.
    await to.pressSequentially("eki");
    await sleep(600);
    assert.equal(await panel.locator(".compose-suggest [role=option]").filter({ hasText: EKIN.email }).count(), 0);
    await context.close();
  });

  test("a name picked with its address stays with it: the chip, the To header and the Sent list", async () => {
    await needs("GET", `/v1/accounts/${deniz}/addressbook/suggest?q=ek`);
    const { page, context } = await openMail();
    const subject = `Adıyla ${Date.now()}`;
    const panel = await openPanel(page);
    await panel.getByLabel("Kime", { exact: true }).pressSequentially("eki");
    const option = panel.locator(".compose-suggest [role=option]").filter({ hasText: EKIN.email }).first();
    await option.waitFor({ timeout: 10000 });
    const name = (await option.locator(".sug-name").textContent()).trim();
    assert.equal(name, "Ekin Aksoy");
    await option.click();
    await panel.locator(".chip", { hasText: name }).filter({ hasText: EKIN.email }).waitFor();
    await write(page, panel, subject, "Merhaba");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();

    const got = await waitFor(async () => (await findBySubject(ekin, subject))[0]);
    assert.ok(got, "the message reached Ekin");
    assert.match(await raw(ekin, got.uid), /^To: "?Ekin Aksoy"? <ekin@orvane\.test>/m);
    const sent = await waitFor(async () => (await findBySubject(deniz, subject, "sent"))[0]);
    assert.deepEqual(sent.to, [{ name, address: EKIN.email }]);
    const sentPath = (await api("GET", `/v1/accounts/${deniz}/folders`)).body.find((f) => f.role === "sent").path;
    await page.locator(`.nav-link[data-folder="${sentPath}"]`).first().click();
    await page.locator(".list-scroll .row", { hasText: subject }).getByText(`Kime: ${name}`).waitFor();
    await context.close();
  });

  test("a .con domain is corrected by Düzelt ve gönder and the address is used once", async () => {
    const { page, context } = await openMail();
    const subject = `Düzelt ${Date.now()}`;
    const panel = await openPanel(page);
    await addRecipient(panel, "Kime", EKIN.email);
    await addRecipient(panel, "Kime", "dis@firma.con");
    await addRecipient(panel, "Bilgi", "dis@firma.com");
    await panel.locator(".chip.chip-warn", { hasText: "dis@firma.con" }).waitFor();
    await write(page, panel, subject, "Adres düzeltildi");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const dialog = page.getByRole("alertdialog", { name: "Adreste yazım hatası olabilir" });
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /Önerilen: dis@firma\.com/);
    await dialog.getByRole("button", { name: "Düzelt ve gönder" }).click();
    const got = await waitFor(async () => (await findBySubject(ekin, subject))[0]);
    assert.ok(got, "the message reached Ekin");
    const source = await raw(ekin, got.uid);
    const to = /^To: (.*(?:\r?\n[ \t].*)*)/m.exec(source)?.[1] ?? "";
    assert.match(to, /dis@firma\.com/);
    assert.doesNotMatch(source, /firma\.con\b/);
    assert.equal((source.match(/dis@firma\.com/g) ?? []).length, 1, "the fixed address appears once");
    const out = await waitFor(async () => {
      const l = (await server.admin("GET", "/outbound")).body;
      return Array.isArray(l) ? l.find((m) => m.subject === subject) : null;
    });
    assert.ok(out, "the outside copy was queued");
    assert.deepEqual(out.to.filter((a) => /firma/.test(a)), ["dis@firma.com"]);
    await context.close();
  });

  test("an address known to bounce is asked about before sending", async () => {
    await needs("POST", `/v1/accounts/${deniz}/suppression-check`, { recipients: ["x@y.test"] });
    const added = await server.admin("POST", "/suppressions", { address: "geri@firma.com", reason: "Alıcı adresi bulunamadı" });
    assert.notEqual(added.status, 404, "admin POST /suppressions");
    assert.equal(added.status, 204);
    const { page, context } = await openMail();
    const subject = `Geri dönen ${Date.now()}`;
    const panel = await openPanel(page);
    await addRecipient(panel, "Kime", "geri@firma.com");
    // The background check marks the chip once it has answered.
    await panel.locator(".chip.chip-bounced", { hasText: "geri@firma.com" }).waitFor({ timeout: 10000 });
    assert.match(await panel.locator(".chip.chip-bounced").getAttribute("title"), /Bu adres daha önce geri döndü: Alıcı adresi bulunamadı/);
    await write(page, panel, subject, "Deneme");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const dialog = page.getByRole("alertdialog", { name: "Geri dönen adres" });
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /geri@firma\.com adresine gönderilen postalar daha önce geri döndü \(Alıcı adresi bulunamadı\)/);
    await dialog.getByRole("button", { name: "Vazgeç" }).click();
    await sleep(500);
    assert.equal(await panel.isVisible(), true, "the panel stays open");
    const l = (await server.admin("GET", "/outbound")).body;
    assert.equal((Array.isArray(l) ? l : []).filter((m) => m.subject === subject).length, 0);
    await context.close();
  });

  test("an image placed in the text arrives as an inline part", async () => {
    const { page, context } = await openMail();
    const subject = `Resim ${Date.now()}`;
    const panel = await openPanel(page);
    await addRecipient(panel, "Kime", EKIN.email);
    await write(page, panel, subject, "Resim aşağıda: ");
    const png = await pngBytes(page);
    await panel.locator('input[type=file][accept^="image/"]').setInputFiles({ name: "kirmizi.png", mimeType: "image/png", buffer: png });
    const img = panel.locator('.compose-editor img[alt="kirmizi"]');
    await img.waitFor();
    assert.equal(await img.getAttribute("width"), "40");
    assert.equal(await img.getAttribute("height"), "30");
    // Small and not scaled: the file's own bytes.
    assert.equal(await img.getAttribute("src"), `data:image/png;base64,${png.toString("base64")}`);
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await findBySubject(ekin, subject))[0]);
    assert.ok(got, "the message reached Ekin");
    // The reader gets the picture back in the text, whichever way the service packed it.
    const detail = (await api("GET", `/v1/accounts/${ekin}/message?folder=inbox&uid=${got.uid}`)).body;
    assert.ok(detail.html.includes(png.toString("base64")), "the picture is in the received text");
    const source = await raw(ekin, got.uid);
    assert.match(source, /^Content-Type: multipart\/related/im);
    assert.match(source, /^Content-Type: image\/png/im);
    assert.match(source, /^Content-ID: <[^>]+>/im, "referenced by Content-ID");
    assert.match(source, /src=(3D)?"cid:/i, "the HTML points at the part");
    await context.close();
  });

  test("a sender switched to the second account sends from that account", async () => {
    const { page, context } = await openMail();
    const subject = `Kimden ${Date.now()}`;
    const panel = await openPanel(page);
    await addRecipient(panel, "Kime", DENIZ.email);
    await write(page, panel, subject, "Ekin hesabından");
    // A draft saved on Deniz's account goes when the sender changes.
    await panel.getByRole("button", { name: "Taslağı kaydet" }).click();
    assert.ok(await waitFor(async () => (await findBySubject(deniz, subject, "drafts")).length === 1), "the draft was saved on Deniz's account");
    const from = panel.getByLabel("Kimden", { exact: true });
    await from.selectOption(ekin);
    assert.ok(await waitFor(async () => (await findBySubject(deniz, subject, "drafts")).length === 0), "the old account's draft was deleted");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await findBySubject(deniz, subject))[0]);
    assert.ok(got, "the message reached Deniz");
    assert.match(await raw(deniz, got.uid), /^From: .*<?ekin@orvane\.test>?/m);
    assert.equal((await waitFor(async () => (await findBySubject(ekin, subject, "sent")).length)) , 1, "Ekin's Sent keeps the copy");
    assert.equal((await findBySubject(deniz, subject, "sent")).length, 0);
    await context.close();
  });

  test("a subject typed again offers the earlier sent one; hiding it can be taken back", async () => {
    await needs("GET", `/v1/accounts/${deniz}/suggest-hidden?kind=subj`);
    const stamp = Date.now();
    const earlier = `Çeyrek bütçe planı ${stamp}`;
    const { page, context } = await openMail();
    let panel = await openPanel(page);
    await addRecipient(panel, "Kime", EKIN.email);
    await write(page, panel, earlier, "İlk");
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    assert.ok(await waitFor(async () => (await findBySubject(deniz, earlier, "sent")).length), "the first message is in Sent");

    panel = await openPanel(page);
    const subject = panel.getByLabel("Konu", { exact: true });
    // Typed without the Turkish letters and in another case: the fold still finds it.
    await subject.pressSequentially(`CEYREK BUTCE PLANI ${stamp}`.slice(0, 14));
    const row = panel.locator(".compose-suggest [role=option]").filter({ hasText: earlier });
    await row.waitFor({ timeout: 10000 });
    assert.match(await row.innerText(), /Son gönderim: /);
    await row.getByRole("button", { name: "Bu öneriyi kaldır" }).click();
    const toast = page.locator(".toast", { hasText: "Öneri kaldırıldı" });
    await toast.waitFor();
    await row.waitFor({ state: "detached" });
    const hidden = async () => (await api("GET", `/v1/accounts/${deniz}/suggest-hidden?kind=subj`)).body.values ?? [];
    assert.ok(await waitFor(async () => (await hidden()).includes(earlier)), "the service keeps it hidden");
    await toast.getByRole("button", { name: "Geri al" }).click();
    assert.ok(await waitFor(async () => !(await hidden()).includes(earlier)), "taking it back un-hides it");

    // Picking with the keyboard fills the field.
    await subject.fill("");
    await subject.pressSequentially("ceyrek butce");
    await row.waitFor({ timeout: 10000 });
    await subject.press("Enter");
    assert.equal(await subject.inputValue(), earlier);
    await context.close();
  });

  test("a reply keeps its sender: the Kimden selector is locked", async () => {
    const subject = `Kilitli ${Date.now()}`;
    await server.admin(
      "POST",
      `/deliver?to=${encodeURIComponent(DENIZ.email)}`,
      `From: Ekin <ekin@orvane.test>\r\nTo: deniz@orvane.test\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\nMessage-ID: <k${Date.now()}@orvane.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSelam\r\n`,
    );
    const { page, context } = await openMail();
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    await page.getByRole("button", { name: "Yanıtla", exact: true }).or(page.locator('button[title^="Yanıtla ("]')).first().click();
    const panel = page.locator(".compose-panel").last();
    const from = panel.getByLabel("Kimden", { exact: true });
    await from.waitFor();
    assert.equal(await from.isDisabled(), true);
    assert.equal(await from.getAttribute("title"), "Yanıt ve iletmede gönderen hesap değiştirilemez; yeni posta açın");
    await context.close();
  });
  test("a suspended account shows the banner and sends nothing", async () => {
    await needs("GET", `/v1/accounts/${deniz}/sending-status`);
    const set = await server.admin("POST", "/accounts/sending", { email: DENIZ.email, suspendEmail: true });
    assert.notEqual(set.status, 404, "admin POST /accounts/sending");
    assert.equal(set.status, 204, JSON.stringify(set.body));
    try {
      const { page, context } = await openMail();
      const subject = `Kapalı ${Date.now()}`;
      const panel = await openPanel(page);
      await panel.getByText("Hesabınız şu an gönderime kapalı.", { exact: true }).waitFor({ timeout: 10000 });
      await addRecipient(panel, "Kime", EKIN.email);
      await write(page, panel, subject, "Gitmemeli");
      await panel.getByRole("button", { name: "Gönder", exact: true }).click();
      await page.locator(".toast", { hasText: "Hesabınız şu an gönderime kapalı. Destek ile iletişime geçin." }).waitFor();
      assert.equal(await panel.isVisible(), true, "the panel stays open");
      await sleep(1000);
      assert.equal((await findBySubject(ekin, subject)).length, 0);
      await context.close();
    } finally {
      await server.admin("POST", "/accounts/sending", { email: DENIZ.email, suspendEmail: false });
    }
  });
});
