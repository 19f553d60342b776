// Identities and signatures end to end in chromium through the real host and
// orvane-server: a message written as another identity carries that
// identity's headers and signature in its raw source, an identity's Bcc list
// goes out without a Bcc header, and the settings screen lists and edits the
// identities.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { EKIN, waitFor, startMailRig, mailPage, newMessage, findBySubject } from "./lib/mail.mjs";

describe("identities and signatures", { skip: notBuilt || false }, () => {
  let rig, server, api, deniz, ekin;

  before(async () => {
    rig = await startMailRig();
    ({ server, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = () => mailPage(rig.browser, rig.host, { activeAccount: deniz, undoSeconds: 0 });
  const identities = async () => (await api("GET", `/v1/accounts/${deniz}/identities`)).body;
  const rawOf = async (acc, uid) => (await api("GET", `/v1/accounts/${acc}/raw?folder=inbox&uid=${uid}&json=1`)).body.source;
  /** The decoded bodies of a raw message (quoted-printable and Base64 parts), enough to read what the signature put in. */
  const decoded = (raw) => {
    const qp = raw.replace(/=\r?\n/g, "").replace(/(=[0-9A-F]{2})+/g, (m) => Buffer.from(m.replace(/=/g, ""), "hex").toString("utf8"));
    const b64 = [...raw.matchAll(/Content-Transfer-Encoding: base64\r?\n(?:[^\r\n]+\r?\n)*\r?\n([A-Za-z0-9+/=\r\n]+)/g)].map((m) => Buffer.from(m[1].replace(/\s/g, ""), "base64").toString("utf8"));
    return [qp, ...b64].join("\n");
  };

  test("a message sent as the second identity carries its name, Reply-To, Organization and builder signature", async () => {
    const list = await identities();
    const work = list.identities.find((i) => i.organization === "Atlas Yazılım");
    assert.ok(work, "the demo has a second identity");
    assert.equal(work.isDefault, false);

    const { page, context } = await openMail();
    const subject = `Kimlik ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Proje planı hazır." });
    const chooser = panel.getByLabel("Gönderen kimlik");
    await chooser.selectOption(work.id);
    // The signature of the chosen identity is on for a new message.
    await panel.getByRole("button", { name: "İmzayı kaldır" }).waitFor();
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();

    const got = await waitFor(async () => (await findBySubject(api, ekin, subject))[0]);
    assert.ok(got, "the message reached Ekin");
    const raw = await rawOf(ekin, got.uid);
    const text = decoded(raw);
    assert.match(raw, /^From: Deniz Ersoy <deniz@orvane\.test>/m);
    assert.match(raw, /^Reply-To: projeler@orvane\.test/m);
    // "Atlas Yazılım", its Turkish word written as an encoded word.
    assert.match(raw, /^Organization: Atlas =\?UTF-8\?B\?WWF6xLFsxLFt\?=\r?$/m);
    // The plain-text part: the builder's text after the body.
    assert.match(text, /Proje planı hazır\.\r?\n\r?\n-- \r?\nDeniz Ersoy\r?\nProje Yöneticisi, Atlas Yazılım\r?\nTel \+90 212 555 01 23/);
    // The HTML part: the generated table with the social icon from the service's /sig path.
    assert.match(text, /\/sig\/square\/linkedin\.png/);
    assert.match(text, /href="tel:\+902125550123"/);
    await context.close();
  });

  test("an identity's Bcc list goes out without a Bcc header; the separator and a free-form signature", async () => {
    const made = await api("POST", `/v1/accounts/${deniz}/identities`, {
      name: "Deniz · Satış",
      organization: "Satış Ltd",
      replyTo: ["satis@orvane.test"],
      bcc: [EKIN.email],
      signature: { mode: "html", html: "<p><b>Satış ekibi</b></p><p>0212 555 00 00</p>" },
    });
    assert.equal(made.status, 201, JSON.stringify(made));
    assert.equal((await api("PUT", `/v1/accounts/${deniz}/mail-prefs`, { sigSeparator: true })).status, 200);

    const { page, context } = await openMail();
    const subject = `Gizli kopya ${Date.now()}`;
    const panel = await newMessage(page, { to: "biri@baska.example", subject, body: "Merhaba" });
    await panel.getByLabel("Gönderen kimlik").selectOption(made.body.id);
    await panel.getByRole("button", { name: "Gönder", exact: true }).click();

    const copy = await waitFor(async () => (await findBySubject(api, ekin, subject))[0]);
    assert.ok(copy, "the identity's Bcc address got a copy");
    const out = await waitFor(async () => (await server.admin("GET", "/outbound")).body.find((o) => o.subject === subject));
    assert.ok(out, "the message went out to the outside address");
    const source = String((await server.admin("GET", `/outbound/${out.id}/raw`)).body);
    assert.doesNotMatch(source, /^Bcc:/m);
    assert.match(source, /^Reply-To: satis@orvane\.test/m);
    const text = decoded(source);
    assert.match(text, /Merhaba\r?\n\r?\n-- \r?\nSatış ekibi\r?\n0212 555 00 00/);
    assert.match(text, /<div>-- <\/div><p><b>Satış ekibi<\/b><\/p>/);
    await api("PUT", `/v1/accounts/${deniz}/mail-prefs`, { sigSeparator: false });
    await context.close();
  });

  test("the settings screen lists the identities and makes another one the default", async () => {
    const { page, context } = await openMail();
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: ",", ctrlKey: true })));
    const nav = page.getByRole("button", { name: "Kimlikler ve imzalar" });
    if (!(await nav.isVisible().catch(() => false))) await page.getByRole("button", { name: "Ayarlar" }).first().click();
    await nav.click();
    const row = page.locator("[data-identity]", { hasText: "Atlas Yazılım" });
    await row.waitFor();
    assert.match(await row.innerText(), /Oluşturucu imzası/);
    assert.match(await row.innerText(), /Yanıt: projeler@orvane\.test/);
    await row.getByRole("button", { name: "Varsayılan yap" }).click();
    await row.getByText("Varsayılan", { exact: true }).waitFor();
    const def = (await identities()).identities.find((i) => i.isDefault);
    assert.equal(def.organization, "Atlas Yazılım");
    // The default identity's signature is previewed.
    await page.getByRole("region", { name: "Varsayılan imzanın görünümü" }).waitFor();

    // A logo uploaded in the builder is kept at the service's public address.
    await row.getByRole("button", { name: "Düzenle" }).click();
    await page.getByRole("tab", { name: "Logo" }).click();
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", "base64");
    await page.getByRole("tabpanel").locator("input[type=file]").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: png });
    await page.getByText("Logo yüklendi").waitFor();
    await page.getByRole("button", { name: "Kaydet", exact: true }).click();
    await page.getByText("Kimlik kaydedildi").waitFor();
    const saved = (await identities()).identities.find((i) => i.organization === "Atlas Yazılım");
    assert.match(saved.signature.builder.logoUrl, /^https:\/\/[^/]+\/sig-img\/[a-z0-9]{24}\.png$/);
    await context.close();
  });
  test("the first-run wizard's signature step saves a builder signature on the default identity", async () => {
    assert.equal((await api("PUT", `/v1/accounts/${ekin}/user-prefs`, { welcomeSeen: false })).status, 200);
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: ekin });
    const wizard = page.getByRole("dialog", { name: "Orvane'e hoş geldiniz" });
    await wizard.waitFor({ timeout: 20000 });
    await wizard.getByRole("button", { name: "Devam", exact: true }).click();
    await wizard.locator("[aria-current=step]", { hasText: "İmza" }).waitFor();
    await wizard.getByRole("tab", { name: "Ad ve unvan" }).click();
    await wizard.getByLabel("Unvan", { exact: true }).fill("Mali Müşavir");
    await wizard.getByRole("button", { name: "İmzayı kaydet ve devam" }).click();
    await wizard.locator("[aria-current=step]", { hasText: "Tarih ve saat" }).waitFor();
    const a = (await api("GET", `/v1/accounts/${ekin}/identities`)).body;
    const def = a.identities.find((i) => i.isDefault);
    assert.equal(def.signature.mode, "builder");
    assert.equal(def.signature.builder.v, 2);
    assert.equal(def.signature.builder.title, "Mali Müşavir");
    assert.equal(def.signature.builder.name, "Ekin Aksoy", "prefilled from the account");
    assert.equal(def.signature.builder.template, "t3");
    await wizard.getByRole("button", { name: "Kapat ve bir daha gösterme" }).click();
    await context.close();
  });
  test("a shared company signature: the user fills the personal fields and the message carries them", async () => {
    const template = {
      v: 2,
      layout: "text-only",
      name: "{ad_soyad}",
      title: "{unvan} · {departman}",
      company: "orvane.test",
      details: [
        { kind: "phone", label: "Tel", value: "{telefon}" },
        { kind: "email", label: "E-posta", value: "{eposta}" },
      ],
    };
    const put = await api("PUT", `/v1/accounts/${deniz}/domain-signature`, { mode: "enforce", template });
    assert.equal(put.status, 204, JSON.stringify(put));
    try {
      const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: ekin, undoSeconds: 0 });
      await page.getByRole("button", { name: "Ayarlar" }).first().click();
      await page.getByRole("button", { name: "Kimlikler ve imzalar" }).click();
      const card = page.getByRole("region", { name: "Şirket imzası" });
      await card.waitFor();
      assert.equal(await card.getByLabel("E-posta adresi").count(), 0, "the address is filled by the service");
      await card.getByLabel("Unvan / görev").fill("Mali Müşavir");
      await card.getByLabel("Telefon").fill("0212 555 44 33");
      await card.getByRole("button", { name: "Kaydet" }).click();
      await page.getByText("Bilgileriniz kaydedildi; imzanız güncellendi").waitFor();
      await page.locator("[data-identity]", { hasText: "Şirket imzası" }).first().waitFor();

      const subject = `Ortak imza ${Date.now()}`;
      const panel = await newMessage(page, { to: "deniz@orvane.test", subject, body: "Merhaba" });
      await panel.getByRole("button", { name: "İmzayı kaldır" }).waitFor();
      await panel.getByRole("button", { name: "Gönder", exact: true }).click();
      const got = await waitFor(async () => (await findBySubject(api, deniz, subject))[0]);
      assert.ok(got);
      const text = decoded(await rawOf(deniz, got.uid));
      // The empty department and its separator are gone; the name is the account's.
      assert.match(text, /Merhaba\r?\n\r?\n-- \r?\nEkin Aksoy\r?\nMali Müşavir\r?\norvane\.test\r?\nTel 0212 555 44 33\r?\nE-posta ekin@orvane\.test/);
      await context.close();
    } finally {
      await api("PUT", `/v1/accounts/${deniz}/domain-signature`, { mode: "off" });
    }
  });
});
