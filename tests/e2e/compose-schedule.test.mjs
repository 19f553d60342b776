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
});
