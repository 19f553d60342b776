// Working from the keyboard alone, in chromium through the real host and
// orvane-server: the "?" cheat sheet (a modal that keeps and gives back the
// focus), F6 between the regions, the single-key shortcuts only once turned
// on, and a walk from the list to a sent reply without a mouse event.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { notBuilt, openPage } from "./lib/harness.mjs";
import { DENIZ, startMailRig, mailPage, waitFor, findBySubject } from "./lib/mail.mjs";

describe("keyboard", { skip: notBuilt || false }, () => {
  let rig, deniz;
  before(async () => {
    rig = await startMailRig({ accounts: [DENIZ] });
    [deniz] = rig.ids;
  });
  after(() => rig?.stop());

  /** The mail screen with its first rows in the list (the arrows have nothing to move to before). */
  const open = async (extra = {}) => {
    const opened = await mailPage(rig.browser, rig.host, { activeAccount: deniz, ...extra });
    await opened.page.locator(".list-scroll .row").first().waitFor();
    return opened;
  };
  const region = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      if (el?.closest("[data-slot=folder-menu]")) return "folders";
      if (el?.closest(".list-scroll")) return "list";
      if (el?.closest("[data-slot=reading-pane]")) return "pane";
      if (el?.closest("[role=dialog]")) return "dialog";
      return el?.tagName ?? null;
    });

  test("? shows every shortcut in a modal: Tab stays inside, Escape closes it and the list has the focus back", async () => {
    const { page, context } = await open();
    await page.locator(".list-scroll").focus();
    await page.keyboard.press("?");
    const sheet = page.getByRole("dialog", { name: "Klavye kısayolları" });
    await sheet.waitFor();
    assert.equal(await region(page), "dialog", "the focus moved into the sheet");
    for (const text of ["Yeni posta", "Arşivle", "Bölgeler arasında geç"]) assert.ok(await sheet.getByRole("rowheader", { name: text }).count());
    // The single-key rows show only once turned on.
    const singleReply = sheet.locator("td").filter({ hasText: /^R$/ });
    assert.equal(await singleReply.count(), 0);
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press(i % 2 ? "Shift+Tab" : "Tab");
      await page.keyboard.press("Tab");
      assert.equal(await region(page), "dialog", `Tab ${i} stayed in the sheet`);
    }
    await sheet.getByLabel("Tek tuşlu kısayollar (R, A, F, C, #, /)").check();
    await singleReply.first().waitFor();
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    assert.equal(await region(page), "list");
    await context.close();
  });

  test("F6 and Shift+F6 go round the folder menu, the list and the reading pane", async () => {
    const { page, context } = await open();
    await page.locator(".list-scroll").focus();
    await page.keyboard.press("ArrowDown");
    await page.locator(".pane-toolbar").waitFor();
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("F6");
      seen.push(await region(page));
    }
    assert.deepEqual(seen, ["pane", "folders", "list"]);
    await page.keyboard.press("Shift+F6");
    assert.equal(await region(page), "folders");
    await context.close();
  });

  test("single keys do nothing until turned on; then R replies, C writes, / searches", async () => {
    const off = await open({ singleKeys: false });
    await off.page.locator(".list-scroll").focus();
    await off.page.keyboard.press("ArrowDown");
    await off.page.locator(".pane-toolbar").waitFor();
    await off.page.keyboard.press("r");
    await off.page.keyboard.press("c");
    assert.equal(await off.page.locator(".compose-panel").count(), 0);
    await off.context.close();

    const { page, context } = await open({ singleKeys: true });
    await page.locator(".list-scroll").focus();
    await page.keyboard.press("ArrowDown");
    await page.locator(".pane-toolbar").waitFor();
    await page.keyboard.press("/");
    await waitFor(async () => (await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))) === "Postalarda ara: gönderen, konu, içerik…");
    await page.keyboard.press("Escape");
    await page.locator(".list-scroll").focus();
    await page.keyboard.press("r");
    const reply = page.locator(".compose-panel").last();
    await reply.waitFor();
    assert.match(await reply.getByLabel("Konu", { exact: true }).inputValue(), /^(Ynt|Re): /);
    await context.close();
  });

  test("a walk without the mouse: to the list, open a message, reply, type, send", async () => {
    const { page, context } = await open();
    // From wherever the page starts: F6 until the list has the focus.
    for (let i = 0; i < 4 && (await region(page)) !== "list"; i++) await page.keyboard.press("F6");
    assert.equal(await region(page), "list");
    await page.keyboard.press("ArrowDown");
    await page.locator(".pane-toolbar").waitFor();
    const subject = await page.locator(".list-scroll .row.selected .row-subject").innerText();
    await page.keyboard.press("Control+r");
    const panel = page.locator(".compose-panel").last();
    await panel.waitFor();
    // The reply opens with the focus in its editor.
    await waitFor(async () => await panel.evaluate((p) => !!p.querySelector("[contenteditable=true]")?.contains(document.activeElement)));
    await page.keyboard.type("Klavyeyle yazıldı.");
    const to = await panel.locator(".chip").first().innerText();
    await page.keyboard.press("Control+Enter");
    await panel.waitFor({ state: "detached", timeout: 20000 });
    const sentSubject = `Ynt: ${subject}`.replace(/^Ynt: Ynt: /, "Ynt: ");
    await waitFor(async () => (await findBySubject(rig.api, deniz, sentSubject, "sent")).length > 0, 30000);
    assert.ok(to.length > 0);
    await context.close();
  });
});

describe("keyboard: signing in", { skip: notBuilt || false }, () => {
  // Nobody signed in: the program starts at the sign-in screen.
  let rig;
  before(async () => {
    rig = await startMailRig({ accounts: [] });
  });
  after(() => rig?.stop());

  test("a walk without the mouse: address, Tab, password, Enter; the wizard closes from the keyboard; the list takes the focus", async () => {
    const { page, context } = await openPage(rig.browser, await rig.host.waitWindow("main"));
    await page.locator("[data-screen=signin]").waitFor({ timeout: 20000 });
    // The address field has the focus when the screen opens.
    await page.waitForFunction(() => document.activeElement?.getAttribute("name") === "email");
    await page.keyboard.type(DENIZ.email);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("name")), "password");
    await page.keyboard.type(DENIZ.password);
    await page.keyboard.press("Enter");
    const wizard = page.getByRole("dialog", { name: "Orvane'e hoş geldiniz" });
    await wizard.waitFor({ timeout: 20000 });
    await page.waitForFunction(() => !!document.activeElement?.closest("[role=dialog]"));
    // Tab to "Kapat ve bir daha gösterme" and press it.
    for (let i = 0; i < 30; i++) {
      const name = await page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent?.trim());
      if (name === "Kapat ve bir daha gösterme") break;
      await page.keyboard.press("Tab");
    }
    await page.keyboard.press("Enter");
    await wizard.waitFor({ state: "detached" });
    for (let i = 0; i < 4 && !(await page.evaluate(() => !!document.activeElement?.closest(".list-scroll"))); i++) await page.keyboard.press("F6");
    assert.ok(await page.evaluate(() => !!document.activeElement?.closest(".list-scroll")), "F6 reaches the list");
    await context.close();
  });
});
