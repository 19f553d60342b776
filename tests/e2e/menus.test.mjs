// Menus and pickers end to end, in chromium through the real host and
// orvane-server: Escape closes the innermost open one and gives the focus
// back to what opened it, without reaching what lies under it (a compose
// panel minimises on Escape); a menu closes once the focus moves elsewhere.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, startMailRig, mailPage, openPanel } from "./lib/mail.mjs";

describe("menus and pickers", { skip: notBuilt || false }, () => {
  let rig, deniz;

  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    [deniz] = rig.ids;
  });
  after(() => rig?.stop());

  const openMail = () => mailPage(rig.browser, rig.host, { activeAccount: deniz });
  /** Where the focus is: the element's aria-label, and the regions it lies in. */
  const focused = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      return {
        label: el?.getAttribute("aria-label") ?? null,
        list: !!el?.classList.contains("list-scroll"),
        pane: !!el?.closest(".pane-toolbar"),
        editor: !!el?.closest("[contenteditable=true]"),
      };
    });

  test("the list's context menu: Escape closes it and gives the list the focus; typing elsewhere closes it", async () => {
    const { page, context } = await openMail();
    const row = page.locator(".list-scroll .row").first();
    const menu = page.getByRole("menu");

    await row.click({ button: "right" });
    await menu.waitFor();
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    assert.equal((await focused(page)).list, true, "the list has the focus back");

    // Ctrl+K puts the focus in the search box; what is typed there must not leave the menu standing.
    await row.click({ button: "right" });
    await menu.waitFor();
    await page.keyboard.press("Control+k");
    await page.keyboard.type("fatura");
    await menu.waitFor({ state: "detached", timeout: 2000 });
    assert.equal(await page.getByLabel("Postalarda ara: gönderen, konu, içerik…").inputValue(), "fatura");
    await context.close();
  });

  test("Escape closes the reading pane's menus and the compose pickers, and the focus goes back to the opener", async () => {
    const { page, context } = await openMail();
    await page.locator(".list-scroll .row").first().click();
    const toolbar = page.locator(".pane-toolbar");
    await toolbar.waitFor();
    const panel = await openPanel(page);
    await panel.getByLabel("Posta metni").click();

    const cases = [
      { name: "Diğer", open: () => toolbar.getByRole("button", { name: "Diğer" }).click(), shown: page.getByRole("menu", { name: "Diğer" }), back: { label: "Diğer", pane: true } },
      { name: "move picker", open: () => toolbar.getByRole("button", { name: "Taşı" }).click(), shown: page.locator(".move-picker"), back: { label: "Taşı", pane: true } },
      { name: "send later", open: () => panel.getByRole("button", { name: "Zamanlı gönder" }).click(), shown: panel.getByRole("menu"), back: { label: "Zamanlı gönder" } },
      { name: "emoji", open: () => panel.getByRole("button", { name: "Emoji ekle" }).click(), shown: panel.locator(".emoji-picker"), back: { editor: true } },
      { name: "colour", open: () => panel.getByRole("button", { name: "Yazı rengi ve vurgu" }).click(), shown: panel.locator(".colour-grid"), back: { editor: true } },
    ];
    for (const c of cases) {
      if (c.back.editor) await panel.getByLabel("Posta metni").click();
      await c.open();
      await c.shown.waitFor();
      await page.keyboard.press("Escape");
      await c.shown.waitFor({ state: "detached", timeout: 2000 });
      const f = await focused(page);
      for (const [k, v] of Object.entries(c.back)) assert.equal(f[k], v, `${c.name}: focus ${JSON.stringify(f)}`);
      assert.equal(await panel.evaluate((el) => el.classList.contains("minimised")), false, `${c.name}: the panel stayed open`);
    }

    // With nothing open any more, Escape in the editor reaches the panel again.
    await panel.getByLabel("Posta metni").click();
    await page.keyboard.press("Escape");
    await page.locator(".compose-panel.minimised").waitFor({ timeout: 2000 });
    await context.close();
  });
});
