// The address book end to end in chromium through the real host and orvane-server: a contact
// made, refused with a bad address, edited and deleted within the editor's limits; a group
// filled from a multi-selection and written to; a vCard file (3.0 and 4.0) and a Turkish CSV
// imported after their dry runs with the duplicates found; an export saved through the host's
// dialog and read back as the same people.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { notBuilt, tempDir } from "./lib/harness.mjs";
import { DENIZ, startMailRig, mailPage, waitFor, findBySubject } from "./lib/mail.mjs";

describe("contacts", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz, ekin;
  const ab = (path) => `/v1/accounts/${deniz}/addressbook${path}`;

  before(async () => {
    rig = await startMailRig();
    ({ host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  async function openContacts() {
    const opened = await mailPage(rig.browser, host, { activeAccount: deniz });
    await opened.page.getByRole("navigation", { name: "Uygulama bölümleri" }).getByRole("button", { name: "Kişiler" }).click();
    await opened.page.locator("[data-screen=contacts] .contact-row").first().waitFor();
    return opened;
  }
  const row = (page, text) => page.locator(".contact-row", { hasText: text });
  const toastText = (page, text) => page.locator(".toast", { hasText: text }).waitFor();

  test("a contact is made, refused with a bad address, edited with every limit held and deleted", async () => {
    const { page, context } = await openContacts();
    try {
      await page.getByRole("button", { name: "Yeni kişi" }).click();
      const form = page.getByRole("form", { name: "Yeni kişi" });
      await form.getByLabel("Ad", { exact: true }).fill("Ş".repeat(130));
      assert.equal((await form.getByLabel("Ad", { exact: true }).inputValue()).length, 120, "a name holds at most 120 characters");
      await form.getByLabel("Ad", { exact: true }).fill("Güneş");
      await form.getByLabel("Soyad", { exact: true }).fill("Işıklı");
      await form.getByLabel("Kurum", { exact: true }).fill("Kuzey Lojistik");
      assert.equal(await form.getByLabel("Not", { exact: true }).getAttribute("maxlength"), "4000");
      await form.getByLabel("E-posta", { exact: true }).and(page.locator("input")).fill("gunes@kuzey");
      await form.getByLabel("Telefon", { exact: true }).and(page.locator("input")).fill("+90 555 010 20 30");
      await form.getByLabel("Doğum günü", { exact: true }).and(page.locator("input[type=date]")).fill("1990-04-12");
      await form.getByLabel("Yılsız").check();
      await form.getByRole("button", { name: "Kaydet" }).click();
      assert.equal(await form.getByRole("alert").innerText(), "Geçersiz e-posta adresi: gunes@kuzey");

      await form.getByLabel("E-posta", { exact: true }).and(page.locator("input")).fill("gunes@kuzey.example");
      await form.getByRole("button", { name: "Kaydet" }).click();
      await toastText(page, "Kişi eklendi");
      const view = page.locator(".contact-view");
      await view.getByRole("heading", { name: "Güneş Işıklı" }).waitFor();
      // "Yılsız" keeps the month and day and shows no year.
      await view.locator(".contact-field", { hasText: "Doğum günü" }).getByText("12 Nisan", { exact: true }).waitFor();
      const saved = (await api("GET", ab("/contacts?q=gunes"))).body.items[0];
      assert.equal(saved.birthday, "--04-12");
      assert.deepEqual(saved.phones, [{ label: "", value: "+90 555 010 20 30" }]);

      await view.getByRole("button", { name: "Düzenle" }).click();
      const edit = page.getByRole("form", { name: "Kişiyi düzenle" });
      await edit.getByLabel("Unvan", { exact: true }).fill("Lojistik Uzmanı");
      await edit.getByRole("button", { name: "Kaydet" }).click();
      await toastText(page, "Kişi kaydedildi");
      await view.getByText("Lojistik Uzmanı · Kuzey Lojistik").waitFor();

      await view.getByRole("button", { name: "Sil" }).click();
      const ask = page.getByRole("alertdialog", { name: "“Güneş Işıklı” silinsin mi?" });
      await ask.getByRole("button", { name: "Sil" }).click();
      await toastText(page, "Kişi silindi");
      await row(page, "Güneş Işıklı").waitFor({ state: "detached" });
      assert.equal((await api("GET", ab("/contacts?q=gunes"))).body.total, 0);
    } finally {
      await context.close();
    }
  });

  test("a group made in the dialog is filled from a selection, filters the list and is written to", async () => {
    const { page, context } = await openContacts();
    try {
      await page.getByRole("button", { name: "Gruplar" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Gruplar" });
      await dialog.getByLabel("Yeni grup adı").fill("Kuzey Ekibi");
      await dialog.getByRole("button", { name: "Oluştur" }).click();
      await toastText(page, "Grup oluşturuldu");
      await dialog.getByRole("button", { name: "Vazgeç" }).click();

      for (const name of ["Ayşe Yılmaz", "Zeynep Arslan"]) await row(page, name).getByRole("checkbox").click();
      const bar = page.locator(".selection-bar");
      await bar.getByText("2 seçili").waitFor();
      await bar.getByRole("button", { name: "Gruba ekle / çıkar" }).click();
      await page.getByRole("menuitem", { name: "Kuzey Ekibi" }).click();
      await toastText(page, "2 kişi “Kuzey Ekibi” grubuna eklendi");
      await bar.getByRole("button", { name: "Seçimi kaldır" }).click();

      await page.getByRole("tab", { name: /^Kuzey Ekibi/ }).click();
      await waitFor(async () => (await page.locator(".contact-row").count()) === 2);
      assert.deepEqual(await page.locator(".contact-row .contact-name").allInnerTexts(), ["Ayşe Yılmaz", "Zeynep Arslan"]);

      for (const name of ["Ayşe Yılmaz", "Zeynep Arslan"]) await row(page, name).getByRole("checkbox").click();
      await bar.getByRole("button", { name: "E-posta yaz" }).click();
      const panel = page.locator(".compose-panel").last();
      await panel.waitFor();
      const to = await panel.locator(".compose-row.recipients").first().innerText();
      assert.match(to, /ayse\.yilmaz@kuzeylojistik\.example/);
      assert.match(to, /zeynep\.arslan@kuzeylojistik\.example/);
    } finally {
      await context.close();
    }
  });

  test("vCard and CSV files are imported after a dry run that counts the duplicates; an export reads back", async () => {
    const { page, context } = await openContacts();
    try {
      const vcf = [
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Çelik;Özge;;;\r\nFN:Özge Çelik\r\nEMAIL;TYPE=INTERNET,WORK:ozge@celik.example\r\nTEL;TYPE=CELL:+90 532 000 00 01\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Barış Ünal\r\nEMAIL;TYPE=home:baris@unal.example\r\nNOTE:Uzun bir not satır\r\n ı katlanmış\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ayşe Yılmaz\r\nEMAIL:AYSE.YILMAZ@kuzeylojistik.example\r\nEND:VCARD\r\n",
      ].join("");
      await page.getByRole("button", { name: "İçe aktar" }).click();
      const dialog = page.getByRole("dialog", { name: "Kişileri içe aktar" });
      await dialog.getByLabel("Dosya seç").setInputFiles({ name: "kisiler.vcf", mimeType: "text/vcard", buffer: Buffer.from(vcf) });
      const report = dialog.locator(".import-report");
      await report.getByText("3 kişi bulundu (vCard)").waitFor();
      await report.getByText("2 yeni · 1 zaten kayıtlı").waitFor();
      assert.equal((await api("GET", ab("/contacts?q=ozge"))).body.total, 0, "the dry run added nobody");
      await dialog.getByRole("button", { name: "2 kişiyi ekle" }).click();
      await toastText(page, "2 kişi eklendi, 1 kişi zaten kayıtlıydı");
      await row(page, "Özge Çelik").waitFor();
      const baris = (await api("GET", ab("/contacts?q=baris"))).body.items[0];
      assert.equal(baris.notes, "Uzun bir not satırı katlanmış", "a folded line is joined");
      assert.equal(baris.source, "import");

      // A CSV of only known people (Turkish letters, semicolons) offers nothing to add.
      await page.getByRole("button", { name: "İçe aktar" }).click();
      const csv = "Ad;Soyad;E-posta\nÖzge;Çelik;ozge@celik.example\nŞule;Ağaoğlu;\n";
      await dialog.getByLabel("Dosya seç").setInputFiles({ name: "liste.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
      await report.getByText("2 kişi bulundu (CSV)").waitFor();
      await report.getByText("1 yeni · 1 zaten kayıtlı").waitFor();
      await dialog.getByRole("button", { name: "1 kişiyi ekle" }).click();
      await toastText(page, "1 kişi eklendi, 1 kişi zaten kayıtlıydı");
      await page.getByRole("button", { name: "İçe aktar" }).click();
      await dialog.getByLabel("Dosya seç").setInputFiles({ name: "liste.csv", mimeType: "text/csv", buffer: Buffer.from(csv) });
      await report.getByText("0 yeni · 2 zaten kayıtlı").waitFor();
      assert.equal(await dialog.getByRole("button", { name: "0 kişiyi ekle" }).isDisabled(), true);
      await dialog.getByRole("button", { name: "Vazgeç" }).click();

      // The whole book as a Google CSV, saved through the host and read back: nobody new.
      const total = (await api("GET", ab("/contacts"))).body.count;
      await page.getByRole("button", { name: "Dışa aktar" }).click();
      const exp = page.getByRole("dialog", { name: "Kişileri dışa aktar" });
      await exp.getByLabel("CSV — Google Kişiler").check();
      await exp.getByRole("button", { name: "İndir" }).click();
      const target = join(tempDir("orvane-contacts-"), "kisiler.csv");
      assert.equal(await host.answerSave({ path: target }), "kisiler-google.csv");
      await toastText(page, `${total} kişi dışa aktarıldı`);
      const content = readFileSync(target, "utf8");
      assert.match(content, /Şule/);
      const back = await api("POST", ab("/import"), { data: Buffer.from(content).toString("base64"), dryRun: true });
      assert.equal(back.status, 200);
      assert.equal(back.body.found, total);
      assert.equal(back.body.added, 0);
    } finally {
      await context.close();
    }
  });

  test("a sender who is a contact shows a card in the reading pane that opens the contact", async () => {
    const subject = `Kart ${Date.now()}`;
    const sent = await api("POST", `/v1/accounts/${ekin}/send`, { to: [DENIZ.email], subject, text: "Merhaba", html: "<p>Merhaba</p>" });
    assert.equal(sent.status, 200, JSON.stringify(sent.body));
    assert.ok(await waitFor(async () => (await findBySubject(api, deniz, subject))[0]));
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: deniz });
    try {
      await page.locator(".list-scroll .row", { hasText: subject }).first().click();
      const pane = page.locator("[data-pane=message]", { hasText: subject });
      await pane.waitFor();
      await pane.getByRole("button", { name: "Kişilerde göster" }).waitFor();
      await pane.locator(".sender-name").hover();
      const card = page.getByRole("dialog", { name: "Ekin Aksoy" });
      await card.getByText("ekin@orvane.test").waitFor();
      await card.getByRole("button", { name: "Kişilerde göster" }).click();
      await page.locator(".contact-view").getByRole("heading", { name: "Ekin Aksoy" }).waitFor();
      await page.locator(".contact-row.selected", { hasText: "Ekin Aksoy" }).waitFor();
    } finally {
      await context.close();
    }
  });
});
