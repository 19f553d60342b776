// Continuing a draft end to end in chromium through the real host and
// orvane-server: a stored draft opens with everything it held (the demo's
// plain-text drafts and drafts the program saved), the automatic save never
// touches the stored draft, and "Kaydetmeden kapat" leaves it as it was.
// The page's clock is moved past the 30 s automatic save instead of waiting.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, waitFor, startMailRig, mailPage, newMessage, findBySubject as find } from "./lib/mail.mjs";

const AUTOSAVE = "00:31";

describe("continuing a draft", { skip: notBuilt || false }, () => {
  let rig, api, deniz, draftsPath;
  const drafts = (subject) => find(api, deniz, subject, "drafts");

  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    api = rig.api;
    [deniz] = rig.ids;
    draftsPath = (await api("GET", `/v1/accounts/${deniz}/folders`)).body.find((f) => f.role === "drafts").path;
  });
  after(() => rig?.stop());

  /** Deniz's mail screen with the page's clock under the test's hand, showing Taslaklar. */
  async function openDrafts() {
    const opened = await mailPage(rig.browser, rig.host, { activeAccount: deniz, undoSeconds: 0 });
    await opened.context.clock.install();
    await opened.page.reload();
    await opened.page.locator("[data-screen=mail]").waitFor({ timeout: 20000 });
    await opened.page.locator(`.nav-link[data-folder="${draftsPath}"]`).first().click();
    await opened.page.locator(`.list[data-folder="${draftsPath}"]`).waitFor();
    return opened;
  }
  /** Opens the draft row with that subject; resolves with its panel. */
  async function openDraft(page, subject) {
    const before = await page.locator(".compose-panel").count();
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    await waitFor(async () => (await page.locator(".compose-panel").count()) > before, 10000);
    return page.locator(".compose-panel").last();
  }
  const chips = (panel, label) =>
    panel.locator(".compose-row.recipients").filter({ has: panel.page().getByLabel(label, { exact: true }) }).locator(".chip");
  /** The addresses of a field's chips (the chip's text less its initial and its remove button). */
  const addresses = (panel, label) =>
    chips(panel, label).evaluateAll((els) => els.map((e) => [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("").trim()));
  const attachment = (panel, name) => panel.locator(".compose-atts .att-own", { hasText: name }).first();
  const discard = async (page, panel) => {
    await panel.getByRole("button", { name: "Kapat", exact: true }).click();
    await page.getByRole("button", { name: "Kaydetmeden kapat" }).click();
    await panel.waitFor({ state: "detached" });
  };

  test("a demo plain-text draft opens with its text; the automatic save leaves it; Kaydetmeden kapat keeps it as it was", async () => {
    const { page, context } = await openDrafts();
    const subject = "Toplantı özeti (taslak)";
    const [stored] = await drafts(subject);
    assert.ok(stored, "the demo draft is there");
    const panel = await openDraft(page, subject);
    const editor = panel.getByLabel("Posta metni");
    assert.match(await editor.innerText(), /Merhaba Ayşe,\s*\n\s*\n?Bugünkü toplantının özeti:\n1\./);
    assert.equal(await panel.getByLabel("Konu", { exact: true }).inputValue(), subject);
    assert.deepEqual(await addresses(panel, "Kime"), ["ayse.yilmaz@kuzeylojistik.example"], "its recipient");

    // Unchanged, the automatic save has nothing to write.
    await page.clock.fastForward(AUTOSAVE);
    await page.waitForTimeout(1500);
    assert.deepEqual((await drafts(subject)).map((d) => [d.uid, d.preview]), [[stored.uid, stored.preview]]);

    // Changed, it is saved as a copy; the stored draft stays until the user saves.
    await editor.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" Bütçe");
    await page.clock.fastForward(AUTOSAVE);
    assert.ok(await waitFor(async () => (await drafts(subject)).length === 2), "the automatic save wrote a copy");
    assert.ok((await drafts(subject)).some((d) => d.uid === stored.uid && d.preview === stored.preview), "the opened draft is untouched");

    await discard(page, panel);
    assert.ok(
      await waitFor(async () => JSON.stringify((await drafts(subject)).map((d) => d.uid)) === JSON.stringify([stored.uid])),
      `only the opened draft is left: ${JSON.stringify(await drafts(subject))}`,
    );
    const again = await openDraft(page, subject);
    assert.doesNotMatch(await again.getByLabel("Posta metni").innerText(), /Bütçe/);
    assert.match(await again.getByLabel("Posta metni").innerText(), /Bugünkü toplantının özeti/);
    await context.close();
  });

  test("a draft the program saved (formatting, recipients, an attachment, options) opens as saved; Taslağı kaydet replaces it, Sil removes it", async () => {
    const { page, context } = await openDrafts();
    const subject = `Kayıtlı taslak ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Birinci satır" });
    await page.keyboard.press("Enter");
    await page.keyboard.press("Control+B");
    await page.keyboard.type("kalın");
    await panel.getByLabel("Bilgi", { exact: true }).fill("kaan@ornek.test");
    await panel.getByLabel("Bilgi", { exact: true }).press("Enter");
    await panel.locator('input[type="file"]:not([accept])').setInputFiles({ name: "not.txt", mimeType: "text/plain", buffer: Buffer.from("ek içerik") });
    await attachment(panel, "not.txt").waitFor();
    await panel.getByLabel("Öncelik").selectOption("high");
    await panel.getByLabel("Okundu bilgisi").check();
    await panel.getByRole("button", { name: "Taslağı kaydet" }).click();
    await page.getByText("Taslak kaydedildi", { exact: true }).first().waitFor();
    await panel.getByRole("button", { name: "Kapat", exact: true }).click();
    await page.getByRole("button", { name: "Taslağı kaydet" }).last().click();
    await panel.waitFor({ state: "detached" });
    const [stored] = await drafts(subject);
    assert.ok(stored, "saved");

    const opened = await openDraft(page, subject);
    const editor = opened.getByLabel("Posta metni");
    assert.match(await editor.innerText(), /Birinci satır\s*\n\s*kalın/);
    assert.equal(await editor.locator("b, strong").first().innerText(), "kalın");
    assert.deepEqual(await addresses(opened, "Kime"), [EKIN.email]);
    assert.deepEqual(await addresses(opened, "Bilgi"), ["kaan@ornek.test"]);
    await attachment(opened, "not.txt").waitFor({ timeout: 10000 });
    assert.equal(await opened.getByLabel("Öncelik").inputValue(), "high");
    assert.equal(await opened.getByLabel("Okundu bilgisi").isChecked(), true);

    // Opened and left alone, nothing is written over it.
    await page.clock.fastForward(AUTOSAVE);
    await page.waitForTimeout(1500);
    assert.deepEqual((await drafts(subject)).map((d) => d.uid), [stored.uid]);

    // Saved by hand, the change replaces the draft: one draft, the new text.
    await editor.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" ek satır");
    await opened.getByRole("button", { name: "Taslağı kaydet" }).click();
    assert.ok(
      await waitFor(async () => {
        const l = await drafts(subject);
        return l.length === 1 && l[0].uid !== stored.uid && /ek satır/.test(l[0].preview ?? "");
      }),
      `one draft with the new text: ${JSON.stringify(await drafts(subject))}`,
    );
    // A later change, discarded, leaves the saved one.
    await editor.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" atılacak");
    await page.clock.fastForward(AUTOSAVE);
    assert.ok(await waitFor(async () => (await drafts(subject)).length === 2), "the change went to a copy");
    await discard(page, opened);
    assert.ok(await waitFor(async () => {
      const l = await drafts(subject);
      return l.length === 1 && /ek satır/.test(l[0].preview ?? "") && !/atılacak/.test(l[0].preview ?? "");
    }), `the saved draft is left: ${JSON.stringify(await drafts(subject))}`);

    // Sil removes the draft it was opened from.
    const last = await openDraft(page, subject);
    await last.getByRole("button", { name: "Sil", exact: true }).click();
    await page.getByRole("button", { name: "Sil", exact: true }).last().click();
    assert.ok(await waitFor(async () => (await drafts(subject)).length === 0), "deleted");
    await context.close();
  });

  test("sending a continued draft removes the draft and the copy the automatic save made", async () => {
    // A plain-text draft (no HTML part), saved before the screen opens.
    const subject = `Gönderilecek taslak ${Date.now()}`;
    const saved = await api("POST", `/v1/accounts/${deniz}/drafts`, { to: [EKIN.email], subject, text: "düz metin taslak" });
    assert.equal(saved.status, 200, JSON.stringify(saved));
    const { page, context } = await openDrafts();
    const opened = await openDraft(page, subject);
    assert.match(await opened.getByLabel("Posta metni").innerText(), /düz metin taslak/);
    await opened.getByLabel("Posta metni").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" ve ekleme");
    await page.clock.fastForward(AUTOSAVE);
    assert.ok(await waitFor(async () => (await drafts(subject)).length === 2), "a copy beside the opened draft");
    await opened.getByRole("button", { name: "Gönder", exact: true }).click();
    assert.ok(await waitFor(async () => (await find(api, deniz, subject, "sent")).length === 1), "sent");
    assert.ok(await waitFor(async () => (await drafts(subject)).length === 0), `no draft left: ${JSON.stringify(await drafts(subject))}`);
    await context.close();
  });
});
