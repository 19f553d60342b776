// What the real GTK program draws, driven by WebKitWebDriver under Xvfb
// against a real orvane-server: the sign-in card holds its language drop-down
// at the main window's sizes (the driver's element boxes), and emoji come out
// in colour in a list subject, the reading pane, the quick reply, the compose
// editor and the picker (the window's screenshots). Run inside a D-Bus
// session with a keyring (scripts/in-session.sh).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { DENIZ, eml, signIn } from "../e2e/lib/mail.mjs";
import { COLOURED_SHARE, EMOJI, EMOJI_PLACES, emojiMail, fieldStartBoxScript, textBoxScript, yellowPixels } from "../e2e/lib/pixels.mjs";
import { driverSkip, startProgramRig, waitFor as waitUntil } from "./lib.mjs";

// Polls a little slower than the default: each look is a driver round trip.
const waitFor = (fn, timeoutMs, what) => waitUntil(fn, timeoutMs, what, 150);

describe("GTK window: what the page draws", { skip: driverSkip }, () => {
  let rig, s, sync, element, click, api, screen, reloadWith;
  const shown = (css, what) => waitFor(() => sync("const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;", css), 15000, what);

  before(async () => {
    rig = await startProgramRig("looks", 5900);
    ({ s, sync, element, click, api, screen, reloadWith } = rig);
  });
  after(() => rig?.stop());

  test("the sign-in card holds its language drop-down at the main window's smallest and first size", async () => {
    const outside = [];
    for (const [width, height] of [
      [980, 620],
      [1320, 840],
    ]) {
      await s("POST", "/window/rect", { width, height });
      // English names the automatic choice at more length than Turkish.
      for (const language of ["tr", "en"]) {
        await reloadWith({ language });
        await screen("signin");
        const [card, select] = [await s("GET", `/element/${await element(".signin-card")}/rect`), await s("GET", `/element/${await element(".lang-picker select")}/rect`)];
        const edge = await sync(`const c = document.querySelector(".signin-card"), st = getComputedStyle(c);
          return {left: c.clientLeft + parseFloat(st.paddingLeft), right: c.offsetWidth - c.clientLeft - c.clientWidth + parseFloat(st.paddingRight), window: innerWidth};`);
        const inner = [card.x + edge.left, card.x + card.width - edge.right];
        const fits = select.x >= inner[0] - 0.5 && select.x + select.width <= inner[1] + 0.5 && card.x >= 0 && card.x + card.width <= edge.window;
        if (!fits) outside.push({ width, height, language, card, select, inner });
      }
    }
    assert.deepEqual(outside, []);
  });

  test("emoji are drawn in colour in the list, the reading pane, the quick reply, the editor and the picker", async () => {
    const deniz = await signIn(api, DENIZ);
    const mail = emojiMail(Date.now());
    const delivered = await rig.server.admin("POST", `/deliver?to=${encodeURIComponent(DENIZ.email)}`, eml(mail));
    assert.equal(delivered.status, 200, JSON.stringify(delivered.body));
    await reloadWith({ activeAccount: deniz, language: "tr", undoSeconds: 0 });
    await screen("mail");

    const seen = {};
    /** How much of the emoji's box (found by the page-side `script`) is yellow in the window's screenshot. */
    const look = async (name, script) => {
      const box = await waitFor(() => sync(`return ${script};`), 10000, `the ${EMOJI} of the ${name}`);
      const png = Buffer.from(await s("GET", "/screenshot"), "base64");
      const { yellow, total } = yellowPixels(png, box);
      seen[name] = Math.round((100 * yellow) / total) / 100;
    };

    const row = await waitFor(
      () => sync("return [...document.querySelectorAll('.list-scroll .row')].find((r) => r.textContent.includes(arguments[0])) ?? null;", mail.subject),
      20000,
      "the delivered message in the list",
    );
    await s("POST", `/element/${Object.values(row)[0]}/click`, {});
    await waitFor(
      () => sync("const f = document.querySelector('iframe.body-frame'); return !!f && !!f.contentDocument && f.contentDocument.body.textContent.includes('nice yıllara');"),
      15000,
      "the body in its frame",
    );
    for (const [name, frame, selector] of EMOJI_PLACES) await look(name, textBoxScript(frame, selector, EMOJI));

    await click(".quick-reply .quick-invite");
    await shown(".quick-reply textarea", "the quick reply box");
    await sync("const a = document.querySelector('.quick-reply textarea'); a.focus(); document.execCommand('insertText', false, arguments[0]);", EMOJI);
    await look("quick reply", fieldStartBoxScript(".quick-reply textarea"));

    await click("button.new-message");
    await shown('.compose-panel [aria-label="Posta metni"]', "the compose panel");
    await click('.compose-panel [aria-label="Posta metni"]');
    await click('.compose-panel button[aria-label="Emoji ekle"]');
    await shown(".emoji-picker .emoji-grid", "the emoji picker");
    await look("picker", textBoxScript(null, ".emoji-picker .emoji-grid", EMOJI));
    await click(`.emoji-picker button[title="${EMOJI}"]`);
    await look("editor", textBoxScript(null, ".compose-panel .compose-editor", EMOJI));

    const grey = Object.entries(seen).filter(([, share]) => share < COLOURED_SHARE);
    assert.deepEqual(grey, [], `share of the emoji's box in colour, by place: ${JSON.stringify(seen)}`);
  });
});
