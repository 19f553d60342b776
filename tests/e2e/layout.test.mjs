// The mail screen at small, common and large window sizes and in the dark
// theme, in chromium through the real host and orvane-server: the reading
// pane's toolbar keeps one row, the regions never overlap, a narrow window
// shows the list and the message in turn, and a body without colours of its
// own follows the dark theme.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, startMailRig, mailPage } from "./lib/mail.mjs";

describe("layout", { skip: notBuilt || false }, () => {
  let rig, deniz;
  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    [deniz] = rig.ids;
  });
  after(() => rig?.stop());

  /** The boxes of the regions on screen, by name. */
  const boxes = (page) =>
    page.evaluate(() => {
      const out = {};
      for (const [name, sel] of [
        ["folders", "[data-slot=folder-menu]"],
        ["list", "[data-slot=message-list]"],
        ["pane", "[data-slot=reading-pane]"],
        ["top", ".top-bar, header"],
      ]) {
        const el = document.querySelector(sel);
        const r = el?.getBoundingClientRect();
        if (r && r.width > 0 && r.height > 0) out[name] = { x: r.x, y: r.y, w: r.width, h: r.height };
      }
      return out;
    });
  const overlap = (a, b) => a.x < b.x + b.w - 1 && b.x < a.x + a.w - 1 && a.y < b.y + b.h - 1 && b.y < a.y + a.h - 1;
  const toolbarRows = (page) =>
    page.locator(".pane-toolbar > button").evaluateAll((els) => new Set(els.filter((e) => e.offsetParent).map((e) => Math.round(e.getBoundingClientRect().top))).size);

  // [width, height, list and message in turn, the toolbar moves actions into "Diğer"]
  for (const [w, h, single, narrowBar] of [
    [1024, 700, true, false],
    [1180, 800, false, true],
    [1440, 900, false, false],
    [1920, 1080, false, false],
  ]) {
    test(`${w}×${h}: one toolbar row, no overlapping regions${single ? ", list and message in turn" : ""}`, async () => {
      const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz });
      await page.setViewportSize({ width: w, height: h });
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").waitFor();
      assert.equal(await toolbarRows(page), 1, "the toolbar keeps one row");
      const b = await boxes(page);
      const names = Object.keys(b);
      for (let i = 0; i < names.length; i++)
        for (let j = i + 1; j < names.length; j++) assert.ok(!overlap(b[names[i]], b[names[j]]), `${names[i]} and ${names[j]} overlap: ${JSON.stringify(b)}`);
      for (const [n, r] of Object.entries(b)) assert.ok(r.x >= 0 && r.x + r.w <= w + 1, `${n} is cut off: ${JSON.stringify(r)}`);
      // What a narrow toolbar leaves out is in "Diğer".
      await page.locator(".pane-toolbar").getByRole("button", { name: "Diğer" }).click();
      await page.getByRole("menu", { name: "Diğer" }).waitFor();
      assert.equal(await page.getByRole("menuitem", { name: "Tümünü yanıtla" }).count(), narrowBar ? 1 : 0);
      await page.keyboard.press("Escape");
      if (single) {
        assert.equal(b.list, undefined, "the open message takes the list's place");
        await page.getByRole("button", { name: "Postayı kapat" }).click();
        await page.locator("[data-slot=message-list]").waitFor();
        assert.equal(await page.locator("[data-slot=reading-pane]").count(), 0);
      } else {
        assert.ok(b.list && b.pane, "list and pane side by side");
        const bodyWidth = await page.frameLocator(".reading-pane iframe").first().locator("body").evaluate((el) => el.getBoundingClientRect().width);
        assert.ok(bodyWidth <= 960, `the body keeps a reading width (${bodyWidth})`);
      }
      await context.close();
    });
  }

  test("dark theme: a plain body is drawn dark, the page's scroll bars and menus follow", async () => {
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz, theme: "dark" });
    await page.locator(".list-scroll .row").first().click();
    const frameBg = await page.frameLocator(".reading-pane iframe").first().locator("html").evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.equal(frameBg, "rgb(26, 31, 39)");
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), "dark");
    await context.close();
  });
});
