// A message's attachments, invitation and vCards in the reading pane, end to
// end in chromium through the real web shell and orvane-server: the list with
// badges and sizes, a picture previewed in the page, saving through the host's
// save dialog (answered by the test), the archive of all attachments, the
// message as an .eml file, the demo invitation answered from its card, and a
// vCard's contact added to the address book.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { notBuilt, tempDir } from "./lib/harness.mjs";
import { DENIZ, EKIN, waitFor, startMailRig, mailPage, findBySubject, listRow } from "./lib/mail.mjs";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";
const b64 = (s) => Buffer.from(s, "utf8").toString("base64");

/** A multipart message with a short text and the given attachments ({type, name, base64}). */
function withAttachments({ subject, from = "Ayşe Kaya <ayse@ornek.test>", to = DENIZ.email, parts }) {
  const b = `b${Math.random().toString(36).slice(2)}`;
  let raw =
    `From: ${from}\r\nTo: ${to}\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\n` +
    `Message-ID: <${b}@ornek.test>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="${b}"\r\n\r\n` +
    `--${b}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEkler ekte.\r\n`;
  for (const p of parts)
    raw +=
      `--${b}\r\nContent-Type: ${p.type}; name="${p.name}"\r\nContent-Disposition: attachment; filename="${p.name}"\r\n` +
      `Content-Transfer-Encoding: base64\r\n\r\n${p.base64}\r\n`;
  return `${raw}--${b}--\r\n`;
}

/**
 * An invitation to an event three days from now, from `organizer` ("Name
 * <address>") to Deniz; `method` CANCEL with the same `uid` calls it off.
 */
function invitation(subject, organizer, { uid = `e2e-${Date.now()}-${Math.random().toString(36).slice(2)}@orvane.test`, method = "REQUEST" } = {}) {
  const [, name, email] = organizer.match(/^(.*) <(.*)>$/);
  const start = new Date(Date.now() + 3 * 86400000);
  const ics = (d) => d.toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");
  const cal =
    `BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//E2E//TR\r\nMETHOD:${method}\r\nBEGIN:VEVENT\r\nUID:${uid}\r\n` +
    `DTSTAMP:${ics(new Date())}\r\nDTSTART:${ics(start)}\r\nDTEND:${ics(new Date(start.getTime() + 3600000))}\r\nSUMMARY:${subject}\r\n` +
    `ORGANIZER;CN=${name}:mailto:${email}\r\nATTENDEE;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:${DENIZ.email}\r\n${method === "CANCEL" ? "STATUS:CANCELLED\r\n" : ""}END:VEVENT\r\nEND:VCALENDAR\r\n`;
  return withAttachments({ subject, from: organizer, parts: [{ type: `text/calendar; method=${method}`, name: "davet.ics", base64: b64(cal) }] });
}

describe("attachments and invitations in the reading pane", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz, ekin;
  const acc = (id, p) => `/v1/accounts/${id}${p}`;
  const deliver = (raw, to = DENIZ.email) => rig.server.admin("POST", `/deliver?to=${encodeURIComponent(to)}`, raw);

  before(async () => {
    rig = await startMailRig();
    ({ host, api } = rig);
    [deniz, ekin] = rig.ids;
    for (const id of rig.ids) await api("PUT", acc(id, "/user-prefs"), { welcomeSeen: true });
    // Programs among the attachments would send the mail to the quarantine; these stories are
    // about the reading pane, so their sender is a trusted one.
    await api("POST", acc(deniz, "/whitelist"), { pattern: "ayse@ornek.test" });
  });
  after(() => rig?.stop());

  const openMail = () => mailPage(rig.browser, host, { activeAccount: deniz });
  const openFolder = async (page, path) => {
    await page.locator(`.nav-link[data-folder="${path}"]`).first().click();
    await page.locator(`.list[data-folder="${path}" i]`).waitFor();
  };
  const openMessage = async (page, subject) => {
    await (await listRow(page, subject)).click();
    return page.locator("[data-pane=message]", { hasText: subject }).first();
  };
  const box = (page) => page.getByRole("region", { name: "Ekler" });
  const row = (page, name) => box(page).locator("li.attachment", { hasText: name });
  const toast = (page, text) => page.locator(".toast", { hasText: text });


  test("the demo invoice lists its PDF with badge and size; six of seven show, no preview for HTML or SVG, a program is flagged", async () => {
    const subject = `Yedi ek ${Date.now()}`;
    const parts = [
      { type: "image/png", name: "resim.png", base64: PNG },
      { type: "text/html", name: "sayfa.html", base64: b64("<script>parent.document.title='x'</script>") },
      { type: "image/svg+xml", name: "logo.svg", base64: b64("<svg xmlns='http://www.w3.org/2000/svg'/>") },
      { type: "application/octet-stream", name: "fatura.pdf.exe", base64: b64("MZ") },
      { type: "text/plain", name: "notlar.txt", base64: b64("not") },
      { type: "text/csv", name: "tablo.csv", base64: b64("a,b") },
      { type: "application/zip", name: "arsiv.zip", base64: b64("PK") },
    ];
    assert.equal((await deliver(withAttachments({ subject, parts }))).status, 200);
    const { page, context } = await openMail();
    try {
      const folders = (await api("GET", acc(deniz, "/folders"))).body;
      const invoices = folders.find((f) => f.path === "Faturalar" || f.name === "Faturalar");
      assert.ok(invoices, "the demo has an invoices folder");
      await openFolder(page, invoices.path);
      await page.locator(".list-scroll .row").first().click();
      await box(page).waitFor();
      assert.match(await box(page).locator(".attachments-head").innerText(), /^1 ek · toplam \d+ (B|KB)$/);
      const pdf = box(page).locator("li.attachment").first();
      assert.match(await pdf.locator(".att-name").innerText(), /^fatura-\d{6}\.pdf$/);
      assert.equal(await pdf.locator(".att-badge").innerText(), "PDF");
      assert.equal(await pdf.locator(".att-badge").evaluate((el) => getComputedStyle(el).backgroundColor), "rgb(220, 38, 38)");
      assert.equal(await pdf.getByRole("button", { name: "Önizle" }).count(), 1);
      assert.equal(await box(page).getByRole("button", { name: "Tümünü indir (.zip)" }).count(), 0, "no archive for one attachment");

      await openFolder(page, folders.find((f) => f.role === "inbox").path);
      await openMessage(page, subject);
      await box(page).waitFor();
      assert.equal(await box(page).locator("li.attachment").count(), 6);
      await box(page).getByRole("button", { name: "+1 ek daha" }).click();
      assert.equal(await box(page).locator("li.attachment").count(), 7);
      await box(page).getByRole("button", { name: "Daha az göster" }).waitFor();
      assert.equal(await row(page, "resim.png").getByRole("button", { name: "Önizle" }).count(), 1);
      assert.equal(await row(page, "sayfa.html").getByRole("button", { name: "Önizle" }).count(), 0);
      assert.equal(await row(page, "logo.svg").getByRole("button", { name: "Önizle" }).count(), 0);
      assert.equal(await row(page, "fatura.pdf.exe").locator(".pill", { hasText: "tehlikeli tür" }).count(), 1);
      assert.equal(await row(page, "notlar.txt").locator(".pill").count(), 0);
      assert.equal(await row(page, "arsiv.zip").locator(".att-badge").innerText(), "ZIP");
      await box(page).getByRole("button", { name: "Tümünü indir (.zip)" }).waitFor();
    } finally {
      await context.close();
    }
  });

  test("a picture and a PDF preview in the page from blob: addresses of their own type; bytes that are no picture stay inert", async (t) => {
    const subject = `Önizleme ${Date.now()}`;
    const page1 = "<html><body><script>top.__ek = 1; top.document.title = 'ele geçti'</script></body></html>";
    const got = await deliver(
      withAttachments({
        subject,
        parts: [
          { type: "image/png", name: "kare.png", base64: PNG },
          // A page declared as a picture: the host lets the type through, the page must not run it.
          { type: "image/png", name: "sahte.png", base64: b64(page1) },
        ],
      }),
    );
    const index = (await api("GET", acc(deniz, `/message?folder=${encodeURIComponent(got.body.folder)}&uid=${got.body.uid}`))).body.attachments[0].index;
    const { page, context } = await openMail();
    // The page's policy allows it no fetch of a blob: address, so the blobs it makes and lets go are recorded as it does.
    await page.addInitScript(() => {
      const made = (window.__blobs = {});
      const gone = (window.__released = []);
      const create = URL.createObjectURL.bind(URL);
      const revoke = URL.revokeObjectURL.bind(URL);
      URL.createObjectURL = (b) => {
        const u = create(b);
        made[u] = b.type;
        return u;
      };
      URL.revokeObjectURL = (u) => (gone.push(u), revoke(u));
    });
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    const blobType = (u) => page.evaluate((x) => window.__blobs[x], u);
    try {
      const title = await page.title();
      await openMessage(page, subject);
      await row(page, "kare.png").getByRole("button", { name: "Önizle" }).click();
      const dialog = page.getByRole("dialog", { name: "kare.png" });
      const img = dialog.locator("img.file-preview-img");
      await img.waitFor();
      const src = await img.getAttribute("src");
      assert.match(src, /^blob:/);
      await page.waitForFunction((el) => el.complete && el.naturalWidth === 2, await img.elementHandle());
      assert.equal(await blobType(src), "image/png");
      await dialog.press("Escape");
      await dialog.waitFor({ state: "detached" });
      // Closing released the address.
      assert.equal(await page.evaluate((u) => window.__released.includes(u), src), true);

      await row(page, "sahte.png").getByRole("button", { name: "Önizle" }).click();
      const fake = page.getByRole("dialog", { name: "sahte.png" });
      await fake.getByRole("alert").filter({ hasText: "Ek açılamadı" }).waitFor();
      assert.equal(await page.evaluate(() => window.__ek), undefined, "the attachment's script did not run");
      assert.equal(await page.title(), title);
      await fake.getByRole("button", { name: "Kapat" }).click();

      const folders = (await api("GET", acc(deniz, "/folders"))).body;
      await openFolder(page, folders.find((f) => f.path === "Faturalar" || f.name === "Faturalar").path);
      await page.locator(".list-scroll .row").first().click();
      await box(page).getByRole("button", { name: "Önizle" }).click();
      const frame = page.locator("iframe.file-preview-pdf");
      await frame.waitFor();
      const pdf = await frame.getAttribute("src");
      assert.match(pdf, /^blob:/);
      assert.equal(await blobType(pdf), "application/pdf");
    } finally {
      await context.close();
    }
  });

  test("saving goes through the host's dialog: Kaydedildi with Klasörde göster, a program asks first, all as .zip, the message as .eml", async (t) => {
    const subject = `Kaydet ${Date.now()}`;
    await deliver(
      withAttachments({
        subject,
        parts: [
          { type: "image/png", name: "resim.png", base64: PNG },
          { type: "application/octet-stream", name: "kurulum.exe", base64: b64("MZ") },
        ],
      }),
    );
    const dir = tempDir("orvane-saved-");
    const { page, context } = await openMail();
    try {
      await openMessage(page, subject);
      await row(page, "resim.png").getByRole("button", { name: "Farklı kaydet" }).click();
      const png = join(dir, "kopya.png");
      assert.equal(await host.answerSave({ path: png }), "resim.png", "the dialog proposed the attachment's name");
      await toast(page, "Kaydedildi: kopya.png").getByRole("button", { name: "Klasörde göster" }).click();
      await host.lines.wait(new RegExp(`^reveal ${png.replace(/[.]/g, "\\.")}$`), 5000);
      assert.equal(readFileSync(png).toString("base64"), PNG);

      // A program asks first; "Vazgeç" opens no dialog, "Yine de kaydet" does, and a cancelled dialog says nothing.
      await row(page, "kurulum.exe").getByRole("button", { name: "Farklı kaydet" }).click();
      const ask = page.getByRole("alertdialog", { name: "Bu dosya tehlikeli olabilir" });
      assert.equal(await ask.locator(".dialog-text").innerText(), '"kurulum.exe" çalıştırılabilir bir dosya. Gönderenden emin değilseniz kaydetmeyin ve açmayın.');
      await ask.getByRole("button", { name: "Vazgeç" }).click();
      await ask.waitFor({ state: "detached" });
      await row(page, "kurulum.exe").getByRole("button", { name: "Farklı kaydet" }).click();
      await ask.getByRole("button", { name: "Yine de kaydet" }).click();
      assert.equal(await host.answerSave({ cancel: true }), "kurulum.exe", "the first dialog is the one after 'Yine de kaydet'");
      await row(page, "kurulum.exe").getByRole("button", { name: "Farklı kaydet" }).and(page.locator(":enabled")).waitFor();
      assert.equal(await page.locator(".toast").count(), 0, "a cancelled save shows nothing");

      await box(page).getByRole("button", { name: "Tümünü indir (.zip)" }).click();
      const zip = join(dir, "ekler.zip");
      assert.equal(await host.answerSave({ path: zip }), `${subject}.zip`);
      await toast(page, "Kaydedildi: ekler.zip").waitFor({ timeout: 30000 });
      assert.equal(readFileSync(zip).subarray(0, 2).toString(), "PK");

      await page.locator("[data-pane=message] .pane-toolbar").getByRole("button", { name: "Diğer", exact: true }).click();
      await page.getByRole("menuitem", { name: "İndir (.eml)" }).click();
      const file = join(dir, "posta.eml");
      assert.equal(await host.answerSave({ path: file }), `${subject}.eml`);
      await toast(page, "Kaydedildi: posta.eml").waitFor({ timeout: 30000 });
      assert.match(readFileSync(file, "utf8"), new RegExp(`^Subject: ${subject}\r?$`, "m"));
    } finally {
      await context.close();
    }
  });

  test("the demo invitation is a card; Evet sends the answer to the organiser", async (t) => {
    const { page, context } = await openMail();
    try {
      const [demo] = await findBySubject(api, deniz, "Davet: Çeyrek değerlendirme toplantısı");
      assert.ok(demo, "the demo has the invitation");
      const detail = (await api("GET", acc(deniz, `/message?folder=${encodeURIComponent(demo.folder ?? "INBOX")}&uid=${demo.uid}`))).body;
      assert.ok(detail?.invite, "the service reads the invitation");
      await openMessage(page, "Davet: Çeyrek değerlendirme toplantısı");
      const card = page.getByRole("region", { name: "Davet" });
      await card.waitFor();
      assert.equal(await card.locator(".invite-summary").innerText(), "Çeyrek değerlendirme toplantısı");
      assert.match(await card.locator(".invite-when").innerText(), / · \d{2}:\d{2}–\d{2}:\d{2} · Toplantı Odası 3$/);
      assert.equal(await card.locator(".invite-organizer").innerText(), "Düzenleyen: Mehmet Demir");
      assert.equal(await card.locator(".invite-question").innerText(), "Katılacak mısınız?");
      await card.getByRole("button", { name: "Evet" }).click();
      await toast(page, "Yanıtınız mehmet.demir@atlasyazilim.example adresine gönderildi").waitFor({ timeout: 30000 });
      await card.locator(".invite-question", { hasText: "Katılıyorum dediniz" }).waitFor();
      assert.equal(await card.getByRole("button", { name: "Evet" }).getAttribute("aria-pressed"), "true");
      // The accepted event went into the service calendar.
      await toast(page, "Etkinlik takviminize eklendi").waitFor();
      await card.getByRole("button", { name: "Takvimde göster" }).waitFor();
      const held = (await api("GET", acc(deniz, `/calendar/by-uid?uid=${encodeURIComponent(detail.invite.uid)}`))).body;
      assert.ok(held?.event, "the calendar holds the event");
    } finally {
      await context.close();
    }
  });

  test("Hayır leaves a calendar without the event alone; Takvime ekle adds it, and a later Hayır updates it there", async (t) => {
    const subject = `Kahvaltı ${Date.now()}`;
    const got = await deliver(invitation(subject, "Selin Aydın <selin.aydin@yesilvadi.example>"));
    const detail = (await api("GET", acc(deniz, `/message?folder=${encodeURIComponent(got.body.folder)}&uid=${got.body.uid}`))).body;
    assert.ok(detail?.invite, "the service reads the invitation");
    const held = async () => (await api("GET", acc(deniz, `/calendar/by-uid?uid=${encodeURIComponent(detail.invite.uid)}`))).body?.event ?? null;
    const { page, context } = await openMail();
    try {
      await openMessage(page, subject);
      const card = page.getByRole("region", { name: "Davet" });
      await card.getByRole("button", { name: "Hayır" }).click();
      await toast(page, "Yanıtınız selin.aydin@yesilvadi.example adresine gönderildi").waitFor({ timeout: 30000 });
      await card.locator(".invite-question", { hasText: "Katılmıyorum dediniz" }).waitFor();
      assert.equal(await held(), null, "a refusal did not add the event");

      await card.getByRole("button", { name: "Takvime ekle" }).click();
      await toast(page, "Takviminize eklendi").getByRole("button", { name: "Göster" }).waitFor();
      await card.getByRole("button", { name: "Takvimde göster" }).waitFor();
      assert.ok(await held(), "the event is in the calendar");

      await card.getByRole("button", { name: "Evet" }).click();
      await card.locator(".invite-question", { hasText: "Katılıyorum dediniz" }).waitFor();
      await card.getByRole("button", { name: "Hayır" }).click();
      await card.locator(".invite-question", { hasText: "Katılmıyorum dediniz" }).waitFor();
      await waitFor(async () => (await held())?.myStatus === "declined", 10000);
      assert.equal((await held())?.myStatus, "declined", "the refusal reached the event the calendar holds");
    } finally {
      await context.close();
    }
  });

  test("a cancelled invitation is struck through; the calendar's event is marked cancelled, then removed", async (t) => {
    const subject = `İptal ${Date.now()}`;
    const uid = `e2e-iptal-${Date.now()}@orvane.test`;
    const first = await deliver(invitation(subject, "Selin Aydın <selin.aydin@yesilvadi.example>", { uid }));
    const added = await api("POST", acc(deniz, "/calendar/from-invite"), { folder: first.body.folder, uid: first.body.uid });
    assert.equal(added.status, 204, JSON.stringify(added.body));
    const cancel = await deliver(invitation(`İptal edildi: ${subject}`, "Selin Aydın <selin.aydin@yesilvadi.example>", { uid, method: "CANCEL" }));
    assert.equal(cancel.status, 200);
    const held = async () => (await api("GET", acc(deniz, `/calendar/by-uid?uid=${encodeURIComponent(uid)}`))).body?.event ?? null;
    const { page, context } = await openMail();
    try {
      await openMessage(page, `İptal edildi: ${subject}`);
      const card = page.getByRole("region", { name: "Davet" });
      await card.locator(".invite-summary s").waitFor();
      await card.getByText("Bu etkinlik iptal edildi").waitFor();
      assert.equal(await card.getByRole("button", { name: "Evet" }).count(), 0, "no answering a cancelled event");
      await card.getByRole("button", { name: "Takvimde iptal olarak işaretle" }).click();
      await toast(page, "Takviminizde iptal edildi olarak işaretlendi").waitFor();
      await card.getByRole("button", { name: "Takvimde iptal olarak işaretle" }).waitFor({ state: "detached" });
      assert.equal((await held())?.status, "cancelled");
      await card.getByRole("button", { name: "Takvimden kaldır" }).click();
      await toast(page, "Etkinlik takviminizden kaldırıldı").waitFor();
      await card.getByRole("button", { name: "Takvimden kaldır" }).waitFor({ state: "detached" });
      assert.equal(await held(), null);
    } finally {
      await context.close();
    }
  });

  test("an invitation from Ekin answered Evet puts a REPLY in Ekin's inbox", async (t) => {
    const subject = `Toplantı ${Date.now()}`;
    const got = await deliver(invitation(subject, `Ekin <${EKIN.email}>`));
    const detail = (await api("GET", acc(deniz, `/message?folder=${encodeURIComponent(got.body.folder)}&uid=${got.body.uid}`))).body;
    assert.ok(detail?.invite, "the service reads the invitation");
    const { page, context } = await openMail();
    try {
      await openMessage(page, subject);
      const card = page.getByRole("region", { name: "Davet" });
      await card.getByRole("button", { name: "Evet" }).click();
      await toast(page, `Yanıtınız ${EKIN.email} adresine gönderildi`).waitFor({ timeout: 30000 });
      const reply = await waitFor(async () => (await findBySubject(api, ekin, `Katılıyor: ${subject}`))[0], 20000);
      assert.ok(reply, "the answer reached the organiser");
      const back = (await api("GET", acc(ekin, `/message?folder=INBOX&uid=${reply.uid}`))).body;
      assert.equal(back.invite?.method, "REPLY");
      assert.equal(back.invite?.replier?.email, DENIZ.email);
      // Ekin reads the answer as a banner, not as a card to answer.
      const theirs = await mailPage(rig.browser, host, { activeAccount: ekin });
      try {
        await (await openMessage(theirs.page, `Katılıyor: ${subject}`)).waitFor();
        await theirs.page.locator(".invite-answer", { hasText: "davete yanıt verdi: Katılıyor" }).waitFor();
        assert.equal(await theirs.page.getByRole("region", { name: "Davet" }).count(), 0);
      } finally {
        await theirs.context.close();
      }
    } finally {
      await context.close();
    }
  });

  test("a vCard attachment is a contact card that adds to the address book", async (t) => {
    const subject = `Kartvizit ${Date.now()}`;
    const vcf = `BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Deniz Test Kişisi\r\nN:Kişisi;Deniz Test;;;\r\nEMAIL:kart-${Date.now()}@ornek.test\r\nTEL:+90 532 000 00 00\r\nEND:VCARD\r\n`;
    const got = await deliver(withAttachments({ subject, parts: [{ type: "text/vcard", name: "kisi.vcf", base64: b64(vcf) }] }));
    const detail = (await api("GET", acc(deniz, `/message?folder=${encodeURIComponent(got.body.folder)}&uid=${got.body.uid}`))).body;
    const index = detail.attachments[0].index;
    const { page, context } = await openMail();
    try {
      await openMessage(page, subject);
      const card = page.getByRole("region", { name: "Kişi kartları" }).locator(".vcard", { hasText: "Deniz Test Kişisi" });
      await card.waitFor();
      await card.getByRole("button", { name: "Kişilere ekle" }).click();
      await toast(page, "Kişilere eklendi").waitFor();
      await card.locator(".pill", { hasText: "Kişilerinizde" }).waitFor();
    } finally {
      await context.close();
    }
  });
});
