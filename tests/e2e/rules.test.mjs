// Server rules, the quarantine and the folder tools, end to end in chromium
// through the real web shell and orvane-server: a rule made in the settings
// moves new mail and stops when disabled, the order decides which rule with
// "stop" wins, a quick rule's apply-now moves exactly what it counted, an
// executable attachment is held and its release reaches the inbox, and a
// clean-up run leaves mail that arrived after its count alone.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { auditPage } from "./lib/axe.mjs";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, eml, findBySubject, listMessages, mailPage, openMessageWindowPage, startMailRig, waitFor } from "./lib/mail.mjs";

const b64 = (s) => Buffer.from(s, "utf8").toString("base64");

function withProgram({ subject, from = "Kargo <kargo@teslimat.example>", name = "fatura.exe" }) {
  return (
    `From: ${from}\r\nTo: ${DENIZ.email}\r\nSubject: ${subject}\r\nDate: ${new Date().toUTCString()}\r\n` +
    `Message-ID: <${Math.random().toString(36).slice(2)}@teslimat.example>\r\nMIME-Version: 1.0\r\n` +
    `Content-Type: multipart/mixed; boundary="b1"\r\n\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEkteki faturayı açın.\r\n` +
    `--b1\r\nContent-Type: application/octet-stream; name="${name}"\r\nContent-Disposition: attachment; filename="${name}"\r\n` +
    `Content-Transfer-Encoding: base64\r\n\r\n${b64("MZ")}\r\n--b1--\r\n`
  );
}

describe("rules, quarantine and folder tools", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz;
  const acc = (p) => `/v1/accounts/${deniz}${p}`;
  const deliver = (raw) => rig.server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, raw);
  const openMail = () => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });
  const rulesSection = async (page) => {
    await page.getByRole("button", { name: "Ayarlar" }).first().click();
    await page.locator(".settings-nav").getByRole("button", { name: "Kurallar" }).click();
    await page.locator(".rules-section").waitFor();
  };
  const ruleRow = (page, name) => page.locator(`.rule-item[data-rule="${name}"]`);
  const pick = async (page, dialog, label, folder) => {
    await dialog.getByRole("button", { name: label }).click();
    await page.getByRole("textbox", { name: "Klasör ara…" }).fill(folder);
    await page.getByRole("textbox", { name: "Klasör ara…" }).press("Enter");
  };
  const newRule = async (page, { name, subject, folder, stop = false }) => {
    await page.getByRole("button", { name: "Yeni kural" }).click();
    const d = page.getByRole("dialog", { name: "Yeni kural" });
    await d.getByLabel("Kural adı").fill(name);
    await d.getByRole("combobox", { name: "Alan" }).selectOption("subject");
    await d.getByRole("textbox", { name: "Değer" }).fill(subject);
    await pick(page, d, "Hedef klasör", folder);
    if (stop) await d.getByLabel("Bu kural uyunca sonraki kuralları çalıştırma").check();
    await d.getByRole("button", { name: "Kaydet" }).click();
    await d.waitFor({ state: "detached" });
    await ruleRow(page, name).waitFor();
  };

  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    ({ host, api } = rig);
    [deniz] = rig.ids;
    for (const name of ["Projeler", "Kampanya"]) await api("POST", acc("/folders"), { name });
  });
  after(() => rig?.stop());

  test("a rule made in the settings moves matching new mail; disabled, it does not", async () => {
    const { page, context } = await openMail();
    try {
      await rulesSection(page);
      // The demo's own rules are listed with their summary lines.
      assert.match(await ruleRow(page, "Faturalar").locator(".rule-summary").innerText(), /^Eğer Konu içerir "fatura" → Faturalar klasörüne taşı, sonraki kuralları çalıştırma$/);
      assert.deepEqual(await auditPage(page, { scope: ".settings-body" }), []);
      await newRule(page, { name: "Proje", subject: "proje raporu", folder: "Projeler" });
      assert.equal((await deliver(eml({ subject: "Haftalık proje raporu 1" }))).status, 200);
      assert.equal((await findBySubject(api, deniz, "Haftalık proje raporu 1", "Projeler")).length, 1);
      assert.equal((await findBySubject(api, deniz, "Haftalık proje raporu 1")).length, 0);

      await page.getByRole("switch", { name: "Proje açık" }).click();
      await page.locator(".toast", { hasText: "Kural kapatıldı" }).waitFor();
      await ruleRow(page, "Proje").locator(".pill", { hasText: "kapalı" }).waitFor();
      await deliver(eml({ subject: "Haftalık proje raporu 2" }));
      assert.equal((await findBySubject(api, deniz, "Haftalık proje raporu 2")).length, 1, "a disabled rule leaves mail in the inbox");

      // A pattern the engine cannot compile is caught in the editor before it is sent.
      await page.getByRole("button", { name: "Yeni kural" }).click();
      const d = page.getByRole("dialog", { name: "Yeni kural" });
      await d.getByLabel("Kural adı").fill("Bozuk");
      await d.getByRole("combobox", { name: "Karşılaştırma" }).selectOption("not_regex");
      await d.getByRole("textbox", { name: "Değer" }).fill("(fatura");
      await d.getByText("Düzenli ifade geçersiz").waitFor();
      assert.deepEqual(await auditPage(page, { scope: ".rule-editor" }), []);
      assert.equal(await d.getByRole("button", { name: "Kaydet" }).isDisabled(), true);
      await d.getByRole("button", { name: "Vazgeç" }).click();
    } finally {
      await context.close();
    }
  });

  test("moving a rule up changes which rule wins when both stop", async () => {
    const { page, context } = await openMail();
    try {
      await rulesSection(page);
      await newRule(page, { name: "Kampanya A", subject: "bahar kampanyası", folder: "Projeler", stop: true });
      await newRule(page, { name: "Kampanya B", subject: "bahar kampanyası", folder: "Kampanya", stop: true });
      await deliver(eml({ subject: "Bahar kampanyası 1" }));
      assert.equal((await findBySubject(api, deniz, "Bahar kampanyası 1", "Projeler")).length, 1);

      await ruleRow(page, "Kampanya B").getByRole("button", { name: "Yukarı taşı" }).click();
      await waitFor(async () => {
        const names = await page.locator(".rule-item").evaluateAll((els) => els.map((e) => e.dataset.rule));
        return names.indexOf("Kampanya B") < names.indexOf("Kampanya A");
      });
      const order = (await api("GET", acc("/filters"))).body.filters.map((f) => f.name);
      assert.ok(order.indexOf("Kampanya B") < order.indexOf("Kampanya A"), order.join(", "));
      await deliver(eml({ subject: "Bahar kampanyası 2" }));
      assert.equal((await findBySubject(api, deniz, "Bahar kampanyası 2", "Kampanya")).length, 1);
      assert.equal(await page.locator(".rule-item").first().getByRole("button", { name: "Yukarı taşı" }).isDisabled(), true);
    } finally {
      await context.close();
    }
  });

  test("a quick rule's apply-now moves exactly the messages it counted", async () => {
    const from = "Bülten <bulten@haberler.example>";
    for (let i = 0; i < 3; i++) await deliver(eml({ subject: `Gündem ${i}`, from }));
    await deliver(eml({ subject: "Başka gönderen", from: "Biri <biri@haberler.example>" }));
    const { page, context } = await openMail();
    try {
      await page.locator(".list-scroll .row", { hasText: "Gündem 2" }).first().click({ button: "right" });
      await page.getByRole("menuitem", { name: "Bu postadan kural oluştur…" }).click();
      const d = page.getByRole("dialog", { name: "Bu postadan kural oluştur" });
      await d.getByText("bulten@haberler.example").waitFor();
      await pick(page, d, "Hedef klasör", "Kampanya");
      const counted = d.locator("[data-count]");
      await waitFor(async () => /— 3 posta/.test(await counted.innerText()));
      assert.equal(await d.getByLabel("Kural adı").inputValue(), "bulten (haberler.example) - Kampanya");
      assert.deepEqual(await auditPage(page, { scope: ".quick-rule" }), []);
      await d.getByRole("button", { name: "Kuralı oluştur" }).click();
      await page.locator(".toast", { hasText: "Kural oluşturuldu, 3 posta taşındı" }).waitFor();
      const moved = (await listMessages(api, deniz, "Kampanya")).filter((m) => /^Gündem /.test(m.subject));
      assert.equal(moved.length, 3);
      assert.equal((await findBySubject(api, deniz, "Başka gönderen")).length, 1, "the other sender's mail stays");
    } finally {
      await context.close();
    }
  });

  test("an executable attachment lands in the quarantine and its release delivers it to the inbox", async () => {
    const subject = `Kargo faturası ${Date.now()}`;
    const held = await deliver(withProgram({ subject }));
    assert.equal(held.status, 200);
    assert.equal((await findBySubject(api, deniz, subject)).length, 0);
    const { page, context } = await openMail();
    try {
      await page.locator(".nav-link", { hasText: "Karantina" }).first().click();
      const row = page.locator(".quarantine-table tr", { hasText: subject });
      await row.waitFor();
      assert.equal(await row.locator(".tag", { hasText: "Tehlikeli ek" }).count(), 1);
      assert.equal(await row.locator(".risk").innerText(), "Orta");
      assert.deepEqual(await auditPage(page, { scope: ".quarantine-screen" }), []);
      // The live event of a newly held message refreshes the open screen.
      const later = `Sonraki karantina ${Date.now()}`;
      await deliver(withProgram({ subject: later, name: "kurulum.scr" }));
      await page.locator(".quarantine-table tr", { hasText: later }).waitFor({ timeout: 20000 });

      await row.getByRole("button", { name: "Görüntüle" }).click();
      const preview = page.getByRole("dialog", { name: "Karantinadaki posta" });
      await preview.getByText("Güvenliğiniz için bu önizlemede bağlantılar açılmaz ve uzak resimler gösterilmez.").waitFor();
      assert.deepEqual(await auditPage(page, { scope: ".quarantine-preview" }), []);
      await preview.getByRole("button", { name: "Serbest bırak…" }).click();
      const ask = page.getByRole("alertdialog", { name: "Posta serbest bırakılsın mı?" });
      await ask.getByText(/Karantina sebebi: Tehlikeli ek\./).waitFor();
      await ask.getByRole("button", { name: "Gelen kutusuna teslim et" }).click();
      await page.locator(".toast", { hasText: "Posta gelen kutunuza teslim edildi" }).waitFor();
      assert.equal((await findBySubject(api, deniz, subject)).length, 1);
      await row.waitFor({ state: "detached" });
    } finally {
      await context.close();
    }
  });

  test("the quarantine screen and the rules section keep their contrast in the dark theme", async () => {
    await deliver(withProgram({ subject: `Karanlıkta ${Date.now()}` }));
    const { page, context } = await mailPage(rig.browser, host, { activeAccount: deniz, theme: "dark" });
    try {
      await page.locator(".nav-link", { hasText: "Karantina" }).first().click();
      await page.locator(".quarantine-table tbody tr").first().waitFor();
      assert.deepEqual(await auditPage(page, { scope: ".quarantine-screen" }), []);
      await rulesSection(page);
      await ruleRow(page, "Faturalar").waitFor();
      assert.deepEqual(await auditPage(page, { scope: ".settings-body" }), []);
      await ruleRow(page, "Faturalar").getByRole("button", { name: "Düzenle" }).click();
      await page.locator(".rule-editor").waitFor();
      assert.deepEqual(await auditPage(page, { scope: ".rule-editor" }), []);
    } finally {
      await context.close();
    }
  });

  test("a clean-up run after new mail arrived leaves the new mail alone", async () => {
    for (let i = 0; i < 2; i++) await deliver(eml({ subject: `Eski toplantı ${i}` }));
    // Forty days on, everything in the inbox arrived more than a month ago.
    await rig.server.admin("POST", "/clock/advance", { ms: 40 * 86400000 });
    const { page, context } = await openMail();
    try {
      await page.locator('.nav-link[data-folder="INBOX"]').first().click({ button: "right" });
      await page.getByRole("menuitem", { name: "Eski postaları temizle" }).click();
      const d = page.getByRole("dialog", { name: "Eski postaları temizle" });
      await d.getByRole("combobox").first().selectOption("30");
      const box = d.locator(".count-box[data-count]");
      await box.waitFor();
      const counted = Number(await box.getAttribute("data-count"));
      assert.ok(counted >= 2, `counted ${counted}`);
      assert.deepEqual(await auditPage(page, { scope: ".folder-tool" }), []);
      // Mail that arrives after the count is new by arrival and by uid, whatever its Date header says.
      const fresh = `Yeni gelen ${Date.now()}`;
      await deliver(eml({ subject: fresh, date: new Date(Date.now() - 400 * 86400000).toUTCString() }));
      // An old message moved in after the count keeps its arrival date, but it was not counted.
      const family = await listMessages(api, deniz, "Aile");
      assert.ok(family.length > 0, "the demo has family mail");
      assert.equal((await api("POST", acc("/move"), { folder: "Aile", uids: [family[0].uid], to: "INBOX" })).status, 204);
      await d.getByRole("button", { name: "Arşiv'e taşı" }).click();
      await page.locator(".toast", { hasText: `${counted.toLocaleString("tr-TR")} posta Arşiv'e taşındı` }).waitFor();
      const left = await listMessages(api, deniz);
      assert.deepEqual(left.map((m) => m.subject).sort(), [fresh, family[0].subject].sort());
    } finally {
      await context.close();
    }
  });

  test("a sender sweep from the reading pane keeps the newest message and names exactly what it moves", async () => {
    const from = "Fırsat <reklam@firsat.example>";
    for (let i = 0; i < 3; i++) await deliver(eml({ subject: `İndirim ${i}`, from, date: new Date(Date.now() - (3 - i) * 60000).toUTCString() }));
    const { page, context } = await openMail();
    try {
      await page.locator(".list-scroll .row", { hasText: "İndirim 1" }).first().click();
      await page.locator("[data-pane=message]", { hasText: "İndirim 1" }).first().waitFor();
      await page.locator(".reading-pane").getByRole("button", { name: "Diğer", exact: true }).first().click();
      await page.getByRole("menuitem", { name: "Bu gönderenden gelenleri temizle" }).click();
      const d = page.getByRole("dialog", { name: "Bu gönderenden gelenleri temizle" });
      await d.getByText("<reklam@firsat.example>").waitFor();
      const sure = d.getByRole("checkbox", { name: "reklam@firsat.example adresinden gelen 2 postanın Çöp Kutusu'na taşınacağını onaylıyorum" });
      await sure.waitFor();
      assert.equal(await d.getByRole("button", { name: "2 postayı taşı" }).isDisabled(), true, "the move waits for the confirmation");
      await sure.check();
      await d.getByRole("button", { name: "2 postayı taşı" }).click();
      const done = page.locator(".toast", { hasText: "reklam@firsat.example adresinden gelen 2 posta taşındı" });
      await done.waitFor();
      await done.getByRole("button", { name: "Bundan sonrakiler için kural oluştur" }).waitFor();
      const left = (await listMessages(api, deniz)).filter((m) => /^İndirim /.test(m.subject)).map((m) => m.subject);
      assert.deepEqual(left, ["İndirim 2"]);
    } finally {
      await context.close();
    }
  });

  test("moving a folder from its menu carries the rules that file into it", async () => {
    const { page, context } = await openMail();
    try {
      await page.locator('.nav-link[data-folder="Projeler"]').first().click({ button: "right" });
      await page.getByRole("menuitem", { name: "Klasörü taşı" }).click();
      const d = page.getByRole("dialog", { name: '"Projeler" klasörünü taşı' });
      await d.getByRole("button", { name: "Yeni yeri" }).click();
      // A folder cannot go under itself; the top level is not offered for a top-level folder.
      const options = await page.locator(".folder-picker-pop li").allInnerTexts();
      assert.ok(!options.some((o) => /^Projeler$/.test(o.trim())), options.join(" | "));
      assert.ok(!options.some((o) => o.includes("Klasörlerim (en üst düzey)")), options.join(" | "));
      await page.getByRole("textbox", { name: "Klasör ara…" }).fill("Kampanya");
      await page.getByRole("textbox", { name: "Klasör ara…" }).press("Enter");
      await d.getByRole("button", { name: "Taşı", exact: true }).click();
      await page.locator(".toast", { hasText: "Klasör taşındı" }).waitFor();
      const folders = (await api("GET", acc("/folders"))).body.map((f) => f.path);
      assert.ok(folders.includes("Kampanya.Projeler"), folders.join(", "));
      const rule = (await api("GET", acc("/filters"))).body.filters.find((f) => f.name === "Proje");
      assert.equal(rule.actions[0].folder, "Kampanya.Projeler");
    } finally {
      await context.close();
    }
  });

  test("the message window offers the quick rule over its message", async () => {
    const subject = `Pencere kuralı ${Date.now()}`;
    await deliver(eml({ subject, from: "Muhasebe <muhasebe@kuzey.example>" }));
    const found = await waitFor(async () => (await listMessages(api, deniz)).find((m) => m.subject === subject));
    const { context } = await openMail();
    try {
      const { win } = await openMessageWindowPage(host, context, deniz, found.uid);
      await win.getByRole("region", { name: "Okuma bölmesi" }).getByRole("heading", { name: subject }).waitFor();
      await win.getByRole("button", { name: "Diğer", exact: true }).first().click();
      await win.getByRole("menuitem", { name: "Bu postadan kural oluştur…" }).click();
      const d = win.getByRole("dialog", { name: "Bu postadan kural oluştur" });
      await d.getByLabel("Bu alan adından gelen tüm postalar:").check();
      await d.getByLabel("Gönderen:").uncheck();
      await pick(win, d, "Hedef klasör", "Faturalar");
      assert.equal(await d.getByLabel("Kural adı").inputValue(), "kuzey.example - Faturalar");
      await d.getByRole("button", { name: "Kuralı oluştur" }).click();
      await win.locator(".toast", { hasText: /^Kural oluşturuldu, 1 posta taşındı/ }).waitFor();
      const rule = (await api("GET", acc("/filters"))).body.filters.find((f) => f.name === "kuzey.example - Faturalar");
      assert.deepEqual(rule.rules, [{ field: "from", op: "contains", value: "@kuzey.example" }]);
      assert.equal((await findBySubject(api, deniz, subject, "Faturalar")).length, 1);
    } finally {
      await context.close();
    }
  });
});
