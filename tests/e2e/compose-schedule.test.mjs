// Sending later from the compose panel, end to end in chromium through the
// real host and orvane-server: a preset time and a picked time are stored by
// the service, which sends the message once its clock reaches the time.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { EKIN, countBySubject, mailPage, newMessage, startMailRig, waitFor } from "./lib/mail.mjs";

describe("sending later", { skip: notBuilt || false }, () => {
  let rig, deniz, ekin;
  before(async () => {
    rig = await startMailRig();
    [deniz, ekin] = rig.ids;
  });
  after(async () => rig?.stop());

  const scheduled = async () => (await rig.api("GET", `/v1/accounts/${deniz}/scheduled`)).body;
  /** The wall-clock digits of an instant in Istanbul (the date settings' default zone), as the picker field reads them. */
  const istanbul = (ms) => new Date(ms + 3 * 3600000).toISOString().slice(0, 16);

  test("a picked time: too soon is refused, a later one is stored and goes out when the service's clock gets there", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz });
    const subject = `Sonra ${Date.now()}`;
    const panel = await newMessage(page, { to: EKIN.email, subject, body: "Zamanı gelince" });
    await panel.getByRole("button", { name: "Zamanlı gönder" }).click();
    const menu = panel.getByRole("menu");
    assert.ok(await menu.getByRole("menuitem", { name: /Yarın sabah/ }).isVisible());
    assert.ok(await menu.getByRole("menuitem", { name: /Pazartesi sabah/ }).isVisible());
    await menu.getByRole("menuitem", { name: "Tarih ve saat seç…" }).click();

    const dialog = page.getByRole("dialog", { name: "Ne zaman gönderilsin?" });
    const now = (await rig.server.admin("GET", "/clock")).body.now;
    const field = dialog.getByLabel("Ne zaman gönderilsin?");
    await field.fill(istanbul(now)); // this very minute: less than a minute ahead
    assert.ok(await dialog.getByText("Gelecekteki bir zaman seçin (en çok 1 yıl).").isVisible());
    assert.equal(await dialog.getByRole("button", { name: "Zamanla" }).isDisabled(), true);
    const at = Math.floor((now + 2 * 3600000) / 60000) * 60000;
    await field.fill(istanbul(at));
    await dialog.getByRole("button", { name: "Zamanla" }).click();
    await page.getByText(/^Zamanlandı: /).waitFor();
    await panel.waitFor({ state: "detached" });

    const items = await scheduled();
    assert.equal(items.length, 1, JSON.stringify(items));
    assert.equal(items[0].subject, subject);
    assert.equal(items[0].dueAt, at);
    assert.equal(await countBySubject(rig.api, ekin, subject), 0, "not before its time");

    await rig.server.admin("POST", "/clock/advance", { ms: 2 * 3600000 + 60000 });
    assert.ok(await waitFor(async () => (await countBySubject(rig.api, ekin, subject)) === 1), "sent when its time came");
    assert.ok(await waitFor(async () => (await scheduled()).length === 0));
    assert.equal(await countBySubject(rig.api, deniz, subject, "sent"), 1);
    await context.close();
  });

  test("a preset keeps the panel's checks: no recipient, no schedule", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz });
    const panel = await newMessage(page, { subject: `Alıcısız ${Date.now()}`, body: "x" });
    await panel.getByRole("button", { name: "Zamanlı gönder" }).click();
    await panel.getByRole("menuitem", { name: /Yarın sabah/ }).click();
    await page.getByText("En az bir alıcı ekleyin").waitFor();
    assert.equal((await scheduled()).length, 0);
    assert.ok(await panel.isVisible(), "the panel stays open");
    await context.close();
  });
  test("a follow-up waits in the list, a reply ends it, and one left unanswered fires once as a card that opens the message", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz, undoSeconds: 0 });
    const tag = Date.now();
    const sendWithFollowUp = async (subject) => {
      const panel = await newMessage(page, { to: EKIN.email, subject, body: "Dönüş bekliyorum" });
      await panel.getByLabel("Hatırlat").selectOption({ label: "Yanıt gelmezse 1 gün sonra hatırlat" });
      await panel.getByRole("button", { name: "Gönder", exact: true }).click();
      await panel.waitFor({ state: "detached" });
      assert.ok(await waitFor(async () => (await countBySubject(rig.api, ekin, subject)) === 1), `${subject} arrived`);
    };
    const quiet = `Sessiz ${tag}`;
    const answered = `Yanıtlanan ${tag}`;
    await sendWithFollowUp(quiet);
    await sendWithFollowUp(answered);
    assert.ok(await waitFor(async () => (await scheduled()).filter((i) => i.kind === "followup").length === 2), "both wait");

    // Ekin answers one of them; its reminder ends.
    const inbox = (await rig.api("GET", `/v1/accounts/${ekin}/messages?folder=inbox`)).body.items;
    const got = inbox.find((m) => m.subject === answered);
    const detail = (await rig.api("GET", `/v1/accounts/${ekin}/message?folder=inbox&uid=${got.uid}`)).body;
    const reply = await rig.api("POST", `/v1/accounts/${ekin}/send`, {
      to: ["deniz@orvane.test"],
      subject: `Re: ${answered}`,
      text: "Tamam",
      inReplyTo: detail.messageId,
      references: [detail.messageId],
    });
    assert.equal(reply.status, 200, JSON.stringify(reply));
    assert.ok(await waitFor(async () => JSON.stringify((await scheduled()).map((i) => i.subject)) === JSON.stringify([quiet])), "only the unanswered one waits");

    // Its day comes on the service's clock: it leaves the list and shows as a card once.
    await rig.server.admin("POST", "/clock/advance", { ms: 86400000 + 60000 });
    assert.ok(await waitFor(async () => (await scheduled()).length === 0), "fired and gone from the list");
    const pending = (await rig.api("GET", "/v1/devices/me/pending")).body;
    assert.equal(pending.find((p) => p.accountId === deniz)?.followup, 0, "nor counted at sign-out");
    await page.reload();
    const card = page.locator("[data-slot=sent-alerts] .alert-card");
    await card.first().waitFor({ timeout: 15000 });
    assert.equal(await card.count(), 1);
    assert.match(await card.innerText(), new RegExp(`Yanıt gelmedi[\\s\\S]*tarihinde ekin@orvane\\.test adresine gönderdiğiniz "${quiet}" mailine henüz yanıt gelmedi\\.`));
    const sentUid = (await rig.api("GET", `/v1/accounts/${deniz}/messages?folder=sent`)).body.items.find((m) => m.subject === quiet).uid;
    await card.getByRole("button", { name: "Postayı aç" }).click();
    await page.locator(`[data-pane=message][data-uid="${sentUid}"]`).waitFor({ timeout: 10000 });
    await card.first().waitFor({ state: "detached" });
    assert.ok(await waitFor(async () => (await rig.api("GET", `/v1/accounts/${deniz}/sent-alerts`)).body.followups.length === 0), "seen");
    await page.reload();
    await page.locator("[data-screen=mail]").waitFor();
    await page.waitForTimeout(1500);
    assert.equal(await card.count(), 0, "fired once");
    await context.close();
  });
});
