// The quick reply box under a message, end to end in chromium through the
// real host and orvane-server: Ekin writes to Deniz (both demo accounts in one
// device session), Deniz answers from the box under the message, the text
// survives a walk to another message, and the box hands its text to a full
// compose panel.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, EKIN, waitFor, startMailRig, mailPage, findBySubject as find } from "./lib/mail.mjs";

describe("quick reply", { skip: notBuilt || false }, () => {
  let rig, host, api, deniz, ekin;
  const findBySubject = (id, subject, folder) => find(api, id, subject, folder);

  /** Ekin writes to Deniz through the service; resolves once it is in Deniz's inbox. */
  async function ekinWrites(subject, text, cc = []) {
    const r = await api("POST", `/v1/accounts/${ekin}/send`, { to: [DENIZ.email], cc, subject, html: `<p>${text}</p>`, text });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const got = await waitFor(async () => (await findBySubject(deniz, subject))[0]);
    assert.ok(got, `"${subject}" reached Deniz`);
    return got;
  }

  before(async () => {
    rig = await startMailRig();
    ({ host, api } = rig);
    [deniz, ekin] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = (undoSeconds = 0) => mailPage(rig.browser, host, { activeAccount: deniz, undoSeconds });

  const openMessage = async (page, subject) => {
    await page.locator(".list-scroll .row", { hasText: subject }).first().click();
    await page.locator("[data-pane=message]", { hasText: subject }).waitFor();
  };
  const box = (page) => page.locator(".quick-reply");

  test("Ctrl+Enter sends a threaded reply with the quote to the sender", async () => {
    const subject = `Hızlı ${Date.now()}`;
    const original = await ekinWrites(subject, "Yarın uygun musun?");
    const detail = (await api("GET", `/v1/accounts/${deniz}/message?folder=inbox&uid=${original.uid}`)).body;
    assert.ok(detail.messageId, "the original has a message id");

    const { page, context } = await openMail(0);
    await openMessage(page, subject);
    const invite = box(page).locator(".quick-invite");
    assert.match(await invite.innerText(), /adlı kişiye yanıt yazın…$/);
    await invite.click();
    // One recipient only: no reply-to-all choice, the head names the sender.
    await box(page).getByText("Yanıt", { exact: true }).waitFor();
    assert.equal(await box(page).getByRole("button", { name: "Tümünü yanıtla" }).count(), 0);
    assert.equal(await box(page).locator("[data-quick=to]").innerText(), `Kime: ${EKIN.email}`);
    assert.match(await box(page).locator(".quick-hint").innerText(), /^Alıntı eklenir · Ctrl\+Enter$/);

    const area = page.getByLabel("Hızlı yanıt", { exact: true }).and(page.locator("textarea"));
    await area.fill("Evet, uygunum <saat 10>\nGörüşürüz");
    await area.press("Control+Enter");
    await page.getByText("Gönderildi", { exact: true }).waitFor({ timeout: 15000 });
    assert.equal(await box(page).locator(".quick-invite").count(), 1, "the box collapsed again");

    const got = await waitFor(async () => (await findBySubject(ekin, `Re: ${subject}`))[0]);
    assert.ok(got, "the reply reached Ekin with the reply prefix");
    const d = (await api("GET", `/v1/accounts/${ekin}/message?folder=inbox&uid=${got.uid}`)).body;
    assert.equal(d.inReplyTo, detail.messageId);
    assert.deepEqual(d.references.slice(-1), [detail.messageId]);
    assert.match(d.html, /Evet, uygunum &lt;saat 10&gt;<br\s*\/?>Görüşürüz/);
    assert.match(d.html, /yazdı:/);
    assert.match(d.html, /<blockquote[^>]*>[\s\S]*Yarın uygun musun\?/);
    const raw = (await api("GET", `/v1/accounts/${ekin}/raw?folder=inbox&uid=${got.uid}&json=1`)).body.source;
    assert.match(raw, new RegExp(`^In-Reply-To: <${detail.messageId.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}>`, "m"));
    assert.match(raw, /^References: /m);
    assert.equal((await findBySubject(deniz, `Re: ${subject}`, "sent")).length, 1);
    await context.close();
  });

  test("typed text stays with its message while another one is read", async () => {
    const stamp = Date.now();
    const first = `Birinci ${stamp}`;
    const second = `İkinci ${stamp}`;
    await ekinWrites(first, "Bir");
    await ekinWrites(second, "İki");
    const { page, context } = await openMail(0);
    await openMessage(page, first);
    await box(page).locator(".quick-invite").click();
    const area = page.locator(".quick-reply textarea");
    await area.fill("yarım kalan yanıt");

    await openMessage(page, second);
    assert.equal(await box(page).locator(".quick-invite").count(), 1, "the other message has its own, empty box");
    await box(page).locator(".quick-invite").click();
    assert.equal(await area.inputValue(), "");
    // Escape in an empty box folds it up.
    await area.press("Escape");
    await box(page).locator(".quick-invite").waitFor();

    await openMessage(page, first);
    assert.equal(await area.inputValue(), "yarım kalan yanıt");

    // Discarding asks first; "Vazgeç" in the dialog keeps the text.
    await box(page).getByRole("button", { name: "Vazgeç" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Yanıt silinsin mi?" });
    await dialog.getByText("Yazdığınız metin kaybolur.").waitFor();
    await dialog.getByRole("button", { name: "Vazgeç" }).click();
    assert.equal(await area.inputValue(), "yarım kalan yanıt");
    await box(page).getByRole("button", { name: "Vazgeç" }).click();
    await dialog.getByRole("button", { name: "Sil" }).click();
    await box(page).locator(".quick-invite").waitFor();
    await context.close();
  });

  test("Tam pencerede aç moves the text into a full panel of the chosen mode and clears the box", async () => {
    const subject = `Tam ${Date.now()}`;
    const KAAN = "kaan@orvane.test";
    await ekinWrites(subject, "Uzun bir konu", [KAAN]);
    const { page, context } = await openMail(0);
    await openMessage(page, subject);
    await box(page).locator(".quick-invite").click();
    const to = box(page).locator("[data-quick=to]");
    assert.equal(await to.innerText(), `Kime: ${EKIN.email}`);
    await box(page).getByRole("button", { name: "Tümünü yanıtla" }).click();
    assert.equal(await to.innerText(), `Kime: ${EKIN.email} · Bilgi: ${KAAN}`);
    await page.locator(".quick-reply textarea").fill("Birinci satır <b>kalın değil</b>\nİkinci satır");
    await box(page).getByRole("button", { name: "Tam pencerede aç" }).click();

    const panel = page.locator(".compose-panel").last();
    await panel.waitFor();
    assert.equal(await panel.getByLabel("Konu", { exact: true }).inputValue(), `Re: ${subject}`);
    const editor = panel.getByLabel("Posta metni");
    assert.equal(await editor.innerText(), "Birinci satır <b>kalın değil</b>\nİkinci satır");
    assert.equal(await editor.locator("b").count(), 0, "typed markup stays text");
    await panel.locator(".chip", { hasText: EKIN.email }).waitFor();
    await panel.locator(".chip", { hasText: KAAN }).waitFor();
    assert.equal(await box(page).locator(".quick-invite").count(), 1, "the box is empty again");
    await context.close();
  });
});
