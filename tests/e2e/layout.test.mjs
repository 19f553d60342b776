// The mail screen at small, common and large window sizes and in the dark
// theme, in chromium through the real host and orvane-server: the reading
// pane's toolbar keeps one row, the regions never overlap, a narrow window
// shows the list and the message in turn, and a body without colours of its
// own follows the dark theme.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { LAYOUT_EXPR, layoutFaults } from "./lib/layout.mjs";
import { DENIZ, startMailRig, mailPage } from "./lib/mail.mjs";

describe("layout", { skip: notBuilt || false }, () => {
  let rig, deniz;
  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    [deniz] = rig.ids;
  });
  after(() => rig?.stop());

  // [width, height, list and message in turn, the toolbar moves actions into "Diğer"]
  // 720×450 is 1440×900 at 200 % zoom.
  for (const [w, h, single, narrowBar] of [
    [720, 450, true, true],
    [980, 620, true, true],
    [1024, 700, true, false],
    [1180, 800, false, true],
    [1440, 900, false, false],
    [1920, 1080, false, false],
  ]) {
    test(`${w}×${h}: one toolbar row, no overlapping regions${single ? ", list and message in turn" : ""}`, async () => {
      // The side bar (open by default on wide windows) is left closed: these are the mail regions.
      const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz, sidebarOpen: false });
      await page.setViewportSize({ width: w, height: h });
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").waitFor();
      const facts = await page.evaluate(LAYOUT_EXPR);
      const b = facts.boxes;
      assert.equal(facts.toolbarRows, 1, "the toolbar keeps one row");
      assert.deepEqual(layoutFaults(facts), [], JSON.stringify(b));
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
