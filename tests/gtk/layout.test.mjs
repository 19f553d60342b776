// The mail screen in the real GTK window at its smallest size and at common
// and large ones, driven by WebKitWebDriver under Xvfb against a real
// orvane-server: the reading pane's toolbar keeps one row and no region
// overlaps another or leaves the window (the same look as in chromium).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { DENIZ, signIn } from "../e2e/lib/mail.mjs";
import { LAYOUT_EXPR, layoutFaults } from "../e2e/lib/layout.mjs";
import { driverSkip, startProgramRig, waitFor } from "./lib.mjs";

describe("GTK window: layout at several sizes", { skip: driverSkip }, () => {
  let rig;
  before(async () => {
    rig = await startProgramRig("layout", 6100);
  });
  after(() => rig?.stop());

  test("980×620, 1024×700, 1440×900 and 1920×1080: one toolbar row, nothing overlaps or is cut off", async () => {
    const { s, sync, api, screen, reloadWith } = rig;
    const deniz = await signIn(api, DENIZ);
    await reloadWith({ activeAccount: deniz, language: "tr" });
    await screen("mail");
    const seen = {};
    for (const [width, height] of [
      [980, 620],
      [1024, 700],
      [1440, 900],
      [1920, 1080],
    ]) {
      await s("POST", "/window/rect", { width, height });
      await waitFor(() => sync("return innerWidth <= arguments[0] && innerWidth > arguments[0] - 40;", width), 10000, `the window at ${width}`, 150);
      await waitFor(() => sync("return !!document.querySelector('.list-scroll .row') || !!document.querySelector('.pane-toolbar');"), 15000, "the list", 150);
      // Open the first message (in a narrow window it takes the list's place).
      await sync("if (!document.querySelector('.pane-toolbar')) document.querySelector('.list-scroll .row')?.click();");
      await waitFor(() => sync("return !!document.querySelector('.pane-toolbar button');"), 15000, "the reading pane", 150);
      const facts = await sync(`return ${LAYOUT_EXPR};`);
      seen[`${width}x${height}`] = { rows: facts.toolbarRows, faults: layoutFaults(facts) };
    }
    for (const [size, got] of Object.entries(seen)) assert.deepEqual(got, { rows: 1, faults: [] }, `${size}: ${JSON.stringify(seen)}`);
  });
});
