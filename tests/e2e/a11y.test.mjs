// The accessibility audit: every screen and dialog that exists, in chromium
// through the real host and orvane-server, with axe-core; no serious or
// critical finding may remain. Each row opens one screen from the mail screen.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt } from "./lib/harness.mjs";
import { auditPage } from "./lib/axe.mjs";
import { DENIZ, startMailRig, mailPage, openPanel } from "./lib/mail.mjs";

const SCREENS = [
  { name: "mail screen", open: async () => {} },
  {
    name: "reading pane",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").waitFor();
    },
  },
  { name: "compose panel", open: async (page) => void (await openPanel(page)) },
  {
    name: "account menu",
    open: async (page) => {
      await page.locator(".account-button").click();
      await page.getByRole("menu").waitFor();
    },
  },
  {
    name: "add-account dialog",
    open: async (page) => {
      await page.locator(".account-button").click();
      await page.getByRole("menuitem", { name: "Hesap ekle" }).click();
      await page.getByRole("dialog", { name: "Hesap ekle" }).waitFor();
    },
  },
  {
    name: "message context menu",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click({ button: "right" });
      await page.getByRole("menu").waitFor();
    },
  },
  {
    name: "reading pane's more menu",
    open: async (page) => {
      await page.locator(".list-scroll .row").first().click();
      await page.locator(".pane-toolbar").getByRole("button", { name: "Diğer" }).click();
      await page.getByRole("menu", { name: "Diğer" }).waitFor();
    },
  },
  {
    name: "shortcut sheet",
    open: async (page) => {
      await page.locator(".list-scroll").focus();
      await page.keyboard.press("?");
      await page.getByRole("dialog", { name: "Klavye kısayolları" }).waitFor();
    },
  },
  {
    name: "settings",
    open: async (page) => {
      await page.keyboard.press("Control+,");
      await page.locator("[data-screen^=settings-]").waitFor();
    },
  },
];

describe("accessibility audit", { skip: notBuilt || false }, () => {
  let rig, deniz;
  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    [deniz] = rig.ids;
  });
  after(() => rig?.stop());

  test("no serious or critical finding on any screen", async () => {
    const failures = {};
    for (const s of SCREENS) {
      const { page, context } = await mailPage(rig.browser, rig.host, { activeAccount: deniz });
      await s.open(page);
      const found = await auditPage(page);
      if (found.length) failures[s.name] = found;
      await context.close();
    }
    assert.deepEqual(failures, {});
  });
});
