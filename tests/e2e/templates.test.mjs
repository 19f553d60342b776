// Templates and the one-time moves of local data end to end in chromium
// through the real host and orvane-server: the compose template menu fills
// the variables from the message, a message is saved as a template, the
// templates section creates one and stops at the maximum, and the local
// signature and templates of an older version move to the service once.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, waitFor, startMailRig, mailPage, newMessage, eml, findBySubject } from "./lib/mail.mjs";

describe("templates", { skip: notBuilt || false }, () => {
  let rig, server, api, deniz, ekin;

  before(async () => {
    rig = await startMailRig();
    ({ server, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = (acc = deniz, extra = {}) => mailPage(rig.browser, rig.host, { activeAccount: acc, undoSeconds: 0, ...extra });
  const templates = async (acc = deniz) => (await api("GET", `/v1/accounts/${acc}/templates`)).body;
  const pick = async (page, panel, name) => {
    await panel.getByRole("button", { name: "Şablon ekle" }).click();
    await page.getByRole("menuitem", { name: new RegExp(name) }).click();
  };

  test("a template inserted into a reply gets the sender's first name, my name and the bare subject", async () => {
    const made = await api("POST", `/v1/accounts/${deniz}/templates`, {
      name: "Konu hatırlatma",
      subject: "",
      html: "<p>Merhaba {ad},</p><p>{konu} hakkında dönüyorum. {bilinmeyen} — {adim}</p>",
      text: "",
    });
    assert.equal(made.status, 201);
    const subject = `Fiyat talebi ${Date.now()}`;
    await server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, eml({ subject, from: "Ayşe Kaya <ayse@ornek.test>" }));
    const { page, context } = await openMail();
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    await page.getByRole("button", { name: "Yanıtla", exact: true }).or(page.locator('button[title^="Yanıtla ("]')).first().click();
    const panel = page.locator(".compose-panel").last();
    await pick(page, panel, "Konu hatırlatma");
    const body = await panel.getByLabel("Posta metni").innerText();
    assert.match(body, /Merhaba Ayşe,/);
    assert.match(body, new RegExp(`${subject} hakkında dönüyorum\\. \\{bilinmeyen\\} — Deniz Ersoy`), "the reply prefix is gone and an unknown key stays");
    assert.equal(await panel.getByLabel("Konu", { exact: true }).inputValue(), `Re: ${subject}`, "a subject already there stays");
    await context.close();
  });

  test("a new message takes the template's subject; a noreply address fills no name", async () => {
    const { page, context } = await openMail();
    const panel = await newMessage(page, { to: "noreply@firma.example", subject: "", body: "" });
    await pick(page, panel, "Teklif gönderimi");
    assert.match(await panel.getByLabel("Posta metni").innerText(), /^Merhaba ,/m);
    assert.match(await panel.getByLabel("Konu", { exact: true }).inputValue(), /^Teklifimiz:/);
    await context.close();
  });

  test("the message being written is saved as a template", async () => {
    const { page, context } = await openMail();
    const subject = `Re: Haftalık rapor ${Date.now()}`;
    const panel = await newMessage(page, { to: "ekin@orvane.test", subject, body: "Raporu cuma gönderirim." });
    await panel.getByRole("button", { name: "Şablon ekle" }).click();
    await page.getByRole("menuitem", { name: "Bu postayı şablon olarak kaydet" }).click();
    const dialog = page.getByRole("dialog", { name: "Bu postayı şablon olarak kaydet" });
    const name = dialog.getByLabel("Şablon adı");
    assert.equal(await name.inputValue(), subject.replace(/^Re: /, ""), "the name starts as the subject without its prefix");
    await dialog.getByRole("button", { name: "Kaydet" }).click();
    await page.getByText(`"${subject.replace(/^Re: /, "")}" şablonu kaydedildi`).waitFor();
    const saved = (await templates()).templates.find((x) => x.subject === subject);
    assert.ok(saved, "the template is on the service with the subject");
    assert.match(saved.html, /Raporu cuma gönderirim\./);
    assert.match(saved.text, /Raporu cuma gönderirim\./);
    await context.close();
  });

  test("the templates section creates a template and stops at the maximum", async () => {
    const { page, context } = await openMail();
    await page.getByRole("button", { name: "Ayarlar" }).first().click();
    await page.getByRole("button", { name: "Şablonlar", exact: true }).click();
    await page.getByRole("button", { name: "Oluştur" }).click();
    const dialog = page.getByRole("dialog", { name: "Yeni şablon" });
    await dialog.getByLabel("Şablon adı").fill("Teşekkür");
    await dialog.getByLabel("Şablon metni").click();
    await page.keyboard.type("Teşekkürler ");
    await dialog.getByRole("button", { name: "Değişken" }).click();
    await page.getByRole("menuitem", { name: /Alıcının adı soyadı/ }).click();
    await dialog.getByRole("button", { name: "Kaydet" }).click();
    await page.getByText("Şablon kaydedildi").waitFor();
    const list = (await templates()).templates;
    const t = list.find((x) => x.name === "Teşekkür");
    assert.ok(t);
    assert.match(t.text, /Teşekkürler \{tam_ad\}/);
    await page.locator(`[data-template="${t.id}"]`).waitFor();

    // At the maximum, creating and duplicating are off.
    await server.admin("PUT", "/webmail-config", { genel: { sablon_en_fazla: list.length } });
    await page.reload();
    await page.locator("[data-screen=mail], .settings-view").first().waitFor();
    const settings = page.getByRole("button", { name: "Şablonlar", exact: true });
    if (!(await settings.isVisible().catch(() => false))) await page.getByRole("button", { name: "Ayarlar" }).first().click();
    await page.getByRole("button", { name: "Şablonlar", exact: true }).click();
    await page.locator("[data-template]").first().waitFor();
    assert.equal(await page.getByRole("button", { name: "Oluştur" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Çoğalt" }).first().isDisabled(), true);
    await server.admin("PUT", "/webmail-config", {});
    await context.close();
  });

  test("a local signature and local templates move to the service once", async () => {
    const local = {
      signatures: {
        [ekin]: {
          enabled: true,
          onReply: true,
          template: "corporate",
          name: "Ekin Aksoy",
          title: "Muhasebe Uzmanı",
          company: "Aksoy Muhasebe",
          phone: "0212 555 11 22",
          website: "aksoy.example",
          email: "ekin@orvane.test",
          accent: "yesil",
          social: {},
        },
      },
      templates: [
        { id: "t1", name: "Teklif gönderimi", body: "Merhaba,\n\nTalebiniz doğrultusunda hazırladığımız teklif ektedir. Sorularınız için her zaman ulaşabilirsiniz.\n\nİyi çalışmalar," },
        { id: "x1", name: "Fatura hatırlatma", body: "Merhaba,\nFaturanızın son ödeme günü yaklaşıyor." },
      ],
    };
    const before = (await api("GET", `/v1/accounts/${ekin}/identities`)).body;
    assert.equal(before.prefs.localSigMigrated, false);
    const { page, context } = await openMail(ekin, local);
    const moved = await waitFor(async () => {
      const a = (await api("GET", `/v1/accounts/${ekin}/identities`)).body;
      const t = await templates(ekin);
      return a.prefs.localSigMigrated && t.localMigrated ? { a, t } : null;
    });
    assert.ok(moved, "both moves ran");
    assert.equal(moved.a.identities.length, 1, "the default identity without a signature took the local one");
    const sig = moved.a.identities[0].signature;
    assert.equal(sig.mode, "builder");
    assert.equal(sig.builder.name, "Ekin Aksoy");
    assert.equal(sig.builder.v, undefined, "kept as the older builder signature");
    assert.equal(moved.a.prefs.sigOnReply, true);
    assert.deepEqual(
      moved.t.templates.map((x) => x.name),
      ["Fatura hatırlatma"],
      "an unchanged built-in template stays behind",
    );
    // A second run of the page moves nothing again.
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor();
    await page.waitForTimeout(1500);
    assert.equal((await api("GET", `/v1/accounts/${ekin}/identities`)).body.identities.length, 1);
    assert.equal((await templates(ekin)).templates.length, 1);

    // The moved signature goes into Ekin's next message.
    const subject = `Taşınan imza ${Date.now()}`;
    const panel = await newMessage(page, { to: "deniz@orvane.test", subject, body: "Merhaba Deniz" });
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await findBySubject(api, deniz, subject))[0]);
    assert.ok(got);
    const raw = (await api("GET", `/v1/accounts/${deniz}/raw?folder=inbox&uid=${got.uid}&json=1`)).body.source;
    assert.match(raw, /Muhasebe Uzman/);
    assert.match(raw, /#059669/, "the green accent of the older signature");
    await context.close();
  });
});
