// The compose editor's toolbar end to end in chromium through the real host
// and orvane-server: colour, size and a link reach the recipient's HTML, the
// quote toggle wraps and unwraps, the emoji picker remembers what was used.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { EKIN, waitFor, startMailRig, mailPage, newMessage, findBySubject as find } from "./lib/mail.mjs";

describe("compose editor toolbar", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz, ekin;

  before(async () => {
    rig = await startMailRig();
    ({ host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = () => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds: 0 });

  /** Selects the first occurrence of `text` inside the editor. */
  const select = (editor, text) =>
    editor.evaluate((el, text) => {
      const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        const i = n.data.indexOf(text);
        if (i < 0) continue;
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + text.length);
        el.focus();
        const sel = document.getSelection();
        sel.removeAllRanges();
        sel.addRange(r);
        return true;
      }
      return false;
    }, text);

  test("colour, size and a link arrive in the recipient's HTML", async () => {
    const { page, context } = await openMail();
    const subject = `Biçim ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "kirmizi buyuk baglanti son" });
    const editor = panel.getByLabel("Posta metni");

    assert.ok(await select(editor, "kirmizi"));
    await panel.getByRole("button", { name: "Yazı rengi ve vurgu" }).click();
    await panel.getByRole("button", { name: "Kırmızı", exact: true }).click();

    assert.ok(await select(editor, "buyuk"));
    await panel.getByRole("button", { name: "Yazı boyutu" }).click();
    await page.getByText("Çok büyük", { exact: true }).click();

    assert.ok(await select(editor, "baglanti"));
    await panel.getByRole("button", { name: "Bağlantı ekle" }).click();
    const dialog = page.getByRole("dialog", { name: "Bağlantı ekle" });
    assert.equal(await dialog.getByLabel("Adres").inputValue(), "https://");
    assert.equal(await dialog.getByLabel("Görünen metin (isteğe bağlı)").count(), 0, "no text field with a selection");
    const add = dialog.getByRole("button", { name: "Ekle" });
    await dialog.getByLabel("Adres").fill("https://orvane");
    assert.ok(await add.isDisabled(), "an address without a dot is refused");
    await dialog.getByRole("alert").waitFor();
    await dialog.getByLabel("Adres").fill("https://orvane.test/yol?a=1&b=2");
    await add.click();

    await panel.getByRole("button", { name: "Gönder", exact: true }).click();
    const got = await waitFor(async () => (await find(api, ekin, subject))[0], 20000);
    assert.ok(got, "the message reached Ekin");
    const html = (await api("GET", `/v1/accounts/${ekin}/message?folder=inbox&uid=${got.uid}`)).body.html;
    assert.match(html, /<span[^>]*style="[^"]*color:\s*rgb\(220, 38, 38\)[^"]*"[^>]*>kirmizi<\/span>/);
    assert.match(html, /<span[^>]*style="[^"]*font-size:\s*24px[^"]*"[^>]*>buyuk<\/span>/);
    assert.match(html, /<a[^>]*href="https:\/\/orvane\.test\/yol\?a=1&amp;b=2"[^>]*>baglanti<\/a>/);
    await context.close();
  });

  test("the quote toggle wraps the line and takes it out again", async () => {
    const { page, context } = await openMail();
    const panel = await newMessage(page, { subject: "Alıntı", body: "alinti satiri" });
    const editor = panel.getByLabel("Posta metni");
    const quoteBtn = panel.getByRole("button", { name: "Alıntı", exact: true });
    await quoteBtn.click();
    const style = await editor.locator("blockquote").getAttribute("style");
    assert.equal(style, "margin:0 0 0 .8ex;border-left:3px solid #cbd5e1;padding-left:1ex;color:#475569");
    assert.match(await editor.locator("blockquote").innerText(), /alinti satiri/);
    assert.equal(await quoteBtn.getAttribute("aria-pressed"), "true");
    await quoteBtn.click();
    assert.equal(await editor.locator("blockquote").count(), 0);
    assert.match(await editor.innerText(), /alinti satiri/);
    assert.equal(await quoteBtn.getAttribute("aria-pressed"), "false");
    await context.close();
  });

  test("the emoji picker inserts an emoji and lists it under Son kullanılanlar", async () => {
    const { page, context } = await openMail();
    await page.evaluate(() => localStorage.removeItem("orvane.emoji.recent"));
    const panel = await newMessage(page, { subject: "Emoji", body: "selam " });
    const toggle = panel.getByRole("button", { name: "Emoji ekle" });
    await toggle.click();
    const picker = panel.getByRole("dialog", { name: "Emoji seç" });
    assert.equal(await picker.getByRole("tab", { name: "Son kullanılanlar" }).count(), 0, "no recent tab before any use");
    await picker.getByRole("tab", { name: "Kalp ve simge" }).click();
    await picker.getByRole("button", { name: "💙" }).click();
    assert.match(await panel.getByLabel("Posta metni").innerText(), /selam 💙/);
    await toggle.click();
    const recent = picker.getByRole("tab", { name: "Son kullanılanlar" });
    assert.equal(await recent.getAttribute("aria-selected"), "true", "opens on the recent tab");
    assert.equal(await picker.getByRole("tabpanel").getByRole("button").first().getAttribute("title"), "💙");
    await page.keyboard.press("Escape");
    await picker.waitFor({ state: "detached" });
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("orvane.emoji.recent"))), ["💙"]);
    await context.close();
  });
});
