// The notifications section through the real host: "Dinle" and "Test
// bildirimi" reach the session's notification server (one of our own) with
// the chosen sound.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, mailPage, startMailRig } from "./lib/mail.mjs";
import { startPeers } from "../desktop/lib.mjs";

describe("the notifications section", { skip: notBuilt || false }, () => {
  let peers, rig;
  before(async () => {
    peers = await startPeers({ env: { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS } }, { notifications: true });
    rig = await startMailRig({ accounts: [DENIZ] });
  });
  after(async () => {
    await rig?.stop();
    await peers?.stop();
  });

  test("the sound test and the test notification use the chosen sound", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    try {
      await page.keyboard.press("Control+Comma");
      await page.locator(".settings-nav").getByRole("button", { name: "Bildirimler", exact: true }).click();
      await page.getByRole("combobox", { name: "Bildirim sesi" }).selectOption("Reminder");
      const after = peers.events.length;
      await page.getByRole("button", { name: "Dinle" }).click();
      const heard = await peers.events.wait((e) => e.event === "notify" && e.body === "Seçtiğiniz bildirim sesi", { after, timeoutMs: 15000, what: "the sound test" });
      assert.equal(heard.summary, "Orvane");
      assert.equal(heard.hints["sound-name"], "alarm-clock-elapsed");
      await page.getByRole("combobox", { name: "Bildirim sesi" }).selectOption("silent");
      await page.getByRole("button", { name: "Gönder", exact: true }).click();
      const note = await peers.events.wait((e) => e.event === "notify" && e.body === "Bildirimler çalışıyor ✓", { after, timeoutMs: 15000, what: "the test notification" });
      assert.equal(note.hints["suppress-sound"], true);
    } finally {
      await context.close();
    }
  });
});
