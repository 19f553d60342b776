// What the page draws, measured in chromium through the real host and
// orvane-server: emoji come out in colour wherever mail shows them (a list
// subject, the reading pane, the quick reply, the compose editor, the
// picker), and the sign-in card holds its language drop-down at the window
// sizes a user meets. Colours are read from screenshots, places from the
// page's own boxes.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { DENIZ, eml, mailPage, startMailRig, waitFor } from "./lib/mail.mjs";
import { COLOURED_SHARE, EMOJI, EMOJI_PLACES, emojiMail, fieldStartBoxScript, textBoxScript, yellowPixels } from "./lib/pixels.mjs";

describe("emoji are drawn in colour", { skip: notBuilt || false }, () => {
  let rig;
  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
  });
  after(() => rig?.stop());

  test("in the list, the reading pane, the quick reply, the editor and the picker", async () => {
    const mail = emojiMail(Date.now());
    const delivered = await rig.server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, eml(mail));
    assert.equal(delivered.status, 200, JSON.stringify(delivered.body));
    const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: rig.ids[0], language: "tr" });
    const seen = {};
    /** How much of the emoji's box (found by `where`, or given as a box) is yellow. */
    const look = async (name, where) => {
      const box = Array.isArray(where) ? await waitFor(() => page.evaluate(textBoxScript(...where)), 10000) : where;
      assert.ok(box, `${name}: no ${EMOJI} on the page`);
      const { yellow, total } = yellowPixels(await page.screenshot(), box);
      seen[name] = Math.round((100 * yellow) / total) / 100;
    };

    const row = page.locator(".list-scroll .row", { hasText: mail.subject });
    await row.click();
    await page.frameLocator("iframe.body-frame").locator("body", { hasText: "nice yıllara" }).waitFor();
    for (const [name, frame, selector] of EMOJI_PLACES) await look(name, [frame, selector, EMOJI]);

    await page.locator(".quick-reply .quick-invite").click();
    const area = page.locator(".quick-reply textarea");
    await area.focus();
    await page.keyboard.insertText(`${EMOJI}`);
    await look("quick reply", await page.evaluate(fieldStartBoxScript(".quick-reply textarea")));

    await page.locator("button.new-message").click();
    const panel = page.locator(".compose-panel").last();
    await panel.getByLabel("Posta metni").click();
    await panel.getByRole("button", { name: "Emoji ekle" }).click();
    await look("picker", [null, ".emoji-picker .emoji-grid", EMOJI]);
    await panel.locator(`.emoji-picker button[title="${EMOJI}"]`).click();
    await look("editor", [null, ".compose-panel .compose-editor", EMOJI]);

    const grey = Object.entries(seen).filter(([, share]) => share < COLOURED_SHARE);
    assert.deepEqual(grey, [], `share of the emoji's box in colour, by place: ${JSON.stringify(seen)}`);
    await context.close();
  });
});

describe("the sign-in card holds its language drop-down", { skip: notBuilt || false }, () => {
  // A host that nobody has signed in to.
  let rig;
  before(async () => {
    rig = await startMailRig({ accounts: [] });
  });
  after(() => rig?.stop());

  // The main window's smallest and first size, a narrow browser window; the
  // page in Turkish and in English (the longer names).
  const cases = [
    [980, 620, "tr-TR"],
    [980, 620, "en-US"],
    [1320, 840, "en-US"],
    [400, 720, "tr-TR"],
    [400, 720, "en-US"],
  ];
  test("inside the card's padding, with the card inside the window", async () => {
    const outside = [];
    for (const [width, height, locale] of cases) {
      const context = await rig.browser.newContext({ viewport: { width, height }, locale });
      const page = await context.newPage();
      await page.goto(rig.host.windows.get("main"));
      await page.locator("[data-screen=signin] .lang-picker select").waitFor({ timeout: 20000 });
      const box = await page.evaluate(() => {
        const card = document.querySelector(".signin-card");
        const c = card.getBoundingClientRect();
        const s = getComputedStyle(card);
        const sel = document.querySelector(".lang-picker select").getBoundingClientRect();
        const left = c.left + card.clientLeft;
        return {
          inner: [left + parseFloat(s.paddingLeft), left + card.clientWidth - parseFloat(s.paddingRight)],
          card: [c.left, c.right],
          select: [sel.left, sel.right],
          window: innerWidth,
        };
      });
      const fits = box.select[0] >= box.inner[0] - 0.5 && box.select[1] <= box.inner[1] + 0.5 && box.card[0] >= 0 && box.card[1] <= box.window;
      if (!fits) outside.push({ width, height, locale, ...box });
      await context.close();
    }
    assert.deepEqual(outside, []);
  });
});
